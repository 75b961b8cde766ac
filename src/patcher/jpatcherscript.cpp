// jpatcherscript.cpp - the patcher's message "script": boxes made, named,
// wired, moved, shown, sent to and deleted by their scripting names, and the
// message "disconnect" it shares with the rest of the system.
//
// Each subcommand names the atom types it needs ("s" symbol, "i" integer,
// "f" float); a message whose atoms do not match, or that names a box no box
// carries, does nothing and posts nothing. A box made by "newdefault" is
// described by a dictionary built key by key, so neither its name nor its
// text can add keys of their own. Main thread only.
#include "kro/jpatcherscript.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kro/atomformat.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/legacypatcher.h"
#include "kro/linklist.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/symname.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "patcher/legacypatcher_internal.h"
#include "obex/dictext_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

namespace {

// Longest description of a box made by "newdefault", as its text form would
// be written: "@kroclass newobj @varname ... @text \"...\"".
constexpr size_t k_newdefault_limit = 4095;

bool is_box_of(t_jpatcher *p, t_object *o)
{
    return o && class_is_ui(object_class(o)) && reinterpret_cast<t_jbox *>(o)->patcher == p;
}

}  // namespace

//==============================================================================
// "disconnect".

// Frees the first cord of p from outlet of box1 to inlet of box2 -> 1, or 0
// when there is none.
static int free_cord(t_jpatcher *p, t_object *box1, kro_int outlet, t_object *box2, kro_int inlet)
{
    t_object *cord = jpatcher_getpatchline(p, box1, outlet, box2, inlet);
    if (!cord)
        return 0;
    object_free(cord);
    return 1;
}

static t_object *box_atom(t_jpatcher *p, const t_atom *a)
{
    t_object *o = jpatcher_boxfromatom(p, a);
    return is_box_of(p, o) ? o : nullptr;
}

kro_int jpatcher_disconnect(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    if (!p || g_msg_debug_intraceloop.load())
        return -1;
    if (ac < 4 || !av)
        return 0;
    t_object *box1 = box_atom(p, &av[0]);
    t_object *box2 = box_atom(p, &av[2]);
    if (box1 && box2)
        free_cord(p, box1, atom_getlong(&av[1]), box2, atom_getlong(&av[3]));
    return 0;
}

kro_int jpatcher_script_validate_args(kro_int ac, const t_atom *av, kro_int n, const kro_int *types)
{
    if (ac < n || (n > 0 && (!av || !types)))
        return 0;
    static const short type_of[] = {0, A_LONG, A_FLOAT, A_SYM};
    for (kro_int i = 0; i < n; i++) {
        if (types[i] < 1 || types[i] > 3 || av[i].a_type != type_of[types[i]])
            return 0;
    }
    return 1;
}

//==============================================================================
// The subcommands.

namespace {

// One "script" message being carried out.
struct Script {
    t_jpatcher *p;  // the patcher scripted
    bool hidden;    // the subcommand came after "hidden"
    kro_int ac;     // atoms after the subcommand
    t_atom *av;     // not owned
};

// True when the atoms start with the types of pattern ("s", "i", "f").
bool matches(const Script &x, const char *pattern)
{
    kro_int types[16];
    kro_int n = 0;
    for (const char *c = pattern; *c && n < 16; c++)
        types[n++] = *c == 'i' ? 1 : *c == 'f' ? 2 : 3;
    return jpatcher_script_validate_args(x.ac, x.av, n, types) != 0;
}

t_jbox *named(const Script &x, kro_int index)
{
    return reinterpret_cast<t_jbox *>(jpatcher_getnamedbox(x.p, x.av[index].a_w.w_sym));
}

t_object *named_object(const Script &x, kro_int index)
{
    t_jbox *b = named(x, index);
    return b ? &b->b_ob : nullptr;
}

// Runs fn with "#P" bound to p and the newest-object record cleared, and p's
// hidden-creation flag set when hidden; each is restored afterwards.
template <class Fn>
void with_creation_context(Script &x, Fn fn)
{
    t_object *savedp = SYM(hash_P)->s_thing;
    kro_int savedhide = x.p->hidenext;
    SYM(hash_P)->s_thing = &x.p->p_ob;
    g_kro_newest = nullptr;
    if (x.hidden)
        x.p->hidenext = 1;
    fn();
    x.p->hidenext = savedhide;
    SYM(hash_P)->s_thing = savedp;
}

void script_new(Script &x)
{
    if (!matches(x, "ss"))
        return;
    t_symbol *name = x.av[0].a_w.w_sym;
    void *made = nullptr;
    with_creation_context(x, [&] { made = typedmess(&x.p->p_ob, x.av[1].a_w.w_sym, x.ac - 2, x.av + 2); });
    // The answer is compared with the patcher's boxes before it is used: a
    // selector that makes no box answers something else.
    if (made && linklist_objptr2index(x.p->boxes, made) >= 0)
        jpatcher_forceboxname(x.p, static_cast<t_jbox *>(made), name);
    else
        error("instantiating object via scripting: name=%s", name->s_name);
}

void script_newobject(Script &x)
{
    if (!matches(x, "s"))
        return;
    char *text = nullptr;
    kro_int size = 0;
    if (atom_gettext(x.ac, x.av, &size, &text, ATOMTEXT_PLAIN_SYMBOLS) != 0 || !text)
        return;
    with_creation_context(x, [&] { newobject_fromboxtext(&x.p->p_ob, text); });
    sysmem_freeptr(text);
}

// The length text takes written between double quotes, each quote escaped.
size_t quoted_length(const std::string &text)
{
    return text.size() + 2 + size_t(std::count(text.begin(), text.end(), '"'));
}

// Cuts the box text so that the description it would be written in stays
// within the limit; a character is never cut in half.
void limit_text(std::string &text, size_t room)
{
    while (!text.empty() && quoted_length(text) > room) {
        text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80))
            text.pop_back();  // the lead byte of the character just cut
    }
}

