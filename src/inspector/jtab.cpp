// jtab.cpp - the least "tab" box: a row of named tabs across the box, one of
// them active. A click on a tab, "int" with an index or "symbol" with a name
// sets "activetab", which its attached clients hear as "attr_modified"; each
// tab may have its own background ("tab_bgcolor").
//
// Invariant: 0 <= activetab < numtabs whenever there are tabs; the tab names
// are the atoms of "tabs". Main thread only.
#include <cstring>
#include <string>
#include <vector>

#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/objnew.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"
#include "patcher/boxnew.h"
#include "kernel/symname.h"

using kro_native::as_method;

namespace {

// Draws a strip of equal-width tabs and keeps one of them chosen. A click, "int" and "symbol" all
// end in set_active, which sets the attribute by name, so the new index passes through
// set_activetab before the box redraws. Replacing the names runs set_tabs, which pulls the chosen
// index back into range. m_paint and m_mousedown share the same geometry, one turning an index
// into a position and the other a position into an index. jtab_initclass must run first, since
// jtab_new builds its instance from the class it stores.
constexpr int k_maxtabs = 64;

// j_box must stay the first member: a pointer to this struct is passed on as an object and as a
// box. The colours and plain numbers are registered by their offset, so their types must match the
// attribute types given in jtab_initclass.
struct t_jtab {
    t_jbox j_box;                      // box header
    t_atom tabs[k_maxtabs];            // the tab names ("tabs")
    kro_int numtabs;                   // atoms in tabs
    kro_int activetab;                 // the chosen tab's index
    double tabcolor[4], textcolor[4];  // plain tabs
    double htabcolor[4], htextcolor[4];  // the active tab
    double clicktabcolor[4], hovertabcolor[4], hovertextcolor[4];
    // Indexed by position, not by name, and not cleared by set_tabs: a new name in slot 2 takes
    // over the colour that slot 2 had.
    double bg[k_maxtabs][4];           // per-tab backgrounds ("tab_bgcolor"); alpha 0: none
    kro_int mode, round, valign, inspectormode;
};

t_class *s_jtab_class = nullptr;

// Text of tab i, used for drawing as well as for matching in m_symbol. A number becomes its
// printed form, so the integer 3 is the tab "3" and 1.50 is "1.5". The index is not checked here;
// callers keep it below numtabs.
std::string tab_name(const t_jtab *x, kro_int i)
{
    const t_atom &a = x->tabs[i];
    if (a.a_type == A_SYM)
        return a.a_w.w_sym->s_name;
    char buf[64];
    if (a.a_type == A_LONG)
        snprintf(buf, sizeof buf, "%ld", long(a.a_w.w_long));
    else
        snprintf(buf, sizeof buf, "%g", double(a.a_w.w_float));
    return buf;
}

// The tabs' x positions across width: equal shares.
double tab_left(const t_jtab *x, double width, kro_int i) { return x->numtabs ? width * double(i) / double(x->numtabs) : 0; }

void set_active(t_jtab *x, kro_int i)
{
    if (i < 0 || i >= x->numtabs)
        return;
    // Set by name instead of writing the field, because a direct write would skip both
    // set_activetab and the notification.
    object_attr_setlong(x, sym("activetab"), i);  // clients hear "attr_modified"
}

// Replaces the whole list. Atoms past the 64th are dropped, and a null av or a count of 0 leaves
// no tabs.
kro_int set_tabs(t_jtab *x, t_object *, kro_int ac, t_atom *av)
{
    x->numtabs = 0;
    for (kro_int i = 0; i < ac && av && i < k_maxtabs; i++)
        x->tabs[x->numtabs++] = av[i];
    // Keeps the invariant when the list shrinks: with activetab 4 and three new names it becomes
    // 2, and with no names it becomes 0. The field is written directly, not through the attribute.
    if (x->activetab >= x->numtabs)
        x->activetab = x->numtabs ? x->numtabs - 1 : 0;
    jbox_redraw(&x->j_box);
    return KRO_ERR_NONE;
}

kro_int get_tabs(t_jtab *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    // Asks for one atom even when there are no tabs; the count handed back is then set to the real
    // number, 0.
    if (atom_alloc_array(x->numtabs ? x->numtabs : 1, ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    for (kro_int i = 0; i < x->numtabs; i++)
        (*av)[i] = x->tabs[i];
    *ac = x->numtabs;
    return KRO_ERR_NONE;
}

kro_int set_activetab(t_jtab *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac > 0 && av) {
        kro_int i = atom_getlong(av);
        // An index outside the tabs leaves the choice as it was, yet the call still reports
        // success and redraws.
        if (i >= 0 && i < x->numtabs)
            x->activetab = i;
    }
    jbox_redraw(&x->j_box);
    return KRO_ERR_NONE;
}

kro_int get_activetabname(t_jtab *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc_array(1, ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    // With no tabs tab_name must not be called, because tabs[0] then holds no current name.
    atom_setsym(*av, x->numtabs ? sym(tab_name(x, x->activetab).c_str()) : sym(""));
    *ac = 1;
    return KRO_ERR_NONE;
}

kro_int get_numtabs(t_jtab *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc_array(1, ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setlong(*av, x->numtabs);
    *ac = 1;
    return KRO_ERR_NONE;
}

void m_int(t_jtab *x, kro_int i) { set_active(x, i); }

void m_symbol(t_jtab *x, t_symbol *s)
{
    // Compares text, so a tab given as a number is found by its digits. The loop does not stop at
    // a match: when two tabs share a name, both are set in turn and the later one stays active.
    for (kro_int i = 0; i < x->numtabs; i++)
        if (tab_name(x, i) == s->s_name)
            set_active(x, i);
}

void m_tab_bgcolor(t_jtab *x, t_symbol *, kro_int ac, t_atom *av)
{
    // Five atoms are needed, the tab index and then red, green, blue and alpha: "2 1. 0. 0. 1."
    // makes the third tab red.
    if (ac < 5 || !av)
        return;
    kro_int i = atom_getlong(av);
    // Checked against the size of the array, not numtabs, so a colour may be given before its tab
    // exists.
    if (i < 0 || i >= k_maxtabs)
        return;
    for (int k = 0; k < 4; k++)
        x->bg[i][k] = atom_getfloat(&av[k + 1]);
    jbox_redraw(&x->j_box);
}

void fill(t_jgraphics *g, const double *c)
{
    t_jrgba rgba{c[0], c[1], c[2], c[3]};
    jgraphics_set_source_jrgba(g, &rgba);
}

void m_paint(t_jtab *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r;
    if (!g || jbox_get_rect_for_view(&x->j_box.b_ob, view, &r) != 0)
        return;
    // The whole box is filled first; this colour stays visible in the gaps between the tabs.
    fill(g, x->tabcolor);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    // Falls back to Arial and size 11 when the box has no font name or no positive size. Of
    // fontface just the lowest bit is passed on.
    jgraphics_select_font_face(g, x->j_box.fontname ? x->j_box.fontname->s_name : "Arial", 0,
                               x->j_box.fontface & 1);
    jgraphics_set_font_size(g, x->j_box.fontsize > 0 ? x->j_box.fontsize : 11);
    for (kro_int i = 0; i < x->numtabs; i++) {
        // The width is the distance to the next tab's left edge, so neighbours meet without
        // rounding gaps: 200 wide with four tabs gives edges at 0, 50, 100, 150 and 200.
        double left = tab_left(x, r.width, i), w = tab_left(x, r.width, i + 1) - left;
        // The active colour wins over a tab's own background, which counts only while its alpha is
        // above 0.
        const double *bg = i == x->activetab ? x->htabcolor : x->bg[i][3] > 0 ? x->bg[i] : x->tabcolor;
        fill(g, bg);
        // One unit is left free on every side, so a tab spanning 50 to 100 is drawn from 51 to 99.
        jgraphics_rectangle(g, left + 1, 1, w - 2, r.height - 2);
        jgraphics_fill(g);
        std::string name = tab_name(x, i);
        double tw = 0, th = 0;
        jgraphics_text_measure(g, name.c_str(), &tw, &th);
        fill(g, i == x->activetab ? x->htextcolor : x->textcolor);
        // Centres the name across the tab. The baseline sits a quarter of the text height above
        // the bottom of the centred text: height 22 and text height 12 give 17 - 3 = 14.
        jgraphics_move_to(g, left + (w - tw) / 2, (r.height + th) / 2 - th * 0.25);
        jgraphics_show_text(g, name.c_str());
    }
}

void m_mousedown(t_jtab *x, t_object *view, t_pt pt, kro_int)
{
    t_rect r;
    if (jbox_get_rect_for_view(&x->j_box.b_ob, view, &r) != 0 || r.width <= 0 || x->numtabs == 0)
        return;
    // The inverse of tab_left: in a box 200 wide with four tabs, x = 120 gives 2.4 and so tab 2. A
    // click exactly on the right edge gives 4, which set_active refuses. The width check above
    // prevents a division by zero.
    set_active(x, kro_int(pt.x * double(x->numtabs) / r.width));
}

void *jtab_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_jtab *>(box_newinstance(s_jtab_class, 0, argc, argv, &d));
    if (!x)
        return nullptr;
    // The defaults go in before attr_dictionary_process so that colours stored in the dictionary
    // replace them; the other order would overwrite saved colours.
    box_setrgba(x->tabcolor, .8, .8, .8, 1);
    box_setrgba(x->textcolor, 0, 0, 0, 1);
    box_setrgba(x->htabcolor, .6, .6, .6, 1);
    box_setrgba(x->htextcolor, 0, 0, 0, 1);
    attr_dictionary_process(x, d);
    jbox_ready(&x->j_box);
    return x;
}

// The names and colours live inside the struct, so the box part is all there is to release.
void jtab_free(t_jtab *x) { jbox_free(&x->j_box); }

}  // namespace

void jtab_initclass(void)
{
    if (s_jtab_class)
        return;
    t_class *c = class_new("tab", as_method(jtab_new), as_method(jtab_free), sizeof(t_jtab), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR);
    class_addattr(c, attribute_new("tabs", sym("atom"), 0, as_method(get_tabs), as_method(set_tabs)));
    // Has a setter for the range check and no getter; reading goes through the field's offset.
    class_addattr(c, attr_offset_new("activetab", sym("long"), 0, nullptr, as_method(set_activetab),
                                     kro_int(offsetof(t_jtab, activetab))));
    // This attribute and "numtabs" get no setter because they are worked out from the tabs and the
    // active index.
    class_addattr(c, attribute_new("activetabname", sym("symbol"), 0x202, as_method(get_activetabname), nullptr));
    class_addattr(c, attribute_new("numtabs", sym("long"), 0x202, as_method(get_numtabs), nullptr));
    const struct {
        const char *name;
        size_t offset;
    } colors[] = {{"tabcolor", offsetof(t_jtab, tabcolor)},           {"textcolor", offsetof(t_jtab, textcolor)},
                  {"htabcolor", offsetof(t_jtab, htabcolor)},         {"htextcolor", offsetof(t_jtab, htextcolor)},
                  {"clicktabcolor", offsetof(t_jtab, clicktabcolor)}, {"hovertabcolor", offsetof(t_jtab, hovertabcolor)},
                  {"hovertextcolor", offsetof(t_jtab, hovertextcolor)}};
    // Each offset must lead to four doubles, since one shared setter stores the colour there.
    for (const auto &k : colors)
        class_addattr(c, attr_offset_array_new(k.name, sym("float64"), 4, 0, nullptr, as_method(jgraphics_attr_setrgba),
                                               0, kro_int(k.offset)));
    const struct {
        const char *name;
        size_t offset;
    } longs[] = {{"mode", offsetof(t_jtab, mode)},
                 {"round", offsetof(t_jtab, round)},
                 {"valign", offsetof(t_jtab, valign)},
                 {"inspectormode", offsetof(t_jtab, inspectormode)}};
    for (const auto &k : longs)
        class_addattr(c, attr_offset_new(k.name, sym("long"), 0, nullptr, nullptr, kro_int(k.offset)));
    class_addmethod(c, as_method(m_int), "int", A_LONG, 0);
    class_addmethod(c, as_method(m_symbol), "symbol", A_SYM, 0);
    class_addmethod(c, as_method(m_tab_bgcolor), "tab_bgcolor", A_GIMME, 0);
    // A_CANT marks methods called by the program with pointers and structs, not messages a user
    // can type.
    class_addmethod(c, as_method(m_paint), "paint", A_CANT, 0);
    class_addmethod(c, as_method(m_mousedown), "mousedown", A_CANT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 22.");
    class_register(sym("box"), c);
    s_jtab_class = c;
}
