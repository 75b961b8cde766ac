// preset_test.cpp - the preset box: slot rules, what a store takes and how
// slots are saved and resolved, legacy slot data, the grid and the mouse,
// preset files, and receivers freed between store and recall.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/document_fixture.h"
#include "kro/atomarray.h"
#include "kro/dictionary.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/preset.h"
#include "objects/creators.h"
#include "patcher/jpreset.h"
#include "support/console.h"
#include "support/tempdir.h"

namespace kro_test {
namespace {

// A box whose "preset" method writes "int <value>" for itself.
struct ValueBox {
    // Has to stay the first member: a ValueBox pointer is cast to t_object and back from what
    // box_by_id gives.
    t_jbox box;    // box header
    kro_int value; // what it stores and what "int" sets
};

void *valuebox_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<ValueBox *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    // Two failures end here: a failed allocation leaves nothing to free, while a failed jbox_new
    // frees the allocated object first. Both give nullptr.
    if (!x || jbox_new(&x->box, JBOX_NEW_DRAWFIRSTIN, ac, av) != 0)
        return x ? (object_free(x), nullptr) : nullptr;
    x->box.object = reinterpret_cast<t_object *>(x);
    jbox_ready(&x->box);
    return x;
}
void valuebox_free(ValueBox *x) { jbox_free(&x->box); }
// With value 11 this puts the record 5, object, "presettestbox", "int", 11 in the slot; a recall
// sends that "int" back to valuebox_int.
void valuebox_preset(ValueBox *x) { preset_int(reinterpret_cast<t_object *>(x), x->value); }
void valuebox_int(ValueBox *x, kro_int n) { x->value = n; }

void valuebox_class()
{
    // SetUp runs this before each test, but the class is registered once per process, so later
    // calls return here.
    if (class_findbyname(_common_symbols->s_box, gensym("presettestbox")))
        return;
    using kro_native::as_method;
    t_class *c = class_new("presettestbox", as_method(valuebox_new), as_method(valuebox_free), sizeof(ValueBox),
                           nullptr, A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(valuebox_preset), "preset", A_CANT, 0);
    class_addmethod(c, as_method(valuebox_int), "int", A_LONG, 0);
    class_register(_common_symbols->s_box, c);
}

// An atom as plain text: numbers, symbol names, "<obj>" or "<null>".
std::string text_of(const t_atom &a)
{
    char buf[64];
    switch (a.a_type) {
    case A_LONG: return std::to_string(a.a_w.w_long);
    case A_FLOAT: std::snprintf(buf, sizeof buf, "%g", double(a.a_w.w_float)); return buf;
    case A_SYM: return a.a_w.w_sym->s_name;
    // A null object gets a text of its own so that a test can tell the record of a freed box from
    // that of a living one.
    case A_OBJ: return a.a_w.w_obj ? "<obj>" : "<null>";
    default: return "?";
    }
}
std::vector<std::string> texts_of(kro_int ac, const t_atom *av)
{
    std::vector<std::string> out;
    for (kro_int i = 0; i < ac; i++)
        out.push_back(text_of(av[i]));
    return out;
}
// The atoms under key in d as plain text.
std::vector<std::string> entry_texts(t_dictionary *d, const char *key)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // A missing key gives an empty list, so the caller's comparison fails with a readable message.
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0)
        return {};
    return texts_of(ac, av);
}

// Both arguments are the insides of JSON arrays: callers put the commas between elements
// themselves, and an empty string gives an empty array.
std::string doc(const std::string &boxes, const std::string &lines)
{
    return "{\"patcher\":{\"fileversion\":1,\"boxes\":[" + boxes + "],\"lines\":[" + lines + "]}}";
}
std::string newobj(const char *id, const char *text, int x)
{
    return std::string("{\"box\":{\"id\":\"") + id + "\",\"kroclass\":\"newobj\",\"text\":\"" + text +
           "\",\"patching_rect\":[" + std::to_string(x) + ",200,60,22]}}";
}
// extra goes in straight after the patching_rect, so it must begin with a comma when it is not
// empty. The 100 by 40 size set here is the one the grid and mouse tests count on.
std::string preset(const char *id, const std::string &extra = "")
{
    return std::string("{\"box\":{\"id\":\"") + id +
           "\",\"kroclass\":\"preset\",\"patching_rect\":[20,20,100,40]" + extra + "}}";
}
std::string cord(const char *from, int outlet, const char *to, int inlet)
{
    return std::string("{\"patchline\":{\"source\":[\"") + from + "\"," + std::to_string(outlet) +
           "],\"destination\":[\"" + to + "\"," + std::to_string(inlet) + "]}}";
}

class PresetTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The class must be known before a test loads a document that names "presettestbox".
        valuebox_class();
        // Taking the console texts also empties them, so lines printed during set-up do not turn
        // up in a test's own check.
        console_texts();
    }
    // The cast is unchecked: id has to name a preset box.
    t_jpreset *presetbox(const char *id = "obj-5") { return reinterpret_cast<t_jpreset *>(box_by_id(id)); }
    void send(t_object *o, const char *sel, std::vector<t_atom> args = {})
    {
        t_atom rv;
        object_method_typed(o, gensym(sel), kro_int(args.size()), args.data(), &rv);
    }
    void send(t_jpreset *x, const char *sel, std::vector<t_atom> args = {}) { send(&x->box.b_ob, sel, args); }
    // The atoms of slot n described.
    std::vector<std::string> slot_atoms(t_jpreset *x, kro_int n)
    {
        // Slots are numbered from 1. A missing slot and unreadable data both give an empty list,
        // which no expected record matches.
        t_preobj *p = jpreset_slot(x, n);
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (!p || atomarray_getatoms(p->data, &ac, &av) != 0)
            return {};
        return texts_of(ac, av);
    }
    // The lines printed (the print object's name dropped).
    std::vector<std::string> printed()
    {
        std::vector<std::string> out;
        for (const std::string &t : console_texts())
            out.push_back(t.rfind("print: ", 0) == 0 ? t.substr(7) : t);
        return out;
    }
};

TEST_F(PresetTest, SlotRulesFollowTheNumbersGiven)
{
    load(doc(preset("obj-5"), ""));
    t_jpreset *x = presetbox();
    ASSERT_NE(x, nullptr);
    struct Case {
        const char *message;
        t_atom arg;
        kro_int slots, current;
    };
    // The rows run in order on one preset, each starting from the state the row before left. For
    // example, "float 2.9" can make slot 2 current only because "store 3" had already grown the
    // list to three slots.
    const Case cases[] = {
        {"store", lng(0), 1, 1},      // store 0 without a current slot: slot 1, now current
        {"store", lng(2049), 1, 1},   // beyond the last slot number: nothing
        {"store", lng(-1), 1, 1},     // negative: nothing
        {"store", lng(3), 3, 1},      // grows the list; current unchanged
        {"clear", lng(-2), 3, 1},     // below -1: nothing
        {"float", flt(2.9), 3, 2},    // recalls slot 2 (never stored): nothing sent, now current
        {"int", lng(9), 3, 2},        // beyond the list: current kept
        {"clear", lng(-1), 3, 0},     // clears all, no current slot
    };
    for (const Case &c : cases) {
        send(x, c.message, {c.arg});
        SCOPED_TRACE(std::string(c.message) + " " + text_of(c.arg));
        EXPECT_EQ(linklist_getsize(x->slots), c.slots);
        EXPECT_EQ(x->current, c.current);
    }
    // Clearing all keeps the three slots in the list and only takes away their stored state.
    for (kro_int n = 1; n <= 3; n++)
        EXPECT_FALSE(jpreset_slot(x, n)->stored);
}

TEST_F(PresetTest, IncludeOutletStoresOnlyWhatItReachesAndSavesBoxIds)
{
    // Outlet 0 is wired to the pack alone. The presettestbox has no cord, so a record for it in
    // the slot would mean that the store went beyond what the outlet reaches.
    load(doc(newobj("obj-4", "pack 0 0", 200) + "," + preset("obj-5") + "," +
                 "{\"box\":{\"id\":\"obj-6\",\"kroclass\":\"presettestbox\",\"patching_rect\":[300,20,20,20]}}",
             cord("obj-5", 0, "obj-4", 0)));
    t_jpreset *x = presetbox();
    // Gives the pack contents other than its initial 0 0, so that the record shows its present
    // state.
    send(jbox_get_object(box_by_id("obj-4")), "list", {lng(5), lng(7)});
    send(x, "store", {lng(1)});
    // A record begins with its own length, that number included: 6 stands for the length, the
    // object, its class name, the message name and the two values.
    EXPECT_EQ(slot_atoms(x, 1), (std::vector<std::string>{"6", "<obj>", "pack", "list", "5", "7"}));
    t_dictionary *d = dictionary_new();
    jpreset_jsave(x, d);
    t_object *array = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("preset_data"), &array), 0);
    kro_int ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &ac, &av);
    ASSERT_EQ(ac, 1);
    auto *entry = reinterpret_cast<t_dictionary *>(av[0].a_w.w_obj);
    EXPECT_EQ(entry_texts(entry, "number"), (std::vector<std::string>{"1"}));
    // The saved record differs from the one in memory in one place: the object pointer has become
    // the id of its box, which still has a meaning when the document is loaded again.
    EXPECT_EQ(entry_texts(entry, "data"), (std::vector<std::string>{"6", "obj-4", "pack", "list", "5", "7"}));
    object_free(d);
}

