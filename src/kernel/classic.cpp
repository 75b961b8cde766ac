// classic.cpp - the classic class interface: installation records, c_install,
// obj_new and freeobject.
//
// Installation records form a stack (s_util_kro_install is the top): c_setup
// pushes one, the describing calls fill the top one, c_install pops it. A
// record owns its entry block, its alias list and the copy of the
// constructor entry that setup makes, until c_install hands the copy to the
// class; popping a record frees whatever it still owns. Invariant: every
// c_setup is matched by exactly one c_install, which always pops.
//
// freeobject keeps the order: unregister, free function, extension table,
// clocks and queue elements (all under the lock-out flag, and the global timer
// region while overdrive is on), then outlets and inlets, then the memory.
#include "kro/classic.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "kernel/consolequeue.h"
#include "kernel/inlet_record.h"
#include "kernel/krobject.h"
#include "kernel/kroglobals.h"
#include "kernel/lockout.h"
#include "kernel/qelem_internal.h"
#include "kro/class.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/dispatch.h"
#include "kro/fileformat.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classlookup.h"
#include "obex/obex_internal.h"
#include "kernel/fileformat_internal.h"
#include "kernel/outlet_internal.h"
#include "obex/class_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/inlet_internal.h"
#include "kernel/console_internal.h"
#include "kernel/clock_internal.h"
#include "obex/objmethod_internal.h"

using kro_native::fn_cast;

namespace {

// An alias name collected for the class being described.
struct install_alias {
    install_alias *next;  // the alias collected before this one, or null; owned by the record
    t_symbol *name;       // the alias name
};

// One class being described (main thread only).
struct _install {
    t_handle entries;          // growable block of t_messlist entries; owned
    kro_int capacity;          // entries the block holds (10, then +10 whenever full)
    kro_int count;             // entries in use
    t_class image;             // the class record being filled; copied by c_install
    install_alias *aliases;    // newest first; owned
    t_messlist *newmess;       // the loader's constructor entry (selector = class name), or null; not owned
    t_messlist *newmess_copy;  // setup's copy of it, which image.c_newmess points at; owned until installed
    int16_t loadingpath;       // path id of the file being installed; 0 for built-in classes
    t_messlist **location;     // where setup asked the method list to go, or null; not owned
    _install *previous;        // the record below on the stack, or null
    bool refused;              // set when the description was rejected: nothing is installed
};

constexpr kro_int kEntryGrowth = 10;
constexpr t_fourcc kExternalTypes[] = {KRO_FOURCC('i', 'L', 'a', 'X'), KRO_FOURCC('i', 'L', 'a', 'F')};
const char *const kOutOfMemory = "out of memory while creating a class";

// Entries of the "#N" object creator's list before the first one that may
// name a built-in box class ("anything", "vtable", "vpatcher", "vpreset").
constexpr int kCreatorSkippedEntries = 4;

}  // namespace

static _install *s_util_kro_install = nullptr;              // top of the record stack; main thread
static std::atomic<kro_int> s_freeobject_critical{0};       // freeobject calls in progress; any thread

//==============================================================================
// Installation records.

static _install *install_new(t_messlist *newmess, t_symbol *classname, int16_t path, t_symbol *filename)
{
    auto *rec = static_cast<_install *>(sysmem_newptrclear(sizeof(_install)));
    t_handle entries = sysmem_newhandle(kEntryGrowth * (kro_int)sizeof(t_messlist));
    if (!rec || !entries) {
        hate(kOutOfMemory);
        sysmem_freeptr(rec);
        sysmem_freehandle(entries);
        return nullptr;
    }
    rec->entries = entries;
    rec->capacity = kEntryGrowth;
    rec->image.c_sym = classname;
    rec->image.c_filename = filename;
    rec->newmess = newmess;
    rec->loadingpath = path;
    return rec;
}

// Frees the alias list of the record.
static void alias_install(_install *rec)
{
    while (install_alias *a = rec->aliases) {
        rec->aliases = a->next;
        sysmem_freeptr(a);
    }
}

