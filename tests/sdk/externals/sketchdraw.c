/*
 * sketchdraw.c - a test external that draws with a sketch, as plug-ins do:
 * on "bang" it makes a 64 x 64 sketch by name, draws a red quad on the left
 * and a blue circle on the right, and posts four pixels as
 * "sketchdraw: x y r g b" (components in 0 ... 255).
 */
#include "kro.h"

typedef struct _sketchdraw {
    t_object d_obj; /* header */
} t_sketchdraw;

static t_class *s_sketchdraw_class;

static void send_floats(t_object *sk, const char *sel, int n, const double *v)
{
    t_atom a[12];
    for (int i = 0; i < n; i++)
        atom_setfloat(a + i, v[i]);
    object_method_typed(sk, gensym(sel), n, a, NULL);
}

static void post_pixel(t_object *sk, int x, int y)
{
    t_atom at[2], rv;
    atom_setlong(at, x);
    atom_setlong(at + 1, y);
    object_method_typed(sk, gensym("getpixel"), 2, at, &rv);
    t_atomarray *arr = (t_atomarray *)atom_getobj(&rv);
    kro_int n = 0;
    t_atom *v = NULL;
    atomarray_getatoms(arr, &n, &v);
    if (n == 4)
        post("sketchdraw: %d %d %d %d %d", x, y, (int)(atom_getfloat(v) * 255 + 0.5),
             (int)(atom_getfloat(v + 1) * 255 + 0.5), (int)(atom_getfloat(v + 2) * 255 + 0.5));
    object_free(arr);
}

static void sketchdraw_bang(t_sketchdraw *x)
{
    (void)x;
    t_atom size[2];
    atom_setlong(size, 64);
    atom_setlong(size + 1, 64);
    t_object *sk = (t_object *)object_new_typed(gensym("nobox"), gensym("sketch"), 2, size);
    if (!sk) {
        post("sketchdraw: no sketch");
        return;
    }
    const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    const double quad[12] = {-0.9, -0.5, 0, -0.1, -0.5, 0, -0.1, 0.5, 0, -0.9, 0.5, 0};
    const double centre[3] = {0.5, 0, 0}, radius[1] = {0.3};
    send_floats(sk, "glcolor", 3, red);
    send_floats(sk, "quad", 12, quad);
    send_floats(sk, "glcolor", 3, blue);
    send_floats(sk, "moveto", 3, centre);
    send_floats(sk, "circle", 1, radius);
    post_pixel(sk, 16, 32);
    post_pixel(sk, 48, 32);
    post_pixel(sk, 32, 4);
    post_pixel(sk, 48, 10);
    object_free(sk);
}

static void *sketchdraw_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    return object_alloc(s_sketchdraw_class);
}

int main(void *bundle)
{
    (void)bundle;
    t_class *c = class_new("sketchdraw", (method)sketchdraw_new, NULL, sizeof(t_sketchdraw), NULL, A_GIMME, 0);
    class_addmethod(c, (method)sketchdraw_bang, "bang", 0);
    class_register(gensym("box"), c);
    s_sketchdraw_class = c;
    return 0;
}