TEST_F(PresetTest, SavedSlotsResolveToTheObjectInsideTheObjectBox)
{
    load(doc(newobj("obj-4", "pack 0 0", 200) + "," + newobj("obj-6", "print", 200) + "," +
                 preset("obj-5", ",\"preset_data\":[{\"number\":3,\"data\":[6,\"obj-4\",\"pack\",\"list\",5,7]}]"),
             cord("obj-4", 0, "obj-6", 0)));
    t_jpreset *x = presetbox();
    // After loading, the slot still names its target by box id; it has to be turned into an object
    // before a message can be sent.
    EXPECT_TRUE(x->needsresolve);
    send(x, "int", {lng(3)});
    // The list reaches the pack inside the object box, whose output goes down the cord to the
    // print object. Had the box itself been the target, "5 7" would not be printed.
    EXPECT_EQ(printed(), (std::vector<std::string>{"5 7"}));
    EXPECT_EQ(x->current, 3);
}

TEST_F(PresetTest, WholePatcherStoreSkipsObjectBoxesAndExcludedBoxes)
{
    auto valuebox = [](const char *id, int x) {
        return std::string("{\"box\":{\"id\":\"") + id + "\",\"kroclass\":\"presettestbox\",\"patching_rect\":[" +
               std::to_string(x) + ",100,20,20]}}";
    };
    // Nothing hangs on outlet 0, so the store takes in the whole patcher. Outlet 2 marks obj-7 as
    // excluded and the pack is an object box, which leaves obj-6 as the one box recorded.
    load(doc(newobj("obj-4", "pack 0 0", 200) + "," + preset("obj-5") + "," + valuebox("obj-6", 300) + "," +
                 valuebox("obj-7", 340),
             cord("obj-5", 2, "obj-7", 0)));
    t_jpreset *x = presetbox();
    reinterpret_cast<ValueBox *>(box_by_id("obj-6"))->value = 11;
    reinterpret_cast<ValueBox *>(box_by_id("obj-7"))->value = 22;
    send(x, "store", {lng(1)});
    EXPECT_EQ(slot_atoms(x, 1), (std::vector<std::string>{"5", "<obj>", "presettestbox", "int", "11"}));
    // A recall reaches the box again; a freed one is left alone.
    reinterpret_cast<ValueBox *>(box_by_id("obj-6"))->value = 0;
    send(x, "int", {lng(1)});
    EXPECT_EQ(reinterpret_cast<ValueBox *>(box_by_id("obj-6"))->value, 11);
    object_free(box_by_id("obj-6"));
    send(x, "int", {lng(1)});
    // The record keeps its length, class name and message after the box is gone; only the object
    // becomes null, so a recall can step over it.
    EXPECT_EQ(slot_atoms(x, 1), (std::vector<std::string>{"5", "<null>", "presettestbox", "int", "11"}));
}

TEST_F(PresetTest, AnIntSentBackDuringARecallDoesNothing)
{
    // The pack's output is wired back into the preset. Recalling slot 2 therefore sends the preset
    // a message beginning with 1 while the recall is still running; acting on it would take
    // current away from 2.
    load(doc(newobj("obj-4", "pack 0 0", 200) + "," +
                 preset("obj-5", ",\"preset_data\":[{\"number\":2,\"data\":[6,\"obj-4\",\"pack\",\"list\",1,2]}]"),
             cord("obj-4", 0, "obj-5", 0)));
    t_jpreset *x = presetbox();
    send(x, "int", {lng(2)});
    EXPECT_EQ(x->current, 2);
    // The mark has to be down again once the recall returns, not just ignored by this one.
    EXPECT_FALSE(x->executing);
}