static void install_free(_install *rec)
{
    alias_install(rec);
    sysmem_freehandle(rec->entries);
    sysmem_freeptr(rec->newmess_copy);
    sysmem_freeptr(rec);
}

// Takes the top record off the stack and frees it.
static void install_pop(void)
{
    _install *rec = s_util_kro_install;
    if (!rec)
        return;
    s_util_kro_install = rec->previous;
    install_free(rec);
}

// Appends one entry; false (and the debugger line) when the block cannot grow.
static bool install_add(_install *rec, t_symbol *sel, method fn, const char types[8])
{
    if (rec->count == rec->capacity) {
        kro_int grown = rec->capacity + kEntryGrowth;
        if (sysmem_resizehandle(rec->entries, grown * (kro_int)sizeof(t_messlist)) != 0) {
            hate(kOutOfMemory);
            return false;
        }
        rec->capacity = grown;
    }
    t_messlist *e = reinterpret_cast<t_messlist *>(*rec->entries) + rec->count++;
    e->m_sym = sel;
    e->m_fun = fn;
    std::memcpy(e->m_type, types, sizeof e->m_type);
    return true;
}

// The record the describing calls act on; a bug line names the caller when
// no class is being described.
static _install *install_top(const char *caller)
{
    if (!s_util_kro_install)
        bug("%s: no class is being described", caller);
    return s_util_kro_install;
}

static const char *class_text(const t_class &image)
{
    return image.c_sym ? image.c_sym->s_name : "";
}

// Reads type codes into types: first, then further ints from ap, until a 0
// or until max codes were taken (so no argument past the 0 is ever read).
static void types_from_args(char types[8], int max, kro_int first, va_list ap)
{
    std::memset(types, 0, 8);
    kro_int code = first;
    for (int i = 0; i < max && code != 0; i++) {
        types[i] = static_cast<char>(code);
        if (i + 1 < max)
            code = va_arg(ap, int);
    }
}

//==============================================================================
// Describing a class.

void c_setup(t_messlist *newmess, t_symbol *classname, int16_t path, t_symbol *filename)
{
    _install *rec = install_new(newmess, classname, path, filename);
    if (!rec)
        return;
    rec->previous = s_util_kro_install;
    s_util_kro_install = rec;
}

void c_new(t_symbol *name, method freefun, kro_int size, kro_int tiny, kro_int noinlet)
{
    _install *rec = install_top("c_new");
    if (!rec)
        return;
    kro_int header = tiny ? (kro_int)OBJ_TINY_HEADER_SIZE : (kro_int)sizeof(t_object);
    if (size < header || size > INT16_MAX) {
        error("%s: bad instance size %d", name ? name->s_name : "", size);
        rec->refused = true;
        return;
    }
    t_messlist *newmess = rec->image.c_newmess;
    rec->image = t_class{};
    rec->image.c_sym = name;
    rec->image.c_filename = name;
    rec->image.c_freefun = freefun;
    rec->image.c_size = static_cast<int16_t>(size);
    rec->image.c_tiny = tiny ? 1 : 0;
    rec->image.c_noinlet = noinlet ? 1 : 0;
    rec->image.c_newmess = newmess;
}

// Gives the image its own copy of the loader's constructor entry.
static void install_copynewmess(_install *rec)
{
    auto *copy = static_cast<t_messlist *>(sysmem_newptr(sizeof(t_messlist)));
    if (!copy) {
        hate(kOutOfMemory);
        return;
    }
    *copy = *rec->newmess;
    sysmem_freeptr(rec->newmess_copy);
    rec->newmess_copy = copy;
    rec->image.c_newmess = copy;
}

