// jwindlegacy.cpp - the window object's legacy window commands: "window"
// sub-commands collected until "exec", the answers to "gettitle", "getsize"
// and "getflags", and the window lines of legacy patchers. Main thread.
#include "shell/jwind_internal.h"

#include <cstdio>
#include <vector>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "shell/toplevelwindow.h"

using kro_native::as_method;

// Turns each "window" message into a call of the method named "jw_" plus the sub-command, and
// writes the same commands back out when a patcher is saved. The flag, title, zoom and size
// commands just record what they were given, in pendingflags and pendingrect, and jw_exec applies
// the rectangle first and then the flags in the order they came. The "constrain" command acts at
// once. The queries answer through the outlet whose address is kept in a symbol's s_thing.
#define SYM(name) (_common_symbols->s_##name)

//==============================================================================
// The legacy window commands

void jwind_window(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv || argv[0].a_type != A_SYM) {
        error("patcher: window: bad arguments");
        return;
    }
    char selector[256];
    // "window size 10 20 300 200" looks up jw_size and passes it the four numbers; the symbol
    // passed along is "size", without the prefix, which jw_pendingself relies on.
    std::snprintf(selector, sizeof selector, "jw_%s", atom_getsym(argv)->s_name);
    t_symbol *s = gensym(selector);
    // A sub-command with no method is dropped without a message.
    if (jwind_hasmethod(x, s))
        object_method(x, s, atom_getsym(argv), argc - 1, argv + 1);
}

// Once the list holds JWIND_MAXPENDING symbols, further ones are dropped, so the index stays
// inside the array.
static void add_pending(t_jwind *x, t_symbol *s)
{
    if (x->npending < JWIND_MAXPENDING)
        x->pendingflags[x->npending++] = s;
}

// Reading stops at the first argument that is not a symbol. Names are not checked here;
// apply_pending ignores those it does not know.
static void jw_flags(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    for (kro_int i = 0; i < argc && argv[i].a_type == A_SYM; i++)
        add_pending(x, atom_getsym(argv + i));
}

static void jw_pendingself(t_jwind *x, t_symbol *s, kro_int, t_atom *) { add_pending(x, s); }

// No argument, or 0, means restore. This is the window's state, not the zoom button, which the
// "zoom" flag controls.
static void jw_zoom(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    add_pending(x, gensym((argc > 0 && atom_getlong(argv)) ? "maximize" : "restore"));
}

static void jw_size(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    // The arguments are the left, top, right and bottom edges, but the rect attribute takes a
    // width and height: 100 50 500 350 is kept as 100 50 400 300. A second size before "exec"
    // replaces the first.
    if (argc != 4)
        return;
    x->pendingrect[0] = argv[0];
    x->pendingrect[1] = argv[1];
    atom_setlong(x->pendingrect + 2, atom_getlong(argv + 2) - atom_getlong(argv));
    atom_setlong(x->pendingrect + 3, atom_getlong(argv + 3) - atom_getlong(argv + 1));
    x->pendingrectset = 1;
}

static void jw_constrain(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    // Limits left out keep these values, and a minimum below 1 is raised to 1: "constrain 0 100"
    // gives 1, 100, 32768, 32768.
    kro_int limits[4] = {2, 2, 32768, 32768};
    for (kro_int i = 0; i < argc && i < 4; i++)
        limits[i] = atom_getlong(argv + i);
    for (int i = 0; i < 2; i++)
        if (limits[i] < 1)
            limits[i] = 1;
    // Set at once, without waiting for "exec"; with no window the limits are not kept for later.
    if (x->window)
        x->window->setResizeLimits(int(limits[0]), int(limits[1]), int(limits[2]), int(limits[3]));
}

