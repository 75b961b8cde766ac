// inspector_support_test.cpp - the inspector tests' classes and fixture (no tests:
// the name makes the build compile it into the room's program).
#include "inspector_support.h"

#include <cstring>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jundo.h"
#include "kro/localize.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "patcher/jundo_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/qelem_internal.h"
#include "obex/dictext_internal.h"
#include "patcher/localize_internal.h"

using kro_native::as_method;

namespace kro_test {


namespace {

// The t_jbox comes first, so a pointer to this struct also serves as a t_jbox or t_object pointer;
// the tests cast that way. Attributes reach the other fields by byte offset, so each field's type
// must match its registration: double for "float64", kro_int for "long", four doubles for "shade".
struct InspBox {
    t_jbox box;
    double gain;
    kro_int level;
    double shade[4];
    t_symbol *name;
    kro_int secret;
};

// This has an object header but no box part, because an object box holds it. Its gain and level
// lie at other offsets than in InspBox.
struct InspObj {
    t_object ob;
    double gain;
    kro_int level;
};

// Both box classes share this constructor: s carries the class name and selects which one to
// allocate. It returns null when allocation or box setup fails, and frees the half-made object in
// the second case.
void *box_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<InspBox *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, 0, ac, av) != 0) {
        object_free(x);
        return nullptr;
    }
    // A user-interface box is its own object. For an object box, jbox_get_object gives the
    // separate object inside, and that difference decides whether a table has object-level rows.
    x->box.object = reinterpret_cast<t_object *>(x);
    // The tests count on these values: undo and revert are expected to bring gain back to 0.5.
    // They are set before jbox_ready, so the box is complete by then.
    x->gain = 0.5;
    x->level = 3;
    x->name = gensym("");
    jbox_ready(&x->box);
    return x;
}

void box_free(InspBox *x) { jbox_free(&x->box); }

// The class name is fixed because this constructor serves one class. Its defaults, 0.25 and 7,
// differ from the 0.5 and 3 of the boxes.
void *obj_new(t_symbol *, kro_int, t_atom *)
{
    auto *x = static_cast<InspObj *>(object_alloc(class_findbyname(gensym("box"), gensym("insp_obj"))));
    if (x) {
        x->gain = 0.25;
        x->level = 7;
    }
    return x;
}

// A null argument leaves that piece of metadata off the attribute altogether: "shade" gets no
// label and "name" gets no order. Values are passed as text and parsed to the given type, so the
// order "1" becomes a long.
void describe(t_class *c, const char *name, const char *label, const char *category, const char *order)
{
    if (label)
        class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, label);
    if (category)
        class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, category);
    if (order)
        class_attr_addattr_parse(c, name, "order", gensym("long"), 0, order);
}

// gain and level are byte offsets into the caller's struct, not values, so one function can serve
// both InspBox and InspObj. Without withlevel the class has no "level", which is how insp_other
// comes to lack it.
void add_common(t_class *c, size_t gain, size_t level, bool withlevel)
{
    class_addattr(c, attr_offset_new("gain", gensym("float64"), 0, nullptr, nullptr, kro_int(gain)));
    describe(c, "gain", "Gain", "Behavior", "1");
    // The italic test relies on this mark: "gain" and "level" are saved, "shade" is not.
    class_attr_addattr_parse(c, "gain", "save", gensym("long"), 0, "1");
    if (withlevel) {
        class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, kro_int(level)));
        describe(c, "level", "Level", "Behavior", "2");
        class_attr_addattr_parse(c, "level", "save", gensym("long"), 0, "1");
    }
}

// With full set, the class also gets "level", "shade" and "secret". The struct is the same size
// either way; insp_other simply has fields that no attribute reaches.
void make_box_class(const char *cls, bool full)
{
    t_class *c = class_new(cls, as_method(box_new), as_method(box_free), sizeof(InspBox), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR | JBOX_CLASS_COLOR);
    add_common(c, offsetof(InspBox, gain), offsetof(InspBox, level), full);
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, kro_int(offsetof(InspBox, name))));
    describe(c, "name", "Name", "Behavior", nullptr);
    class_attr_addattr_parse(c, "name", "unique", gensym("long"), 0, "1");
    if (full) {
        class_addattr(c, attr_offset_array_new("shade", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               kro_int(offsetof(InspBox, shade))));
        describe(c, "shade", nullptr, "Appearance", nullptr);
        class_attr_addattr_parse(c, "shade", "style", gensym("symbol"), 0, "rgba");
        class_addattr(c, attr_offset_new("secret", gensym("long"), 0, nullptr, nullptr,
                                         kro_int(offsetof(InspBox, secret))));
        class_attr_addattr_parse(c, "secret", "invisible", gensym("long"), 0, "1");
    }
    // Registration comes last, when the attributes are in place. The "box" namespace must match
    // the one that box_new searches.
    class_register(gensym("box"), c);
}

}  // namespace