void setup(t_messlist **location, method makefun, method freefun, kro_int size, method menufun, kro_int type,
           ...)
{
    _install *rec = install_top("setup");
    if (!rec)
        return;
    if (menufun) {
        error("%s: old user interface objects not supported", class_text(rec->image));
        rec->refused = true;
        return;
    }
    if (!rec->newmess) {
        bug("extern class install: no newmess defined");
        return;
    }
    va_list ap;
    va_start(ap, type);
    rec->newmess->m_fun = makefun;
    types_from_args(rec->newmess->m_type, 6, type, ap);
    va_end(ap);

    c_new(rec->image.c_sym, freefun, size, 0, 0);
    rec->image.c_flags = CLASS_FLAG_NOATTRIBUTES | CLASS_FLAG_BOX;
    rec->location = location;
    install_copynewmess(rec);
}

static t_symbol *add_method(const char *caller, method f, t_symbol *sel, kro_int type, va_list ap)
{
    _install *rec = install_top(caller);
    if (!rec || !sel)
        return nullptr;
    char types[8];
    types_from_args(types, 7, type, ap);
    install_add(rec, sel, f, types);
    return sel;
}

t_symbol *addmess(method f, const char *selector, kro_int type, ...)
{
    va_list ap;
    va_start(ap, type);
    t_symbol *sel = add_method("addmess", f, selector ? gensym(selector) : nullptr, type, ap);
    va_end(ap);
    return sel;
}

t_symbol *c_addmess(method f, t_symbol *selector, kro_int type, ...)
{
    va_list ap;
    va_start(ap, type);
    t_symbol *sel = add_method("c_addmess", f, selector, type, ap);
    va_end(ap);
    return sel;
}

// One entry with at most one type code, for the shortcuts.
static void add_simple(const char *caller, method f, t_symbol *sel, char type)
{
    _install *rec = install_top(caller);
    if (!rec || !sel)
        return;
    const char types[8] = {type, 0, 0, 0, 0, 0, 0, 0};
    install_add(rec, sel, f, types);
}

void addbang(method f) { add_simple("addbang", f, _common_symbols->s_bang, 0); }
void addint(method f) { add_simple("addint", f, _common_symbols->s_int, A_LONG); }
void addfloat(method f) { add_simple("addfloat", f, _common_symbols->s_float, A_FLOAT); }
void addlist(method f) { add_simple("addlist", f, _common_symbols->s_list, A_GIMME); }
void addanything(method f) { add_simple("addanything", f, _common_symbols->s_anything, A_GIMME); }

// The selector of numbered inlet n ("in%d" or "ft%d"); n outside 1..9 is
// reported and taken as 1.
static t_symbol *inlet_selector(const char *prefix, kro_int n)
{
    if (n < 1 || n > 9) {
        error("inlet method out of range");
        n = 1;
    }
    char name[8];
    snprintf_zero(name, sizeof name, "%s%d", prefix, n);
    return gensym(name);
}

void addinx(method f, kro_int n) { add_simple("addinx", f, inlet_selector("in", n), A_LONG); }
void addftx(method f, kro_int n) { add_simple("addftx", f, inlet_selector("ft", n), A_FLOAT); }

void alias(const char *name)
{
    _install *rec = install_top("alias");
    if (!rec || !name)
        return;
    auto *a = static_cast<install_alias *>(sysmem_newptr(sizeof(install_alias)));
    if (!a) {
        hate(kOutOfMemory);
        return;
    }
    a->name = gensym(name);
    a->next = rec->aliases;
    rec->aliases = a;
}

// Copies text into out (512 bytes) without an external's file suffix.
static void strip_external_suffix(char *out, const char *text)
{
    strncpy_zero(out, text ? text : "", 512);
    fileformat_stripsuffix(out, kExternalTypes, 2);
}

void check_alias(const char *filename, const char *classname)
{
    if (!filename || !classname || std::strcmp(filename, classname) == 0)
        return;
    char stripped[512];
    strip_external_suffix(stripped, filename);
    if (std::strcmp(stripped, classname) != 0)
        alias(stripped);
}

