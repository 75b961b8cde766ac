// cluepreferences.cpp - the clue window's preferences of the "kro" object
// (where it opens, whether it opens at start-up, its colours), and the hooks
// through which the clue record (kro/jclue.h) reaches the window.
//
// Invariants: the colours and the rectangle keep their last set values; a
// colour set while the window shows reaches it at once. Main thread only.
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/jclue.h"
#include "kro/preferences.h"
#include "patcher/cluehooks.h"
#include "reference/jclue_internal.h"

namespace {

struct Rgba {
    double r, g, b, a;
};
Rgba s_jclue_user_bgcolor = {1.0, 227 / 255.0, 167 / 255.0, 1.0};
Rgba s_jclue_textcolor = {0.0, 0.0, 0.0, 1.0};
Rgba s_jclue_system_bgcolor = {250 / 255.0, 1.0, 206 / 255.0, 1.0};
double s_jclue_defrect[4] = {200, 200, 140, 300};

kro_int put_atoms(kro_int *ac, t_atom **av, const double *values)
{
    char alloc = 0;
    *ac = 4;
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    for (int i = 0; i < 4; i++)
        atom_setfloat(*av + i, values[i]);
    *ac = 4;
    return 0;
}

// While the window shows, its view's rectangle; else where the next one opens.
kro_int get_rect(void *, t_object *, kro_int *ac, t_atom **av)
{
    double shown[4];
    return put_atoms(ac, av, jcluewindow_getrect(shown) ? shown : s_jclue_defrect);
}

kro_int set_rect(void *, t_object *, kro_int ac, t_atom *av)
{
    // Fewer than four numbers are no rectangle: the old one stays.
    if (ac < 4 || !av)
        return -1;
    for (int i = 0; i < 4; i++)
        s_jclue_defrect[i] = double(float(atom_getfloat(av + i)));
    return 0;
}

template <Rgba *C>
kro_int get_colour(void *, t_object *, kro_int *ac, t_atom **av)
{
    const double v[4] = {C->r, C->g, C->b, C->a};
    return put_atoms(ac, av, v);
}

template <Rgba *C, t_jclue_colour Role>
kro_int set_colour(void *, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 3 || !av)
        return -1;
    *C = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), ac > 3 ? atom_getfloat(av + 3) : 1.0};
    jcluewindow_colourchanged(Role);
    return 0;
}

void define_preferences()
{
    using kro_native::as_method;
    const kro_int hidden = PREFERENCES_FLAGS_INVISIBLE;
    preferences_define("cluewindow_rect", "atom", "Clue Window Location", "rect", "Clue", 0, as_method(get_rect),
                       as_method(set_rect), hidden);
    preferences_defineoption("cluewindow_startup", "Clue Window at Startup", "Clue", &g_clue_startupwind, nullptr,
                             hidden);
    preferences_define("cluewindow_bgcolor", "atom", "Clue Window Background Color", "rgba", "Clue", 0,
                       as_method(get_colour<&s_jclue_system_bgcolor>), as_method(set_colour<&s_jclue_system_bgcolor, JCLUE_SYSTEM_BG>),
                       0);
    preferences_define("cluewindow_textcolor", "atom", "Clue Window Text Color", "rgba", "Clue", 0,
                       as_method(get_colour<&s_jclue_textcolor>), as_method(set_colour<&s_jclue_textcolor, JCLUE_TEXT>), 0);
    preferences_define("cluewindow_anncolor", "atom", "Clue Window Annotation Color", "rgba", "Clue", 0,
                       as_method(get_colour<&s_jclue_user_bgcolor>), as_method(set_colour<&s_jclue_user_bgcolor, JCLUE_USER_BG>), 0);
}

// The class and its preferences, once the clue table is read.
void initclass()
{
    define_preferences();
    jcluewindow_initclass();
}

}  // namespace

void jclue_getcolour(t_jclue_colour which, double rgba[4])
{
    const Rgba &c = which == JCLUE_USER_BG ? s_jclue_user_bgcolor
                    : which == JCLUE_TEXT  ? s_jclue_textcolor
                                           : s_jclue_system_bgcolor;
    rgba[0] = c.r;
    rgba[1] = c.g;
    rgba[2] = c.b;
    rgba[3] = c.a;
}

double *jclue_defrect(void) { return s_jclue_defrect; }

void cluewindow_install(void)
{
    const cluehooks_table hooks = {initclass, jcluewindow_write};
    cluehooks_install(&hooks);
}