// The box text of the class and its arguments, as typed.
std::string box_text(kro_int ac, const t_atom *av)
{
    char *text = nullptr;
    kro_int size = 0;
    if (atom_gettext(ac, av, &size, &text, 0) != 0 || !text)
        return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// The box dictionary of "newdefault": class, name, hidden flag, position and
// text, each a key of its own.
t_dictionary *newdefault_record(Script &x, t_symbol *name, const t_pt *pos, kro_int first)
{
    t_dictionary *box = dictionary_new();
    if (!box)
        return nullptr;
    char prefix[64];
    size_t used = size_t(std::snprintf(prefix, sizeof prefix, "@kroclass newobj @varname  @hidden %d%s @text ",
                                       x.hidden ? 1 : 0, pos ? " @patching_position 0.000000 0.000000" : ""));
    used += std::strlen(name->s_name);
    dictionary_appendsym(box, SYM(kroclass), SYM(newobj));
    dictionary_appendsym(box, SYM(varname), name);
    dictionary_appendlong(box, SYM(hidden), x.hidden ? 1 : 0);
    if (pos) {
        t_atom xy[2];
        atom_setfloat(&xy[0], pos->x);
        atom_setfloat(&xy[1], pos->y);
        dictionary_appendatoms(box, SYM(patching_position), 2, xy);
    }
    if (first < x.ac) {
        std::string text = box_text(x.ac - first, x.av + first);
        limit_text(text, used < k_newdefault_limit ? k_newdefault_limit - used : 0);
        dictionary_appendstring(box, SYM(text), text.c_str());
    }
    return box;
}

void script_newdefault(Script &x)
{
    t_pt pos{};
    const t_pt *at = &pos;
    kro_int first = 3;
    if (matches(x, "siis") || matches(x, "sffs")) {
        pos = {double(atom_getfloat(&x.av[1])), double(atom_getfloat(&x.av[2]))};
    } else if (matches(x, "ss")) {
        at = nullptr;
        first = 1;
    } else {
        return;
    }
    t_dictionary *box = newdefault_record(x, x.av[0].a_w.w_sym, at, first);
    if (!box)
        return;
    t_dictionary *outer = dictionary_new();
    if (!outer) {
        object_free(box);
        return;
    }
    dictionary_appenddictionary(outer, SYM(box), &box->d_obj);
    with_creation_context(x, [&] { newobject_fromdictionary(&x.p->p_ob, outer); });
    object_free(outer);
}

void script_class(Script &x)
{
    if (!matches(x, "ss"))
        return;
    if (t_jbox *b = jpatcher_classintobox(x.p, x.ac - 1, x.av + 1))
        jpatcher_forceboxname(x.p, b, x.av[0].a_w.w_sym);
}

void script_nth(Script &x)
{
    if (!matches(x, "ssi"))
        return;
    if (t_jbox *b = jpatcher_nthintobox(x.p, 2, x.av + 1))
        jpatcher_forceboxname(x.p, b, x.av[0].a_w.w_sym);
}

// Tells the source outlet of a changed connection about it.
void announce_outlet(t_object *box, kro_int outletnum)
{
    if (auto *outlet = static_cast<t_outlet *>(jbox_getoutlet(reinterpret_cast<t_jbox *>(box), outletnum)))
        outlet_notify(outlet);
    else
        error("script connect: NULL outlet returned");
}

// "connect" and "connectcolor": the fifth atom of the patcher's "connect" is
// the colour, or -1 for a hidden cord.
void connect_named(Script &x, bool colour)
{
    if (!matches(x, colour ? "sisii" : "sisi"))
        return;
    t_jbox *b1 = named(x, 0), *b2 = named(x, 2);
    // Named boxes are boxes of this patcher: connected directly, without
    // looking them up again in the box list.
    if (!b1 || !b2 || b1->patcher != x.p || b2->patcher != x.p)
        return;
    const kro_int shade = x.hidden ? -1 : colour ? atom_getlong(&x.av[4]) : 0;
    const kro_int hidden = x.hidden || shade < 0 || (!colour && x.p->hidenext) ? 1 : 0;
    const kro_int outlet = atom_getlong(&x.av[1]);
    if (jpatcher_connectobj(x.p, &b1->b_ob, outlet, &b2->b_ob, atom_getlong(&x.av[3]), 0, shade > 0 ? shade : 0,
                            hidden) == 0)
        announce_outlet(&b1->b_ob, outlet);
}

void script_connect(Script &x) { connect_named(x, false); }
void script_connectcolor(Script &x) { connect_named(x, true); }

void script_disconnect(Script &x)
{
    if (!matches(x, "sisi"))
        return;
    t_object *box1 = named_object(x, 0), *box2 = named_object(x, 2);
    if (!box1 || !box2 || g_msg_debug_intraceloop.load())
        return;
    if (free_cord(x.p, box1, atom_getlong(&x.av[1]), box2, atom_getlong(&x.av[3])))
        announce_outlet(box1, atom_getlong(&x.av[1]));
}

void script_delete(Script &x)
{
    if (!matches(x, "s"))
        return;
    if (t_jbox *b = named(x, 0)) {
        jpatcher_deleteboxname(x.p, b);
        jpatcher_deletebox_aftersends(x.p, b);
    }
}

void script_send(Script &x)
{
    if (matches(x, "s"))
        if (t_jbox *b = named(x, 0))
            jpatcher_sendobj(x.p, b, x.ac - 1, x.av + 1);
}

void script_sendbox(Script &x)
{
    if (matches(x, "s"))
        if (t_jbox *b = named(x, 0))
            jpatcher_sendbox(x.p, b, x.ac - 1, x.av + 1);
}

void script_move(Script &x)
{
    if (!matches(x, "sii"))
        return;
    if (t_jbox *b = named(x, 0)) {
        t_pt at{double(atom_getlong(&x.av[1])), double(atom_getlong(&x.av[2]))};
        jbox_set_patching_position(&b->b_ob, &at);
    }
}

void script_offset(Script &x)
{
    if (!matches(x, "sii"))
        return;
    if (t_jbox *b = named(x, 0))
        jpatcher_movebox(x.p, b, SYM(patching_rect), atom_getlong(&x.av[1]), atom_getlong(&x.av[2]));
}

void script_size(Script &x)
{
    if (!matches(x, "sii"))
        return;
    if (t_jbox *b = named(x, 0)) {
        t_size size{double(atom_getlong(&x.av[1])), double(atom_getlong(&x.av[2]))};
        jbox_set_patching_size(&b->b_ob, &size);
    }
}

// The subcommands that take only a name and set one flag or move one box.
template <kro_int (*Fn)(t_object *, char), char Value>
void script_flag(Script &x)
{
    if (matches(x, "s"))
        if (t_jbox *b = named(x, 0))
            Fn(&b->b_ob, Value);
}

template <kro_int (*Fn)(t_jbox *)>
void script_order(Script &x)
{
    if (matches(x, "s"))
        if (t_jbox *b = named(x, 0))
            Fn(b);
}

void script_background(Script &x)
{
    if (!matches(x, "si"))
        return;
    if (t_jbox *b = named(x, 0))
        jbox_set_background(&b->b_ob, char(atom_getlong(&x.av[1]) & 0xFF));
}

void script_offsetfrom(Script &x)
{
    if (!matches(x, "ssiii"))
        return;
    t_jbox *b = named(x, 0), *ref = named(x, 1);
    t_rect r{};
    if (!b || !ref || jbox_get_patching_rect(&ref->b_ob, &r) != 0)
        return;
    const double dx = atom_getlong(&x.av[3]), dy = atom_getlong(&x.av[4]);
    t_pt at = atom_getlong(&x.av[2]) == 0 ? t_pt{r.x + dx, r.y + dy} : t_pt{r.x + r.width + dx, r.y + r.height + dy};
    jbox_set_patching_position(&b->b_ob, &at);
}

void script_replace(Script &x);

using script_fn = void (*)(Script &x);

struct Subcommand {
    const char *name;  // the subcommand
    script_fn fn;      // carries it out
};

// In the order they are tried.
const Subcommand s_subcommands[] = {
    {"new", script_new},
    {"newobject", script_newobject},
    {"newdefault", script_newdefault},
    {"class", script_class},
    {"nth", script_nth},
    {"connect", script_connect},
    {"connectcolor", script_connectcolor},
    {"disconnect", script_disconnect},
    {"delete", script_delete},
    {"send", script_send},
    {"sendbox", script_sendbox},
    {"move", script_move},
    {"offset", script_offset},
    {"hide", script_flag<jbox_set_hidden, 1>},
    {"show", script_flag<jbox_set_hidden, 0>},
    {"ignoreclick", script_flag<jbox_set_ignoreclick, 1>},
    {"respondtoclick", script_flag<jbox_set_ignoreclick, 0>},
    {"bringtofront", script_order<jbox_bringtofront>},
    {"sendtoback", script_order<jbox_sendtoback>},
    {"background", script_background},
    {"size", script_size},
    {"offsetfrom", script_offsetfrom},
    {"replace", script_replace},
    {nullptr, nullptr},
};

const Subcommand *find_subcommand(t_symbol *s)
{
    for (const Subcommand *c = s_subcommands; c->name; c++)
        if (s == sym(c->name))
            return c;
    return nullptr;
}

// The subcommands that make boxes run themselves when "replace" names them;
// any other selector goes to the patcher as a message.
void make_replacement(Script &x, t_symbol *selector, kro_int ac, t_atom *av)
{
    static const char *const makers[] = {"new", "newobject", "newdefault"};
    for (const char *maker : makers) {
        if (selector == sym(maker)) {
            Script inner{x.p, x.hidden, ac, av};
            find_subcommand(selector)->fn(inner);
            return;
        }
    }
    typedmess(&x.p->p_ob, selector, ac, av);
}

// Puts the first new box in place of old: the name moves over, the new box
// is written into a document, freed, and the patcher's "replace" re-makes it
// where old stands, with old's cords.
void replace_with(t_jpatcher *p, t_jbox *old, t_jbox *made)
{
    t_symbol *name = old->varname;
    jpatcher_deleteboxname(p, old);
    jpatcher_forceboxname(p, made, name);
    t_dictionary *doc = dictionary_new();
    if (!doc)
        return;
    t_object *one = &made->b_ob;
    jpatcher_appendboxestodictionary(p, doc, 1, &one);
    jpatcher_deleteobj(p, made);
    t_atom av[2];
    atom_setobj(&av[0], doc);
    atom_setobj(&av[1], old);
    jpatcher_replace(p, SYM(replace), 2, av);
    object_free(doc);
}

// Replaces old by what the message (x.av[1], then its arguments) makes.
void replace_box(Script &x, t_jbox *old)
{
    // A log opened by a caller stays open, and its earlier boxes are not ours.
    const bool opened = !x.p->newobjects;
    jpatcher_beginlognewobjects(x.p);
    const kro_int before = jpatcher_getnewobjectssize(x.p);
    make_replacement(x, x.av[1].a_w.w_sym, x.ac - 2, x.av + 2);
    kro_int n = 0;
    t_atom *made = nullptr;
    if (jpatcher_getnewobjects(x.p, &n, &made) == 0) {
        t_object *first = n > before ? static_cast<t_object *>(atom_getobj(&made[before])) : nullptr;
        if (is_box_of(x.p, first) && first != &old->b_ob)
            replace_with(x.p, old, reinterpret_cast<t_jbox *>(first));
        sysmem_freeptr(made);
    }
    if (opened)
        jpatcher_endlognewobjects(x.p);
}

void script_replace(Script &x)
{
    if (!matches(x, "ss"))
        return;
    if (t_jbox *old = named(x, 0))
        replace_box(x, old);
}

}  // namespace

void jpatcher_script(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    if (!p || ac < 1 || !av || av[0].a_type != A_SYM)
        return;
    t_symbol *sub = av[0].a_w.w_sym;
    bool hidden = false;
    kro_int first = 1;
    if (sub == SYM(hidden)) {
        if (ac < 2 || av[1].a_type != A_SYM)
            return;
        sub = av[1].a_w.w_sym;
        hidden = true;
        first = 2;
    }
    const Subcommand *c = find_subcommand(sub);
    if (!c)
        return;
    Script x{p, hidden, ac - first, av + first};
    c->fn(x);
}

void jpatcher_script_addmethods(t_class *c)
{
    class_addmethod(c, as_method(jpatcher_script), "script", A_GIMME, 0);
    class_addmethod(c, as_method(jpatcher_disconnect), "disconnect", A_GIMME, 0);
}