void class_setname(const char *name, const char *filename)
{
    _install *rec = install_top("class_setname");
    if (!rec)
        return;
    if (name)
        rec->image.c_sym = gensym(name);
    if (filename)
        rec->image.c_filename = gensym(filename);
}

void class_noinlet(t_messlist *head)
{
    if (head && head->m_sym)
        reinterpret_cast<t_class *>(head->m_sym)->c_noinlet = 1;
}

int16_t install_loadingpath(void)
{
    return s_util_kro_install ? s_util_kro_install->loadingpath : 0;
}

kro_int box_class_register(t_class *c)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    if (_install *rec = s_util_kro_install) {
        char stripped[512];
        strip_external_suffix(stripped, rec->image.c_filename ? rec->image.c_filename->s_name : "");
        c->c_filename = gensym(stripped);
        class_setpath(c, rec->loadingpath);
    }
    return class_doregister(_common_symbols->s_box, c);
}

//==============================================================================
// Finishing a class (c_install).

// A new class record for the image, with one retry after marking memory as
// low; null (after the debugger line) when both fail.
static t_class *class_record_new(void)
{
    auto *c = static_cast<t_class *>(sysmem_newptr(sizeof(t_class)));
    if (!c) {
        g_kro_memislow = 1;
        c = static_cast<t_class *>(sysmem_newptr(sizeof(t_class)));
    }
    if (!c)
        hate(kOutOfMemory);
    return c;
}

// The method list: head entry (the class), the collected entries, end entry.
// Null (after the debugger line) when memory runs out.
static t_messlist *method_list_new(t_class *c, const _install *rec)
{
    kro_int total = rec->count + 2;
    auto *list = static_cast<t_messlist *>(sysmem_newptrclear(total * (kro_int)sizeof(t_messlist)));
    if (!list) {
        hate(kOutOfMemory);
        return nullptr;
    }
    list[0].m_sym = reinterpret_cast<t_symbol *>(c);
    if (rec->count > 0)
        std::memcpy(list + 1, *rec->entries, rec->count * sizeof(t_messlist));
    return list;
}

// A built-in class whose name the object creator makes becomes a box class
// with the creator's entry as its constructor (a later entry of the same
// name wins).
static void adopt_creator_entry(t_class *c)
{
    if (!g_kro_qnewobj || !g_kro_qnewobj->o_messlist)
        return;
    t_messlist *first = g_kro_qnewobj->o_messlist;
    for (int i = 0; i < kCreatorSkippedEntries; i++)
        if (!first[i].m_sym)
            return;
    for (t_messlist *e = first + kCreatorSkippedEntries; e->m_sym; e++) {
        if (e->m_sym == c->c_sym) {
            c->c_newmess = e;
            c->c_flags |= CLASS_FLAG_BOX;
        }
    }
}

// The end of every installation of a class: its file's object names and the
// collected aliases are registered, then the record is popped.
static kro_int install_finish(t_class *c)
{
    _install *rec = s_util_kro_install;
    nametab_makealiases(c->c_filename);
    for (install_alias *a = rec->aliases; a; a = a->next)
        class_alias(c, a->name);
    install_pop();
    return 0;
}

// No method-list location: the class was registered in "box" by name
// (class_new and class_register), or nothing is installed.
static kro_int install_byfilename(_install *rec)
{
    char name[512];
    strip_external_suffix(name, rec->image.c_filename ? rec->image.c_filename->s_name : "");
    t_class *found = class_getifloaded(_common_symbols->s_box, gensym(name));
    if (!found) {
        install_pop();
        return 0;
    }
    return install_finish(found);
}

// Gives the record's image a class record: the one already installed at the
// location (which then gets the new list), or a new copy of the image.
static t_class *install_record(_install *rec, t_messlist **location, bool *existing)
{
    *existing = *location && (*location)->m_sym;
    if (*existing)
        return reinterpret_cast<t_class *>((*location)->m_sym);
    t_class *c = class_record_new();
    if (!c)
        return nullptr;
    *c = rec->image;
    if (c->c_newmess == rec->newmess_copy)
        rec->newmess_copy = nullptr;  // the class holds it from now on
    return c;
}

