// lifecycle.cpp - the life-cycle objects "loadbang", "closebang", "freebang",
// "active" and "opened" (the load-bang queue they serve is the kernel's,
// src/kernel/loadbang.cpp).
//
// Everything here runs on the main thread and takes no lock; the "opened"
// objects move their output to the main thread's low-priority queue.
#include <cstdio>
#include <cstring>

#include "files/loader.h"
#include "files/openedhooks.h"
#include "kernel/kroglobals.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/loadbang.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/creators.h"
#include "objects/keyhooks.h"
#include "objects/objectsupport.h"
#include "kernel/kutils_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/loadbang_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// Assistance texts (each begins with a space, as the help texts do).

void assist_text(char *text, const char *found) { std::snprintf(text, k_assist_size, "%s", found ? found : ""); }

t_outlet *first_outlet(t_object *x) { return reinterpret_cast<t_outlet *>(x->o_outlet); }

//==============================================================================
// loadbang, closebang, freebang, active: object header only.

t_messlist *s_loadbang_class = nullptr;  // class variables; main thread
t_messlist *closebang_class = nullptr;
t_messlist *freebang_class = nullptr;
t_messlist *s_active_class = nullptr;
int8_t s_noloadbangdisable = 0;  // option "noloadbangdisable"; main thread

void *lifecycle_bang(t_object *x) { return outlet_bang(first_outlet(x)); }

void *loadbang_loadbang(t_object *x)
{
    if (kro_upcall(kro_keyhooks.CmdKeyDown) && kro_upcall(kro_keyhooks.ShiftKeyDown) && !s_noloadbangdisable)
        return nullptr;  // Command and Shift held while loading: silent
    return lifecycle_bang(x);
}

void *loadbang_assist(t_object *x, void *box, kro_int kind, kro_int index, char *text)
{
    assist_text(text, index == 0 ? " Outputs bang When Patcher Window is Loaded" : "");
    return nullptr;
}

void *closebang_assist(t_object *x, void *box, kro_int kind, kro_int index, char *text)
{
    assist_text(text, index == 0 ? " Sends bang When Patcher Window Is Closed" : "");
    return nullptr;
}

void *freebang_assist(t_object *x, void *box, kro_int kind, kro_int index, char *text)
{
    assist_text(text, index == 0 ? " Sends bang When Patcher Is Freed" : "");
    return nullptr;
}

void *active_int(t_object *x, kro_int n) { return outlet_int(first_outlet(x), n != 0 ? 1 : 0); }

void *active_assist(t_object *x, void *box, kro_int kind, kro_int index, char *text)
{
    assist_text(text, index == 0 ? " 1 When Window Active, O When Window Inactive" : "");
    return nullptr;
}

void c_loadbang(void)
{
    c_new(gensym("loadbang"), nullptr, sizeof(t_object), 0, 0);
    addmess(as_method(loadbang_loadbang), "loadbang", 0);
    addbang(as_method(lifecycle_bang));
    addmess(as_method(lifecycle_bang), "dblclick", A_CANT, 0);
    addmess(as_method(loadbang_assist), "assist", A_CANT, 0);
}

void c_closebang(void)
{
    c_new(gensym("closebang"), nullptr, sizeof(t_object), 0, 1);
    addbang(as_method(lifecycle_bang));
    addmess(as_method(closebang_assist), "assist", A_CANT, 0);
}

void c_freebang(void)
{
    c_new(gensym("freebang"), nullptr, sizeof(t_object), 0, 1);
    addmess(as_method(lifecycle_bang), "freebang", A_CANT, 0);
    addmess(as_method(freebang_assist), "assist", A_CANT, 0);
}

void c_active(void)
{
    c_new(gensym("active"), nullptr, sizeof(t_object), 0, 1);
    addint(as_method(active_int));
    addmess(as_method(active_assist), "assist", A_CANT, 0);
}

// An object of the class with one outlet of the declared type.
void *make_with_outlet(t_messlist **location, void (*setup)(void), const char *type)
{
    auto *x = static_cast<t_object *>(box_obj_new(location, as_method(setup)));
    if (x)
        outlet_new(x, type);
    return x;
}

//==============================================================================
// opened: reports documents that were asked to open but did not become
// patchers.

struct t_opened {
    t_object o_ob;              // header
    t_qelem *o_qelem;           // outputs the last report on the main thread; owned
    t_symbol *o_pathname;       // last report: full path name (the empty symbol at first)
    t_symbol *o_filename;       // last report: file name
    t_symbol *o_type;           // last report: the type's four characters
    t_outlet *o_pathout;        // left outlet: pathname
    t_outlet *o_fileout;        // middle outlet: filename
    t_outlet *o_typeout;        // right outlet: type
    t_fourcc o_filter;          // accepted type; "----" accepts every type
    t_symbol *o_open;           // patcher to open with each report, or the empty symbol
    t_opened *o_next;           // next in the list of opened objects; not owned
};

t_messlist *opened_class = nullptr;  // class variable; main thread
t_opened *s_opened_head = nullptr;   // the newest opened object; main thread

constexpr t_fourcc k_anytype = KRO_FOURCC('-', '-', '-', '-');

