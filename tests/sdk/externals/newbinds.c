/*
 * newbinds.c - an external that calls, through the stub, the names of the
 * file, lookup, drag and text families bound after the first 27 groups: the
 * class "newbinds" answers "bang" by posting one line of what they gave:
 *
 *   newbinds: utf8 5 back 1 typelist 1 0 rawpos 2 sub 3 nocache 2 drag 0 1 locate 1 relative 0
 */
#include "kro.h"

#include <string.h>

static t_class *s_newbinds_class;

static void *newbinds_new(void) { return object_alloc(s_newbinds_class); }

static void newbinds_bang(t_object *x)
{
    (void)x;
    /* Text: to UTF-16 and back. */
    kro_int units = 0, outcount = 0;
    uint16_t *wide = UTF8ToUnicode("h\xc3\xa9llo", &units);
    char *back = UnicodeToUTF8(wide, units, &outcount);
    int same = back && strcmp(back, "h\xc3\xa9llo") == 0;
    sysmem_freeptr(wide);
    sysmem_freeptr(back);

    /* Type lists. */
    t_fourcc types[1] = {KRO_FOURCC('T', 'E', 'X', 'T')};
    kro_int listed = typelist_included(KRO_FOURCC('T', 'E', 'X', 'T'), types, 1);
    kro_int unlisted = typelist_included(KRO_FOURCC('J', 'S', 'O', 'N'), types, 1);

    /* A memory file: raw positions, a window on it, an uncached read. */
    char bytes[] = "abcdefgh";
    t_filehandle f = NULL;
    t_filepos raw = -1, rawsub = -1;
    char two[3] = {0};
    t_ptr_size count = 2;
    if (sysfile_openptrsize(bytes, 8, 0, &f) == 0) {
        sysfile_setrawpos(f, 2);
        sysfile_getrawpos(f, &raw);
        sysfile_subfile(f, 3, 4);
        sysfile_getrawpos(f, &rawsub);
        sysfile_readnocache(f, &count, two);
        sysfile_close(f);
    }

    /* A drag, by its text and back. */
    t_object *drag = jdrag_new();
    kro_int items = drag ? jdrag_itemcount(drag) : -1;
    const char *text = drag ? jdrag_tostring(drag) : NULL;
    int found = text && jdrag_fromstring(text) == drag;
    if (drag)
        object_free(drag);

    /* Lookup of a file that is nowhere, and a date long past. */
    char outname[KRO_FILENAME_MAX];
    int16_t outvol = 0;
    int missing = locateanyfile("newbinds_nowhere.txt", outname, &outvol) != 0;
    t_datetime past = {2001, 2, 3, 4, 5, 6, 0};
    post("newbinds: utf8 %ld back %d typelist %ld %ld rawpos %ld sub %ld nocache %s drag %ld %d locate %d "
         "relative %ld",
         (long)units, same, (long)listed, (long)unlisted, (long)raw, (long)rawsub, two, (long)items, found,
         missing, (long)sysdateformat_relative(&past));
}

int main(void *bundle)
{
    (void)bundle;
    s_newbinds_class = class_new("newbinds", KRO_METHOD(newbinds_new), NULL, sizeof(t_object), NULL, 0);
    class_addmethod(s_newbinds_class, KRO_METHOD(newbinds_bang), "bang", 0);
    class_register(gensym("box"), s_newbinds_class);
    return 0;
}