// The class record (new, or the one already at loc) with its method list
// stored at loc; null (nothing stored) when memory runs out. Box classes and
// classes from files get "sendbox".
static t_class *install_build(_install *rec, t_messlist **loc)
{
    if ((rec->image.c_flags & CLASS_FLAG_BOX) || rec->loadingpath) {
        const char types[8] = {A_GIMME, 0, 0, 0, 0, 0, 0, 0};
        install_add(rec, _common_symbols->s_sendbox, fn_cast<method>(object_sendbox), types);
    }
    bool existing = false;
    t_class *c = install_record(rec, loc, &existing);
    t_messlist *list = c ? method_list_new(c, rec) : nullptr;
    if (!list) {
        if (c && !existing)
            sysmem_freeptr(c);
        return nullptr;
    }
    // An existing class keeps its old list alive: instances may point into it.
    kro_methods_changed();
    c->c_messcount = rec->count + 2;
    c->c_messlist = list;
    *loc = list;
    return c;
}

// The class's path, its box-class status and its registration.
static void install_register(_install *rec, t_class *c)
{
    class_setpath(c, rec->loadingpath);
    if (rec->loadingpath) {
        c->c_flags |= CLASS_FLAG_BOX;
        check_alias(c->c_filename ? c->c_filename->s_name : nullptr, c->c_sym->s_name);
    } else {
        adopt_creator_entry(c);
    }
    t_symbol *name_space = (c->c_flags & CLASS_FLAG_BOX) ? _common_symbols->s_box : _common_symbols->s_nobox;
    class_doregister(name_space, c);
}

kro_int c_install(t_messlist **location)
{
    _install *rec = s_util_kro_install;
    if (!rec) {
        bug("c_install: no class is being described");
        return 0;
    }
    t_messlist **loc = location ? location : rec->location;
    if (!rec->refused && !loc)
        return install_byfilename(rec);
    if (!rec->refused && !rec->image.c_sym)
        error("c_install: class has no name");
    t_class *c = rec->refused || !rec->image.c_sym ? nullptr : install_build(rec, loc);
    if (!c) {
        install_pop();
        return 0;
    }
    install_register(rec, c);
    return install_finish(c);
}

//==============================================================================
// Making objects.

// Builds the class at *location once, through its set-up function: true
// when the class exists afterwards.
static bool class_install_once(t_messlist **location, method setupfn, kro_int flags)
{
    if (!location)
        return false;
    if (!*location) {
        _install *below = s_util_kro_install;
        c_setup(nullptr, nullptr, 0, nullptr);
        if (s_util_kro_install == below)
            return false;  // no memory for the record (already reported)
        if (setupfn)
            fn_cast<void (*)(kro_word)>(setupfn)(0);
        if (s_util_kro_install)
            s_util_kro_install->image.c_flags |= flags;
        c_install(location);
    }
    return *location != nullptr;
}

static void *obj_new_flags(t_messlist **location, method setupfn, kro_int flags)
{
    return class_install_once(location, setupfn, flags) ? c_newobject(*location) : nullptr;
}

kro_int box_class_install(t_messlist **location, method setupfn)
{
    return class_install_once(location, setupfn, CLASS_FLAG_BOX) ? 1 : 0;
}

void *obj_new(t_messlist **location, method setupfn) { return obj_new_flags(location, setupfn, 0); }

void *box_obj_new(t_messlist **location, method setupfn)
{
    return obj_new_flags(location, setupfn, CLASS_FLAG_BOX);
}

void *c_newobject(t_messlist *list)
{
    if (!list || !list->m_sym)
        return nullptr;
    t_class *c = reinterpret_cast<t_class *>(list->m_sym);
    c->c_messlist = list;
    return object_alloc(c);
}

void *newobject(t_messlist *list) { return c_newobject(list); }

