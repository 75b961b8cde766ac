/*
 * sdkwrite.c - an external that writes files with the interface's writers,
 * as a plug-in author does from a document's load bang, and posts sizes
 * with the GNU conversions. The class "sdkwrite" answers
 *
 *   "sizes"         posting "sdkwrite: sizes 4000000000 -9007199254740993"
 *                   (%zu and %lld);
 *   "write <file>"  writing the dictionary {"written": 7} into <file> with
 *                   dictionary_write (in the default folder: the document's
 *                   while it loads), reading it back and posting
 *                   "sdkwrite: dictionary_write <file>: <error> <value>";
 *   "text <file>"   writing the words "written 7" into <file> with
 *                   binbuf_write (as text), reading them back and posting
 *                   "sdkwrite: binbuf_write <file>: <error> <words read>".
 *
 * Built with -Wall -Wextra -Werror on Linux and on Windows (mingw-w64), where
 * post's format is checked as GNU printf as well.
 */
#include <stddef.h>

#include "kro.h"

static t_class *s_sdkwrite_class;

static void *sdkwrite_new(void) { return object_alloc(s_sdkwrite_class); }

static void sdkwrite_sizes(t_object *x)
{
    (void)x;
    size_t size = (size_t)4000000000u;
    long long wide = -9007199254740993LL;
    post("sdkwrite: sizes %zu %lld", size, wide);
}

static void sdkwrite_write(t_object *x, t_symbol *file)
{
    (void)x;
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("written"), 7);
    kro_int err = dictionary_write(d, file->s_name, path_getdefault());
    object_free(d);
    kro_int value = -1;
    t_dictionary *back = NULL;
    if (err == 0 && dictionary_read(file->s_name, path_getdefault(), &back) == 0 && back) {
        dictionary_getlong(back, gensym("written"), &value);
        object_free(back);
    }
    post("sdkwrite: dictionary_write %s: %ld %ld", file->s_name, (long)err, (long)value);
}

static void sdkwrite_text(t_object *x, t_symbol *file)
{
    (void)x;
    t_binbuf *b = binbuf_new();
    char words[] = "written 7";
    char *text = words;
    binbuf_text(b, &text, (kro_int)(sizeof words - 1));
    kro_int err = binbuf_write(b, file->s_name, path_getdefault(), 0);
    object_free(b);
    kro_int count = 0;
    if (err == 0) {
        t_binbuf *back = binbuf_new();
        if (binbuf_read(back, file->s_name, path_getdefault(), 0) == 0) {
            kro_int type = 0, offset = 0;
            t_atom a;
            while (binbuf_getatom(back, &type, &offset, &a) == 0)
                count++;
        }
        object_free(back);
    }
    post("sdkwrite: binbuf_write %s: %ld %ld", file->s_name, (long)err, (long)count);
}

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    s_sdkwrite_class = class_new("sdkwrite", KRO_METHOD(sdkwrite_new), NULL, sizeof(t_object), NULL, 0);
    class_addmethod(s_sdkwrite_class, KRO_METHOD(sdkwrite_sizes), "sizes", 0);
    class_addmethod(s_sdkwrite_class, KRO_METHOD(sdkwrite_write), "write", A_SYM, 0);
    class_addmethod(s_sdkwrite_class, KRO_METHOD(sdkwrite_text), "text", A_SYM, 0);
    class_register(gensym("box"), s_sdkwrite_class);
    return 0;
}
