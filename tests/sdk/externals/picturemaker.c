/*
 * picturemaker.c - a test external that makes the program's "picture"
 * object by name in "nobox", as plug-ins do. A bang makes one, sends it
 * "replace" 2 and "set" 0 with two words, reads the words back with
 * "getpictdata" and posts "picturemaker: <count> words: <bytes>" (the bytes
 * in file order, as text), then frees it; "picturemaker: no picture" when
 * none can be made.
 */
#include "kro.h"

typedef struct _picturemaker {
    t_object p_obj; /* header */
} t_picturemaker;

static t_class *s_class;

static void *picturemaker_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    return object_alloc(s_class);
}

static void picturemaker_bang(t_picturemaker *x)
{
    (void)x;
    t_object *pic = (t_object *)object_new(gensym("nobox"), gensym("picture"));
    if (!pic) {
        post("picturemaker: no picture");
        return;
    }
    t_atom a[3];
    atom_setlong(&a[0], 2);
    object_method_typed(pic, gensym("replace"), 1, a, NULL);
    atom_setlong(&a[0], 0);
    atom_setlong(&a[1], 0x70696374);  /* "pict" */
    atom_setlong(&a[2], 0x75726521);  /* "ure!" */
    object_method_typed(pic, gensym("set"), 3, a, NULL);
    t_handle data = NULL;
    kro_int count = 0;
    object_method(pic, gensym("getpictdata"), &data, &count);
    char text[9] = "";
    for (kro_int i = 0; data && *data && i < 8 && i < count * 4; i++)
        text[i] = (*data)[i];
    post("picturemaker: %d words: %s", (int)count, text);
    object_free(pic);
}

int main(void *bundle)
{
    (void)bundle;
    s_class = class_new("picturemaker", (method)picturemaker_new, NULL, sizeof(t_picturemaker), NULL, A_GIMME, 0);
    class_addmethod(s_class, (method)picturemaker_bang, "bang", 0);
    class_register(gensym("box"), s_class);
    return 0;
}