void obj_header(t_object *x, t_messlist *list)
{
    if (!x || !list)
        return;
    x->o_messlist = list + 1;  // instances point at the entry after the head
    x->o_magic = OBJ_MAGIC;
    t_class *c = reinterpret_cast<t_class *>(list->m_sym);
    if (c && !c->c_tiny) {
        x->o_inlet = nullptr;
        x->o_outlet = nullptr;
    }
}

void *newinstance(t_symbol *classname, kro_int ac, t_atom *av)
{
    if (!g_kro_qnewobj || !classname)
        return nullptr;
    return typedmess(g_kro_qnewobj, classname, ac, av);
}

//==============================================================================
// Freeing objects.

namespace {

// The span of freeobject in which the object must not be touched by the
// timer thread: lock-out flag raised, call counted, global timer region held
// while overdrive is on. Undone on every path out, a stack-overflow jump
// included. With overdrive off the null region locks nothing, so the region
// calls (and their entries in the thread's region log) are left out; the
// exit follows the decision taken on entry, as critical_exit would.
class FreeGuard {
public:
    FreeGuard() : old_lockout_(lockout_swap(1)), region_(kro_preempt.load() != 0)
    {
        s_freeobject_critical++;
        if (region_)
            critical_enter(nullptr);
    }
    ~FreeGuard()
    {
        if (region_)
            critical_exit(nullptr);
        s_freeobject_critical--;
        lockout_swap(old_lockout_);
    }
    FreeGuard(const FreeGuard &) = delete;
    FreeGuard &operator=(const FreeGuard &) = delete;

private:
    kro_int old_lockout_;  // the lock-out flag found on entry
    bool region_;          // overdrive was on at entry: the null region was entered
};

}  // namespace

// Drops x's clocks and queue elements when its class asks for purging. Most
// classes do not, so the flag is read here and only the cheap part of the
// queue purge (dropping deferred calls still aimed at x) runs for them.
static void purge_scheduled(t_object *x, t_class *c)
{
    if (!c || (std::atomic_ref<kro_int>(c->c_flags).load() & CLASS_FLAG_PURGE)) {
        sched_purgeclocks(x);
        sched_purgeqelems(x);
        return;
    }
    defer_dropunbound(x);
}

// Unregisters, frees the class's part and purges; false when the registry
// still holds references and x must stay alive.
static bool free_contents(t_object *x, t_class *c)
{
    FreeGuard guard;
    if (registry_unregister_known(x, c) != 0)  // c is still object_class(x) here
        return false;
    if (c && c->c_freefun)
        fn_cast<void (*)(t_object *)>(c->c_freefun)(x);
    if (!c || !c->c_tiny) {
        t_class *now = object_class_inline(x);  // read again: the free function ran
        if (!obex_place_empty(x, now))
            obex_free_known(x, now);
    }
    purge_scheduled(x, c);
    return true;
}

// Frees every outlet; each unlinks itself from x. One that does not is
// cut off with a bug line rather than freed twice.
static void free_outlets(t_object *x)
{
    while (struct outlet *first = x->o_outlet) {
        freeobject(reinterpret_cast<t_object *>(first));
        if (x->o_outlet == first) {
            bug("freeobject: %p: outlet %p did not unlink itself", static_cast<void *>(x),
                static_cast<void *>(first));
            x->o_outlet = nullptr;
        }
    }
}

// Frees every inlet; each unlinks itself from x, and one that does not is
// stepped over by its saved successor.
static void free_inlets(t_object *x)
{
    while (t_inlet *first = x->o_inlet) {
        t_inlet *next = first->i_next;
        freeobject(reinterpret_cast<t_object *>(first));
        if (x->o_inlet == first)
            x->o_inlet = next;
    }
}

void freeobject(t_object *x)
{
    if (!x || x->o_magic != OBJ_MAGIC) {
        post("freeobject: %p: bad object", static_cast<void *>(x));
        return;
    }
    t_class *c = object_class_inline(x);
    if (!free_contents(x, c))
        return;
    if (!c || !c->c_tiny) {
        free_outlets(x);
        free_inlets(x);
    }
    consolequeue_objectfreed(x);  // the console's weak references let go
    x->o_magic = 0;
    sysmem_freeptr(x);
}