// One pending symbol applied.
static void apply_pending(t_jwind *x, t_symbol *s)
{
    // One symbol may set several attributes: "nogrow" clears hasgrow and both scroll bar
    // attributes.
    static const struct {
        const char *on, *off;    // the symbols setting the attributes to 1 and 0
        const char *attrs[3];    // the attributes (null-ended)
    } kFlags[] = {
        {"grow", "nogrow", {"hasgrow", "hashorizscroll", "hasvertscroll"}},
        {"float", "nofloat", {"floating", nullptr, nullptr}},
        {"title", "notitle", {"hastitlebar", nullptr, nullptr}},
        {"zoom", "nozoom", {"haszoom", nullptr, nullptr}},
        {"close", "noclose", {"hasclose", nullptr, nullptr}},
        {"minimize", "nominimize", {"hasminimize", nullptr, nullptr}},
        {"menu", "nomenu", {"hasmenu", nullptr, nullptr}},
    };
    for (const auto &row : kFlags) {
        // Equal names give the same symbol, so comparing pointers is enough.
        const bool on = s == gensym(row.on);
        if (!on && s != gensym(row.off))
            continue;
        for (const char *attr : row.attrs)
            if (attr)
                object_attr_setchar(x, gensym(attr), on ? 1 : 0);
        return;
    }
    // The flags above go to attributes of x and work without a window; these two need one.
    if (x->window && s == gensym("maximize"))
        x->window->setMaximize(true);
    else if (x->window && s == gensym("restore"))
        x->window->setMaximize(false);
}

static void jw_exec(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    if (x->pendingrectset) {
        // Cleared even when there is no patcher view to take the rectangle, so an old one is not
        // applied by a later "exec".
        x->pendingrectset = 0;
        if (x->assoc)
            object_attr_setvalueof(x->assoc, SYM(rect), 4, x->pendingrect);
    }
    // Held for the whole run of flags and released after it; a return added between the two calls
    // would leave it disabled.
    if (x->window)
        x->window->setRecreateDisabled(true);
    for (kro_int i = 0; i < x->npending; i++)
        apply_pending(x, x->pendingflags[i]);
    x->npending = 0;
    if (x->window)
        x->window->setRecreateDisabled(false);
}

// The outlet of the patcher-control object that asked, or null.
static void *asking_outlet()
{
    // s_thing holds the address of the variable that holds the outlet, so either level may be
    // null.
    auto **slot = reinterpret_cast<void **>(gensym("g_thispatcher_out")->s_thing);
    return slot ? *slot : nullptr;
}

static void answer_window(t_symbol *what, kro_int argc, t_atom *argv)
{
    void *out = asking_outlet();
    if (!out)
        return;
    // One atom more than the arguments, for the leading word: "size" and four numbers go out as
    // "window" with five atoms.
    std::vector<t_atom> atoms(size_t(argc) + 1);
    atom_setsym(atoms.data(), what);
    for (kro_int i = 0; i < argc; i++)
        atoms[size_t(i) + 1] = argv[i];
    outlet_anything(static_cast<t_outlet *>(out), gensym("window"), argc + 1, atoms.data());
}

static void jw_gettitle(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    t_atom a;
    // Without a window the answer is "title".
    atom_setsym(&a, gensym((x->window && x->window->isPlainBorder()) ? "notitle" : "title"));
    void *out = asking_outlet();
    if (out)
        outlet_anything(static_cast<t_outlet *>(out), gensym("window"), 1, &a);
}

static void jw_getsize(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    t_rect r = {0, 0, 0, 0};
    if (!x->assoc || patcherview_get_rect(x->assoc, &r) != 0)
        return;
    t_atom av[4];
    // Answers with edges, the form jw_size takes. The sum is made before the fraction is cut: x
    // 10.6 and width 20.6 give a right edge of 31, not 30.
    atom_setlong(av, kro_int(r.x));
    atom_setlong(av + 1, kro_int(r.y));
    atom_setlong(av + 2, kro_int(r.x + r.width));
    atom_setlong(av + 3, kro_int(r.y + r.height));
    answer_window(gensym("size"), 4, av);
}