TEST_F(PresetTest, DamagedSlotDataStopsTheSlotAndBadNumbersAreIgnored)
{
    load(doc(newobj("obj-4", "pack 0 0", 200) + "," + newobj("obj-6", "print", 200) + "," +
                 preset("obj-5", ",\"preset_data\":[{\"number\":0,\"data\":[6,\"obj-4\",\"pack\",\"list\",1,1]},"
                                 "{\"number\":1,\"data\":[6,\"obj-4\",\"pack\",\"list\",5,7,2,\"obj-4\",\"pack\"]},"
                                 "{\"number\":2,\"data\":[40,\"obj-4\",\"pack\",\"list\",5,7]},"
                                 "{\"number\":2049,\"data\":[6,\"obj-4\",\"pack\",\"list\",1,1]}]"),
             cord("obj-4", 0, "obj-6", 0)));
    t_jpreset *x = presetbox();
    // Numbers 0 and 2049 lie outside the slot range and make no slot, which leaves slots 1 and 2.
    EXPECT_EQ(linklist_getsize(x->slots), 2);
    send(x, "int", {lng(1)});  // the first record, then a record shorter than 4
    send(x, "int", {lng(2)});  // a record running past the end
    // The good record ahead of the damaged one in slot 1 is still sent. Slot 2 claims 40 atoms but
    // holds 6, so nothing of it goes out.
    EXPECT_EQ(printed(), (std::vector<std::string>{"5 7"}));
}

TEST_F(PresetTest, LegacyAppendReplacesTheInitialZeroThenAdds)
{
    // The old-style data is appended before the document is loaded; the preset box made by the
    // load then takes it over.
    t_object *v = static_cast<t_object *>(vpreset_new(0));
    ASSERT_NE(v, nullptr);
    send(v, "append", {lng(1), lng(0), lng(0), sym("a"), sym("b"), sym("c"), sym("int"), lng(4), sym(";")});
    send(v, "append", {lng(1), lng(0), lng(1), sym("a"), sym("b"), sym("c"), sym("int"), lng(5), sym(";")});
    load(doc(preset("obj-5"), ""));
    t_jpreset *x = presetbox();
    EXPECT_TRUE(x->needsconversion);
    // Each append adds seven atoms, from its third argument to the ";", so the records start at
    // places 0 and 7 with their third arguments, 0 and 1. A leftover initial zero would make it
    // 15.
    EXPECT_EQ(slot_atoms(x, 1).size(), 14u);
    EXPECT_EQ(slot_atoms(x, 1)[0], "0");
    EXPECT_EQ(slot_atoms(x, 1)[7], "1");
}

TEST_F(PresetTest, GridMapsPointsToSlotsAndPaintsTheirStates)
{
    load(doc(preset("obj-5"), ""));
    t_jpreset *x = presetbox();
    struct Case {
        double px, py;
        kro_int slot;
    };
    // At 100 by 40 the grid has three rows of eight. With a margin of 3 and a pitch of 12, the
    // point 50, 20 falls in column 3 and row 1, counted from 0: 8 + 3 + 1 = 12. Points outside go
    // to the nearest end, 1 or 24.
    for (const Case &c : {Case{50, 20, 12}, Case{-5, -5, 1}, Case{500, 500, 24}, Case{4, 16, 9}})
        EXPECT_EQ(jpreset_pt2index(x, 100, 40, c.px, c.py), c.slot) << c.px << " " << c.py;
    send(x, "store", {lng(2)});
    // Storing slot 2 does not make it current; the recall does. Slot 1 exists by then but was
    // never stored, so the picture holds both an empty and an active bubble.
    send(x, "int", {lng(2)});
    make_view(300, 200);
    canvas()->setBounds(0, 0, 300, 200);
    juce::Image image = snapshot(*canvas());
    // Bubble centres: slot 1 at (3 + 4.5, 3 + 4.5), slot 2 one pitch (12) to the right.
    const juce::Point<int> origin = canvas()->canvasToComponentPosition(canvas(), 20, 20);
    const juce::Colour empty = image.getPixelAt(origin.x + 7, origin.y + 7);
    const juce::Colour active = image.getPixelAt(origin.x + 19, origin.y + 7);
    EXPECT_NEAR(empty.getFloatRed(), 0.83, 0.03);
    EXPECT_NEAR(empty.getFloatBlue(), 0.83, 0.03);
    EXPECT_GT(active.getFloatBlue(), active.getFloatRed() + 0.1);
}