void inspector_test_classes()
{
    // Classes stay registered from one test to the next, so only the first call builds them.
    // Looking for insp_box is enough because all three are made in the same call.
    if (class_findbyname(gensym("box"), gensym("insp_box")))
        return;
    make_box_class("insp_box", true);
    make_box_class("insp_other", false);
    // No free function is given: InspObj holds only numbers beyond its header.
    t_class *c = class_new("insp_obj", as_method(obj_new), nullptr, sizeof(InspObj), nullptr, A_GIMME, 0);
    add_common(c, offsetof(InspObj, gain), offsetof(InspObj, level), true);
    class_register(gensym("box"), c);
}

void InspectorTest::SetUp()
{
    kro_test_patcher_api_init();
    jinspector_initclass();
    inspector_test_classes();
    jinspector_forgettabs();  // each test starts without tab memory
    // The interface texts are loaded once per process. The flag is set even when the file is not
    // found, so later tests do not try again.
    static bool s_texts = false;
    if (!s_texts) {
        int16_t folder = 0;
        char name[KRO_PATH_MAX] = "";
        if (path_frompathname(kro_fixture_path("../../interfaces").c_str(), &folder, name) == 0)
            localize_interface_fromfile("kroelements.json", folder);
        s_texts = true;
    }
    t_dictionary *d = dictionary_fromtext("@defrect 0. 0. 400. 300.");
    t_atom a;
    atom_setobj(&a, d);
    patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // The dictionary has to last only until the patcher has been made from it.
    object_free(d);
    owner = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
    console_texts();
}

void InspectorTest::TearDown()
{
    // The window goes before the patcher because its table refers to boxes that the patcher owns.
    // The owner, used to make both window and table, goes last.
    if (window)
        object_free(window);
    if (patcher)
        object_free(patcher);
    if (owner)
        object_free(owner);
    // Redraws and other queued work of the tables run now, not in later tests.
    for (int i = 0; i < 50; i++)
        sched_dequeue();
}

// Boxes are 60 by 22. For "newobj" a text must be given, as it is formatted into the description
// and names the object to make inside; other classes ignore it.
t_object *InspectorTest::box(const char *cls, double x, double y, const char *text)
{
    if (!strcmp(cls, "newobj"))
        return newobject_sprintf(patcher, "@kroclass newobj @text \"%s\" @patching_rect %g %g 60. 22.", text, x, y);
    return newobject_sprintf(patcher, "@kroclass %s @patching_rect %g %g 60. 22.", cls, x, y);
}

t_jinspector *InspectorTest::table(std::vector<t_object *> objs, bool boxtarget)
{
    // A fixture has one table at a time. A second call frees the window of the first, so table and
    // row pointers from an earlier call are no longer valid.
    if (window)
        object_free(window);
    const double rect[4] = {100, 100, 500, 400};
    window = inspector_makepatcher(owner, rect, gensym("inspectorwindow"));
    std::vector<t_atom> av(objs.size());
    for (size_t i = 0; i < objs.size(); i++)
        atom_setobj(&av[i], objs[i]);
    const double rgba[4] = {.94, .94, .94, 1};
    return reinterpret_cast<t_jinspector *>(
        inspector_makeinspector(owner, window, kro_int(av.size()), av.data(), rgba, 22, boxtarget, 1));
}

std::vector<std::string> InspectorTest::rows(t_jinspector *t)
{
    std::vector<std::string> out;
    // Walks positions, not attributes, so the result shows the current sorting and filtering, for
    // example "o:gain" before "b:name".
    for (kro_int i = 0; i < jdataview_getnumrows(t->dv); i++) {
        auto *r = static_cast<t_attreditor *>(jdataview_id2row(t->dv, i));
        out.push_back(std::string(r->objectlevel ? "o:" : "b:") + r->name->s_name);
    }
    return out;
}

std::string InspectorTest::text(t_jinspector *t, const char *col, t_attreditor *row)
{
    // The buffer starts empty, so a cell that writes nothing reads as an empty text.
    char buf[512] = "";
    object_method(t, gensym("getcelltext"), gensym(col), row, buf, kro_int(sizeof buf));
    return buf;
}

// Null when the patcher has no controller; topname and topsize check for that.
static t_jundo *undo_of(t_object *patcher)
{
    auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher));
    return c ? c->undo : nullptr;
}

std::string InspectorTest::topname()
{
    const char *n = undo_of(patcher) ? jundo_topname(undo_of(patcher), 0) : nullptr;
    return n ? n : "<none>";
}

// The group can be counted only once it is popped, so it is pushed back afterwards; otherwise a
// later undo in the test would miss this step. Returns -1 when there is no step.
kro_int InspectorTest::topsize()
{
    t_jundo_commandgroup *g = nullptr;
    if (!undo_of(patcher) || jundo_popcommand(undo_of(patcher), 0, &g) != 0 || !g)
        return -1;
    kro_int n = jundo_commandgroup_numcommands(g);
    jundo_pushcommand(undo_of(patcher), 0, g);
    return n;
}

// The tests use this answer only as a yes or no.
kro_int InspectorTest::undosteps() { return jundo_canundo(undo_of(patcher)); }

}  // namespace kro_test