static void jw_getflags(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    if (!x->window)
        return;
    KroTopLevelWindow &w = *x->window;
    t_atom av[5];
    atom_setsym(av, gensym(w.isResizable() ? "grow" : "nogrow"));
    atom_setsym(av + 1, gensym(w.getHasCloseButton() ? "close" : "noclose"));
    atom_setsym(av + 2, gensym(w.getHasZoomButton() ? "zoom" : "nozoom"));
    atom_setsym(av + 3, gensym(w.isFloating() ? "float" : "nofloat"));
    atom_setsym(av + 4, gensym(w.getHasMinimizeButton() ? "minimize" : "nominimize"));
    answer_window(gensym("flags"), 5, av);
}

// Appends one line "s window what ...;" to b.
static void window_line(struct binbuf *b, t_symbol *s, std::initializer_list<t_atom> atoms)
{
    std::vector<t_atom> line(2);
    atom_setsym(&line[0], s);
    atom_setsym(&line[1], gensym("window"));
    line.insert(line.end(), atoms.begin(), atoms.end());
    // The semicolon atom ends the line, so the next call starts a new message in the same binbuf.
    t_atom semi = {};
    semi.a_type = A_SEMI;
    line.push_back(semi);
    binbuf_append(b, nullptr, kro_int(line.size()), line.data());
}

static t_atom sym_atom(const char *name)
{
    t_atom a;
    atom_setsym(&a, gensym(name));
    return a;
}

static t_atom long_atom(kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return a;
}

void jwind_savewindow(t_jwind *x, struct binbuf *b, t_symbol *s)
{
    if (!x || !x->window || !b)
        return;
    KroTopLevelWindow &w = *x->window;
    // Read back, these six flags and the title line take seven places in the pending list, so
    // JWIND_MAXPENDING must leave room for them.
    window_line(b, s, {sym_atom("flags"), sym_atom(w.isResizable() ? "grow" : "nogrow"),
                       sym_atom(w.getHasCloseButton() ? "close" : "noclose"),
                       sym_atom(w.getHasZoomButton() ? "zoom" : "nozoom"),
                       sym_atom(w.isFloating() ? "float" : "nofloat"), sym_atom(x->hasmenu ? "menu" : "nomenu"),
                       sym_atom(w.getHasMinimizeButton() ? "minimize" : "nominimize")});
    if (auto *c = w.getConstrainer())
        window_line(b, s, {sym_atom("constrain"), long_atom(c->getMinimumWidth()), long_atom(c->getMinimumHeight()),
                           long_atom(c->getMaximumWidth()), long_atom(c->getMaximumHeight())});
    const auto r = w.getPlacedBounds();
    window_line(b, s, {sym_atom("size"), long_atom(r.getX()), long_atom(r.getY()), long_atom(r.getRight()),
                       long_atom(r.getBottom())});
    window_line(b, s, {sym_atom(w.isPlainBorder() ? "notitle" : "title")});
    // Must come last: the flags, size and title lines before it only take effect at "exec".
    window_line(b, s, {sym_atom("exec")});
}

void jwind_addlegacymessages(t_class *c)
{
    // A new sub-command needs a row here under "jw_" plus its name, or jwind_window will not find
    // it.
    static const struct {
        const char *name;
        method fn;
    } kMessages[] = {
        {"window", as_method(jwind_window)},       {"savewindow", as_method(jwind_savewindow)},
        {"jw_flags", as_method(jw_flags)},         {"jw_gettitle", as_method(jw_gettitle)},
        {"jw_getsize", as_method(jw_getsize)},     {"jw_getflags", as_method(jw_getflags)},
        {"jw_title", as_method(jw_pendingself)},   {"jw_notitle", as_method(jw_pendingself)},
        {"jw_zoom", as_method(jw_zoom)},           {"jw_menu", as_method(jw_pendingself)},
        {"jw_nomenu", as_method(jw_pendingself)},  {"jw_size", as_method(jw_size)},
        {"jw_constrain", as_method(jw_constrain)}, {"jw_exec", as_method(jw_exec)},
    };
    for (const auto &m : kMessages)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
}