TEST_F(PresetTest, MouseRecallsStoresAndClears)
{
    // Outlets 3 and 1 lead to the same print object, so a single "12" after each click shows that
    // a store or a recall reports its slot once.
    load(doc(preset("obj-5") + "," + newobj("obj-6", "print", 200), cord("obj-5", 3, "obj-6", 0) + "," +
                                                                        cord("obj-5", 1, "obj-6", 0)));
    t_jpreset *x = presetbox();
    const t_pt slot12{50, 20};
    jpreset_mousedown(x, nullptr, slot12, 0);  // empty: nothing
    jpreset_mouseup(x, nullptr, slot12, 0);
    EXPECT_TRUE(printed().empty());
    jpreset_mousedown(x, nullptr, slot12, 2);  // shift: clicked, stored on release
    // The press alone must leave the slot unstored; the state changes on release.
    EXPECT_EQ(jpreset_getstate(x, 12), 0);
    jpreset_mouseup(x, nullptr, slot12, 2);
    EXPECT_EQ(printed(), (std::vector<std::string>{"12"}));
    EXPECT_TRUE(jpreset_slot(x, 12)->stored);
    jpreset_mousedown(x, nullptr, slot12, 0);  // plain click on a stored slot: recalled
    jpreset_mouseup(x, nullptr, slot12, 0);
    EXPECT_EQ(printed(), (std::vector<std::string>{"12"}));
    EXPECT_EQ(x->current, 12);
    // This clears on the press, with no release needed. Slot 12 was the current one, so current
    // falls back to 0.
    jpreset_mousedown(x, nullptr, slot12, 2 | 8);  // shift-option: cleared
    EXPECT_FALSE(jpreset_slot(x, 12)->stored);
    EXPECT_EQ(x->current, 0);
}

TEST_F(PresetTest, FilesWriteOneSlotAndReadReplacesOnlyTheSlotsNamed)
{
    TempDir dir;
    const std::string file = dir.file("three.kropresets");
    load(doc(preset("obj-5") + "," +
                 "{\"box\":{\"id\":\"obj-6\",\"kroclass\":\"presettestbox\",\"patching_rect\":[300,20,20,20]}}",
             ""));
    t_jpreset *x = presetbox();
    auto *v = reinterpret_cast<ValueBox *>(box_by_id("obj-6"));
    v->value = 3;
    // Slot 3 is stored first, which also creates slots 1 and 2. Each stored value equals its slot
    // number, so a mix-up of slots would show in the recalls below.
    send(x, "store", {lng(3)});
    v->value = 1;
    send(x, "store", {lng(1)});
    send(x, "write", {lng(3), sym(file.c_str())});
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"number\" : 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"number\" : 1"), std::string::npos) << text;
    t_dictionary *d = dictionary_new();
    jpreset_jsave(x, d);  // a save afterwards has every slot
    t_object *array = nullptr;
    dictionary_getatomarray(d, gensym("preset_data"), &array);
    // Slot 2 is in the list but was never stored, so the save holds two entries for three slots.
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(array)), 2);
    object_free(d);
    v->value = 9;
    // Overwrites slot 3 in memory, so the 3 recalled later can only have come from the file.
    send(x, "store", {lng(3)});
    send(x, "read", {sym(file.c_str())});
    // Unlike slots loaded with a document, those read from a file are resolved to objects by the
    // time the message returns.
    EXPECT_FALSE(x->needsresolve);
    v->value = 0;
    send(x, "int", {lng(3)});
    EXPECT_EQ(v->value, 3);
    // Slot 1 is not in the file, so its value from before the read must survive.
    send(x, "int", {lng(1)});
    EXPECT_EQ(v->value, 1);

    std::ofstream(dir.file("old.txt")) << "old";
    send(x, "read", {sym(dir.file("nosuch.kropresets").c_str())});
    send(x, "read", {sym(dir.file("old.txt").c_str())});
    const std::vector<std::string> lines = console_texts();
    // Two lines in all also means that the write, the first read and the recalls printed nothing.
    // The ASSERT guards the indexing that follows.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("preset: file " + dir.file("nosuch.kropresets") + " not found"), std::string::npos);
    EXPECT_NE(lines[1].find("importing old preset files not implemented"), std::string::npos);
}

}  // namespace
}  // namespace kro_test