void obj_free(t_object *x) { freeobject(x); }

kro_int within_freeobject(void) { return s_freeobject_critical.load(); }

void freeraw(void *x, t_class *c)
{
    if (!x)
        return;
    if (c && c->c_freefun)
        fn_cast<void (*)(void *)>(c->c_freefun)(x);
    sysmem_freeptr(x);
}

//==============================================================================
// Inlet and outlet shortcuts.

// The symbol of a text, or null for null.
static t_symbol *symbol_or_null(const char *text) { return text ? gensym(text) : nullptr; }

t_inlet *inlet_new(void *owner, const char *name)
{
    t_symbol *s = symbol_or_null(name);
    auto *o = static_cast<t_object *>(owner);
    return c_inlet_new(o, o, s, s);
}

t_inlet *inlet4(void *owner, void *receiver, const char *msg, const char *meth)
{
    return c_inlet_new(static_cast<t_object *>(owner), static_cast<t_object *>(receiver), symbol_or_null(msg),
                       symbol_or_null(meth));
}

// An inlet turning type into "<prefix><n>" of owner; n outside 1..9 refused.
static t_inlet *numbered_inlet(void *owner, kro_int n, t_symbol *type, const char *prefix)
{
    if (n < 1 || n > 9) {
        exterror("inlet %d out of range", n);
        return nullptr;
    }
    char name[8];
    snprintf_zero(name, sizeof name, "%s%d", prefix, n);
    auto *o = static_cast<t_object *>(owner);
    return c_inlet_new(o, o, type, gensym(name));
}

t_inlet *intin(void *owner, kro_int n) { return numbered_inlet(owner, n, _common_symbols->s_int, "in"); }
t_inlet *floatin(void *owner, kro_int n) { return numbered_inlet(owner, n, _common_symbols->s_float, "ft"); }

t_outlet *outlet_new(void *owner, const char *type)
{
    return c_outlet_new(static_cast<t_object *>(owner), symbol_or_null(type));
}

t_outlet *bangout(void *owner) { return c_outlet_new(static_cast<t_object *>(owner), _common_symbols->s_bang); }
t_outlet *intout(void *owner) { return c_outlet_new(static_cast<t_object *>(owner), _common_symbols->s_int); }
t_outlet *floatout(void *owner) { return c_outlet_new(static_cast<t_object *>(owner), _common_symbols->s_float); }
t_outlet *listout(void *owner) { return c_outlet_new(static_cast<t_object *>(owner), _common_symbols->s_list); }

void outlet_atoms(t_outlet *x, int16_t ac, t_atom *av)
{
    if (ac <= 0 || !av)
        return;
    const t_atom &first = av[0];
    const bool number = first.a_type == A_LONG || first.a_type == A_FLOAT;
    if (ac == 1 && first.a_type == A_LONG)
        outlet_int(x, first.a_w.w_long);
    else if (ac == 1 && first.a_type == A_FLOAT)
        outlet_float(x, first.a_w.w_float);
    else if (number)
        outlet_list(x, _common_symbols->s_list, ac, av);
    else if (first.a_type == A_SYM && first.a_w.w_sym)
        outlet_anything(x, first.a_w.w_sym, static_cast<int16_t>(ac - 1), ac > 1 ? av + 1 : nullptr);
}

//==============================================================================
// Errors and stand-ins.

void exterror(const char *fmt, ...)
{
    post("\xE2\x80\xA2 external object error:");  // U+2022 BULLET
    char text[KRO_POST_MAXTEXT + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf_zero(text, sizeof text, fmt ? fmt : "", ap);
    va_end(ap);
    poststring(text);
}

void c_notyet(void) { exterror("function not yet implemented"); }

void *callback_new(void) { return nullptr; }
