// parameter_support_test.cpp - the shared fixture of the parameter tests
// (parameter_support.h).
#include "parameter_support.h"

#include <cstddef>
#include <cstring>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "kernel/qelem_internal.h"
#include "obex/dictext_internal.h"

using kro_native::as_method;

namespace kro_test {

// Gives the parameter tests their patchers, boxes and listeners, and reads and writes values by
// way of the attribute calls. SetUp registers the two test classes once and makes a top patcher;
// boxes go into it, and a listener appends each notification to the global list of heard lines.
// Enabling an object adds its value attribute at once but leaves its registration queued, so a
// test calls run before it looks at orders or the hub. TearDown takes listeners off before it
// frees the patchers.
std::vector<std::string> g_param_heard;

namespace {

// "param_probe": a parameter class whose "anything" is the one of parameter
// mode (no wrapper), with a stored value.
struct t_probe {
    t_object ob;
    double value;
    void *obex;
};
t_class *s_probe = nullptr;

void *probe_new(t_symbol *, kro_int, t_atom *)
{
    // object_alloc can fail, so the parameter is set up only on a real object; a null result is
    // handed on to the caller.
    auto *x = static_cast<t_probe *>(object_alloc(s_probe));
    if (x)
        object_parameter_init(&x->ob);
    return x;
}

kro_int probe_getvalueof(t_probe *x, kro_int *ac, t_atom **av)
{
    // atom_alloc supplies the atoms when the caller passes none; value() does so and frees them
    // itself.
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != 0)
        return -1;
    atom_setfloat(*av, x->value);
    return 0;
}

kro_int probe_setvalueof(t_probe *x, kro_int ac, t_atom *av)
{
    // A message without atoms keeps the stored value and still counts as success.
    if (ac > 0 && av)
        x->value = atom_getfloat(av);
    return 0;
}

void probe_dblclick(t_probe *x) { param_hub_summon(&x->ob); }

// "param_listener": writes down what it hears.
t_class *s_listener = nullptr;

kro_int listener_notify(t_object *, t_symbol *, t_symbol *msg, void *, void *data)
{
    // Only "param_modify" carries data that may be read as t_param_modify; other messages are
    // written down by name alone, for example "param_add".
    std::string line = msg->s_name;
    if (msg == gensym("param_modify") && data)
        line += std::string(" ") + static_cast<t_param_modify *>(data)->name->s_name;
    g_param_heard.push_back(line);
    return 0;
}

void make_classes()
{
    // Runs from every SetUp, but the registered classes outlive the fixture, so later calls return
    // here.
    if (s_probe)
        return;
    s_probe = class_new("param_probe", as_method(probe_new), nullptr, sizeof(t_probe), nullptr, A_GIMME, 0);
    // Tells the class where the extension table pointer sits. Without an offset
    // object_parameter_init refuses the object, as ObjectsWithoutAnExtensionTableGetNoParameter
    // shows.
    class_obexoffset_set(s_probe, kro_int(offsetof(t_probe, obex)));
    class_addmethod(s_probe, as_method(probe_getvalueof), "getvalueof", A_CANT, 0);
    class_addmethod(s_probe, as_method(probe_setvalueof), "setvalueof", A_CANT, 0);
    class_addmethod(s_probe, as_method(probe_dblclick), "dblclick", A_CANT, 0);
    class_parameter_init(s_probe);
    class_register(gensym("box"), s_probe);
    s_listener = class_new("param_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(s_listener, as_method(listener_notify), "notify", A_CANT, 0);
    class_register(gensym("nobox"), s_listener);
}

}  // namespace

void ParameterTest::SetUp()
{
    kro_test_patcher_api_init();
    parameter_init();
    make_classes();
    // The patcher comes before the two clearing calls below, so that nothing heard or printed
    // while it is made counts in a test. Reading console_texts also empties it.
    top = patcher();
    g_param_heard.clear();
    console_texts();
}

void ParameterTest::TearDown()
{
    // Listeners go first, while the objects they are attached to still exist; a hub belongs to its
    // top patcher.
    for (auto &[l, o] : listeners) {
        object_detach_byptr(l, o);
        object_free(l);
    }
    // Newest patcher first. A test that frees a patcher itself must also take it off this list, or
    // it would be freed twice.
    for (auto it = patchers.rbegin(); it != patchers.rend(); ++it)
        object_free(*it);
    // Drains what the freeing queued, so it does not run in the middle of the next test.
    run();
}

t_object *ParameterTest::patcher()
{
    t_dictionary *d = dictionary_fromtext("@defrect 0. 0. 400. 300.");
    t_atom a;
    atom_setobj(&a, d);
    auto *p = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    patchers.push_back(p);
    return p;
}

t_object *ParameterTest::make(const char *cls, t_object *p, const char *varname)
{
    // Boxes step down by 30 and are 22 high, so neighbours do not overlap. The counter is kept
    // between tests and wraps: 570 is followed by 0.
    static int y = 0;
    y = (y + 30) % 600;
    t_object *b = varname ? newobject_sprintf(p ? p : top,
                                              "@kroclass newobj @text %s @varname %s @patching_rect 10. %d. 80. 22.",
                                              cls, varname, y)
                          : newobject_sprintf(p ? p : top, "@kroclass newobj @text %s @patching_rect 10. %d. 80. 22.",
                                              cls, y);
    return b ? jbox_get_object(b) : nullptr;  // the object in the box
}

t_object *ParameterTest::subpatcher(t_object *p)
{
    t_object *b = newobject_sprintf(p, "@kroclass newobj @text \"p sub\" @patching_rect 200. 10. 60. 22.");
    return b ? jbox_get_object(b) : nullptr;
}

t_object *ParameterTest::box(t_object *obj)
{
    t_object *b = nullptr;
    object_obex_lookup(obj, gensym("#B"), &b);
    return b;
}

void ParameterTest::enable(t_object *obj, bool on) { object_attr_setlong(obj, gensym("parameter_enable"), on ? 1 : 0); }

// Work that runs may queue more work, so one pass is not enough; the fixed count ends even if
// something keeps queueing itself.
void ParameterTest::run()
{
    for (int i = 0; i < 20; i++)
        sched_dequeue();
}

t_object *ParameterTest::listen(t_object *o)
{
    auto *l = static_cast<t_object *>(object_alloc(s_listener));
    object_attach_byptr_register(l, o, gensym("nobox"));
    listeners.push_back({l, o});
    return l;
}

void ParameterTest::setsub(t_object *obj, const char *name, double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    object_attr_attr_setvalueof(obj, gensym("valueof"), gensym(name), 1, &a);
}

void ParameterTest::setsub(t_object *obj, const char *name, const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    object_attr_attr_setvalueof(obj, gensym("valueof"), gensym(name), 1, &a);
}

// Null atoms ask the getter to allocate, so they are freed here. The result is -999 when nothing
// came back, which keeps a missing attribute apart from a value of 0.
double ParameterTest::getsub(t_object *obj, const char *name)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_attr_getvalueof(obj, gensym("valueof"), gensym(name), &ac, &av);
    double v = ac > 0 && av ? atom_getfloat(av) : -999;
    if (av)
        sysmem_freeptr(av);
    return v;
}

// Asks the object's own method, not the record, so a test can tell whether a value was really
// pushed into the owner.
double ParameterTest::value(t_object *obj)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_getvalueof(obj, &ac, &av);
    double v = ac > 0 && av ? atom_getfloat(av) : -999;
    if (av)
        sysmem_freeptr(av);
    return v;
}

// Goes through the "valueof" attribute, which exists only in parameter mode, so the type and range
// limits apply. The copy is there because the call takes atoms that are not const.
void ParameterTest::setvalueof(t_object *obj, const t_atom &a)
{
    t_atom copy = a;
    object_attr_setvalueof(obj, gensym("valueof"), 1, &copy);
}

}  // namespace kro_test