void opened_send(t_opened *x)
{
    t_atom a;
    atom_setsym(&a, x->o_type);
    outlet_anything(x->o_typeout, _common_symbols->s_symbol, 1, &a);
    atom_setsym(&a, x->o_filename);
    outlet_anything(x->o_fileout, _common_symbols->s_symbol, 1, &a);
    atom_setsym(&a, x->o_pathname);
    outlet_anything(x->o_pathout, _common_symbols->s_symbol, 1, &a);
}

void *opened_bang(t_opened *x)
{
    opened_send(x);
    return nullptr;
}

void *opened_output(t_opened *x)
{
    kro_int old = lockout_set(1);
    opened_send(x);
    lockout_set(old);
    return nullptr;
}

void *opened_assist(t_opened *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const outlets[] = {" Pathname", " Filename", " Four-character Type Code"};
    if (kind == k_assist_inlet)
        assist_text(text, index == 0 ? " bang Reports Opened Filename and Type" : "");
    else
        assist_text(text, index >= 0 && index < 3 ? outlets[index] : "");
    return nullptr;
}

void opened_unlink(t_opened *x)
{
    for (t_opened **p = &s_opened_head; *p; p = &(*p)->o_next) {
        if (*p == x) {
            *p = x->o_next;
            return;
        }
    }
}

void *opened_free(t_opened *x)
{
    opened_unlink(x);
    if (x->o_qelem)
        qelem_free(x->o_qelem);
    return nullptr;
}

// The class; from now on the loader reports documents of other kinds here.
void c_opened(void)
{
    c_new(gensym("opened"), as_method(opened_free), sizeof(t_opened), 0, 0);
    addbang(as_method(opened_bang));
    addmess(as_method(opened_assist), "assist", A_CANT, 0);
    static const t_openedhooks hooks = {.opened_load = opened_load};
    kro_hooks_install(kro_openedhooks, &hooks);
}

// The type code of the first characters of a name, padded with spaces.
t_fourcc fourcc_of(const char *name)
{
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && name[i]; i++)
        c[i] = name[i];
    return KRO_FOURCC(c[0], c[1], c[2], c[3]);
}

// Opens the object's patcher for a report, when it names one.
void opened_openfile(t_opened *x)
{
    if (!x->o_open || x->o_open == ps_)
        return;
    char name[2048];
    std::snprintf(name, sizeof name, "%s", x->o_open->s_name);
    const t_fourcc types[] = {KRO_FOURCC('k', 'r', 'o', 'b'), KRO_FOURCC('T', 'E', 'X', 'T')};
    int16_t path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, types, 2) != 0) {
        object_error(&x->o_ob, "can't open %s", x->o_open->s_name);
        return;
    }
    if (void *p = fileload(name, path))
        loader_front(p, path, name);
}

void opened_report(t_opened *x, const char *name, int16_t path, t_fourcc type)
{
    char full[2048] = "";
    path_topathname(path, name, full);
    char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
    x->o_filename = gensym(name);
    x->o_pathname = gensym(full);
    x->o_type = gensym(code);
    opened_openfile(x);
    qelem_set(x->o_qelem);
}

}  // namespace

//==============================================================================
// The life-cycle objects.

void noloadbangdisable_set(kro_int flag) { s_noloadbangdisable = flag ? 1 : 0; }
kro_int noloadbangdisable_get(void) { return s_noloadbangdisable; }

void *loadbang_new(void) { return make_with_outlet(&s_loadbang_class, c_loadbang, "bang"); }
void *closebang_new(void) { return make_with_outlet(&closebang_class, c_closebang, "bang"); }
void *freebang_new(void) { return make_with_outlet(&freebang_class, c_freebang, "bang"); }
void *active_new(void) { return make_with_outlet(&s_active_class, c_active, "int"); }

t_messlist **closebang_getclass(void) { return &closebang_class; }
t_messlist **freebang_getclass(void) { return &freebang_class; }

void patcher_actobj(t_object *patcher, kro_int flag) {}

void *opened_new(t_symbol *type, t_symbol *file)
{
    auto *x = static_cast<t_opened *>(box_obj_new(&opened_class, as_method(c_opened)));
    if (!x)
        return nullptr;
    const char *filter = type && type->s_name ? type->s_name : "";
    x->o_filter = *filter ? fourcc_of(filter) : k_anytype;
    x->o_open = file ? file : ps_;
    x->o_typeout = outlet_new(x, nullptr);
    x->o_fileout = outlet_new(x, nullptr);
    x->o_pathout = outlet_new(x, nullptr);
    x->o_qelem = qelem_new(x, as_method(opened_output));
    x->o_pathname = x->o_filename = x->o_type = ps_;
    x->o_next = s_opened_head;
    s_opened_head = x;
    return x;
}

kro_int opened_load(const char *name, int16_t path, t_fourcc type)
{
    if (!name)
        return 0;
    kro_int taken = 0;
    for (t_opened *x = s_opened_head, *next = nullptr; x; x = next) {
        next = x->o_next;  // a report may open a patcher that makes opened objects
        if (x->o_filter != type && x->o_filter != k_anytype)
            continue;
        opened_report(x, name, path, type);
        taken = 1;
    }
    return taken;
}
