// builtins.cpp - the built-in class registry: the class "#N" whose messages
// are the names of the built-in objects, each bound to its creator.
//
// The registry's entries are one static table in registration order
// ("anything" first, "pvar" last); c_qnew adds them to the class being
// described, so the method list of "#N" has exactly the table's order, which
// the kernel relies on when it matches classic classes to their creator
// entries. The registry is never changed after start-up. The creators live
// in their classes' own files (declared in objects/creators.h and the
// family headers).
//
// The static symbol table and the cached selector symbols (ps_int ...,
// symbols_init) live in the kernel's symbol table (kernel/symbol.cpp).
#include "kro/builtins.h"

#include <iterator>

#include "kro/loader.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/iobox.h"
#include "kro/kutils.h"
#include "kro/symbol.h"
#include "objects/creators.h"
#include "objects/expr_internal.h"
#include "objects/lists.h"
#include "objects/namedmess.h"
#include "objects/operators.h"
#include "objects/routing.h"
#include "kernel/patcherhooks.h"
#include "files/loader_internal.h"
#include "kernel/kutils_internal.h"
#include "kernel/classic_internal.h"
#include "patcher/iobox_internal.h"
#include "objects/builtins_internal.h"

using kro_native::as_method;

namespace {

// One entry of the registry: a name, its creator and the creator's codes.
struct registry_entry {
    const char *name;  // the object name (selector); static text
    method creator;    // called without receiver; gives the new object or null
    char codes[8];     // argument type codes, 0-terminated
    bool own_page;     // the name has a reference page of its own
};

constexpr char k_list[8] = {A_GIMME};
constexpr char k_none[8] = {};
constexpr char k_deflong[8] = {A_DEFLONG};
constexpr char k_deflong2[8] = {A_DEFLONG, A_DEFLONG};

// A table row from a creator and its codes.
registry_entry entry(const char *name, method creator, const char (&codes)[8], bool own_page)
{
    registry_entry e{name, creator, {}, own_page};
    for (int i = 0; i < 8; i++)
        e.codes[i] = codes[i];
    return e;
}

// A name with a reference page of its own.
template <class F>
registry_entry row(const char *name, F creator, const char (&codes)[8])
{
    return entry(name, as_method(creator), codes, true);
}

// A name without one: the fallback, an alias (its page is the full name's),
// a legacy record or a name that makes no object.
template <class F> registry_entry other(const char *name, F creator, const char (&codes)[8])
{
    return entry(name, as_method(creator), codes, false);
}

// The patcher room's creators, reached through its up-calls.
void *vpreset_up(kro_int n) { return kro_upcall(kro_patcherhooks.vpreset_new, n); }
void *comlet_up(t_symbol *s, kro_int argc, t_atom *argv)
{
    return kro_upcall(kro_patcherhooks.comlet_new, s, argc, argv);
}

// The registry, in registration order (made on first use; main thread).
const registry_entry *registry_table()
{
    static const char patcher_codes[8] = {A_LONG, A_LONG, A_LONG, A_LONG, A_DEFLONG};
    static const char defsym2[8] = {A_DEFSYM, A_DEFSYM};
    static const char deffloat[8] = {A_DEFFLOAT};
    static const char sym[8] = {A_SYM};
    static const char defsym[8] = {A_DEFSYM};
    static const char grab_codes[8] = {A_DEFLONG, A_DEFSYM};
    static const registry_entry table[] = {
        other("anything", newload, k_list),
        other("vpatcher", vpatcher_new, patcher_codes),
        other("vpreset", vpreset_up, k_deflong),
        other("picture", picture_new, k_list),
        other("comlet", comlet_up, k_list),
        row("loadbang", loadbang_new, k_none),
        row("closebang", closebang_new, k_none),
        row("freebang", freebang_new, k_none),
        row("active", active_new, k_none),
        row("print", print_new, k_list),
        other("i", integer_new, k_deflong),
        row("int", integer_new, k_deflong),
        other("f", real_new, deffloat),
        row("float", real_new, deffloat),
        row("pack", pack_new, k_list),
        row("unpack", unpack_new, k_list),
        row("swap", swap_new, k_list),
        row("fswap", fswap_new, k_list),
        row("trigger", trigger_new, k_list),
        other("t", trigger_new, k_list),
        other("list", pack_new, k_list),
        row("change", change_new, k_list),
        row("+", plus_new, k_list),
        row("-", minus_new, k_list),
        row("*", thymes_new, k_list),
        row("/", div_new, k_list),
        row(">", gt_new, k_list),
        row(">=", ge_new, k_list),
        row("<", lt_new, k_list),
        row("<=", le_new, k_list),
        row("==", ee_new, k_list),
        row("!=", ne_new, k_list),
        row("&", ba_new, k_list),
        row("|", bo_new, k_list),
        row("&&", la_new, k_list),
        row("||", lo_new, k_list),
        row("%", pc_new, k_list),
        row("<<", ls_new, k_list),
        row(">>", rs_new, k_list),
        row("gate", gate_new, k_deflong2),
        row("random", random_new, k_deflong2),
        row("switch", switch_new, k_deflong2),
        row("send", send_new, sym),
        other("s", send_new, sym),
        row("receive", receive_new, defsym),
        other("r", receive_new, defsym),
        row("value", value_new, k_list),
        other("v", value_new, k_list),
        row("abs", absval_new, k_list),
        row("bangbang", bangbang_new, k_deflong),
        other("b", bangbang_new, k_deflong),
        row("select", select_new, k_list),
        other("sel", select_new, k_list),
        row("expr", c_expr_new, k_list),
        row("pgmin", pgmin_new, k_list),
        row("pgmout", pgmout_new, k_list),
        row("bendin", bendin_new, k_list),
        row("bendout", bendout_new, k_list),
        row("touchin", touchin_new, k_list),
        row("touchout", touchout_new, k_list),
        row("ctlin", ctlin_new, k_list),
        row("ctlout", ctlout_new, k_list),
        row("notein", notein_new, k_list),
        row("noteout", noteout_new, k_list),
        row("midiout", midiout_new, k_list),
        row("midiin", midiin_new, k_list),
        row("sysexin", sysexin_new, k_list),
        row("rtin", rtin_new, k_list),
        other("tcin", tcin_new, k_list),
        row("polyin", polyin_new, k_list),
        row("polyout", polyout_new, k_list),
        other("vtable", vtable_new, k_list),
        row("key", key_new, k_none),
        row("keyup", keyup_new, k_none),
        row("midiformat", midiformat_new, k_deflong),
        row("midiparse", midiparse_new, k_none),
        row("accum", accumulate_new, k_list),
        row("seq", seq_new, k_list),
        row("follow", follow_new, k_list),
        row("stripnote", stripnote_new, k_none),
        row("sustain", sustain_new, k_deflong2),
        row("bag", bag_new, defsym),
        row("setclock", setclock_new, k_list),
        row("if", ifthen_new, k_list),
        other("opened", opened_new, defsym2),
        row("grab", grab_new, grab_codes),
        row("pcontrol", pcontrol_new, k_list),
        row("thispatcher", thispatcher_new, k_list),
        other("messfilt", symroute_new, k_list),
        row("route", route_new, k_list),
        row("error", error_new, k_deflong),
        row("pvar", pvar_new, k_list),
    };
    static_assert(std::size(table) == KRO_BUILTIN_ENTRY_COUNT, "KRO_BUILTIN_ENTRY_COUNT counts the rows above");
    return table;
}

// Adds one entry to the class being described; codes beyond the first 0 are 0.
void add_entry(const registry_entry &e)
{
    const char *c = e.codes;
    c_addmess(e.creator, gensym(e.name), c[0], c[1], c[2], c[3], c[4], c[5], c[6], 0);
}

}  // namespace

static t_messlist *qnew_class = nullptr;  // the registry's class variable (head entry); main thread

t_messlist **qnew_getclass(void) { return &qnew_class; }

void c_qnew(void)
{
    c_new(gensym("#N"), nullptr, sizeof(t_object), 0, 0);
    const registry_entry *table = registry_table();
    for (int i = 0; i < KRO_BUILTIN_ENTRY_COUNT; i++)
        add_entry(table[i]);
}

const char *builtin_entry_name(kro_int i)
{
    return i >= 0 && i < KRO_BUILTIN_ENTRY_COUNT ? registry_table()[i].name : nullptr;
}

bool builtin_entry_ownpage(kro_int i) { return i >= 0 && i < KRO_BUILTIN_ENTRY_COUNT && registry_table()[i].own_page; }

void *vtable_new(t_symbol *s, kro_int ac, t_atom *av) { return newload(gensym("table"), ac, av); }
