// loadrecords_test.cpp - a document's top patcher records held as text while
// it loads: which texts split and into what, and the records read back one
// at a time only while they are held.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/loadrecords.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"

namespace {

// Checks the code that takes the box and cord records out of a document's JSON text and reads them
// back singly. The first test calls recordsplit directly and compares the skeleton and the record
// places it gives. The others go through HeldRecords: read gives a document whose two arrays are
// empty, and loader_heldcount and loader_heldrecord then find the records by patcher dictionary
// and array name for as long as the holder lives. Each record read back is a new dictionary that
// the test frees. TearDown expects an empty console, so every test here also checks that nothing
// was printed.
class LoadRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        kro_test::console_texts();
    }
    void TearDown() override { EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{}); }
};

// Cuts each record out of the text by its offset and length. The text must be the one that was
// split, as the places do not fit the skeleton. An offset past the end makes substr throw, while a
// length that is too long is cut at the end and shows up as a wrong piece.
std::vector<std::string> pieces(std::string_view text, const std::vector<RecordPlace> &records)
{
    std::vector<std::string> out;
    for (const auto &[at, length] : records)
        out.emplace_back(text.substr(at, length));
    return out;
}

// A box record holding n nested arrays, and a document of that one record.
std::string nested_record(int n) { return "{\"a\":" + std::string(size_t(n), '[') + std::string(size_t(n), ']') + "}"; }
// The document, its patcher, the boxes array and the record's own braces are four levels, so
// nested(n) is n + 4 levels deep.
std::string nested(int n) { return "{\"patcher\":{\"boxes\":[" + nested_record(n) + "],\"lines\":[]}}"; }

// A text that is refused is no error here: recordsplit returns false, and only that is checked.
// Texts that split must give back the records byte for byte, with the spaces inside them kept.
TEST_F(LoadRecordsTest, OnlyThePlainFormSplitsAndItsRecordsComeOutExactly)
{
    struct Case {
        const char *why;
        std::string text;
        const char *skeleton;  // null: not split
        std::vector<std::string> boxes, lines;
    };
    // The first case puts brackets and escaped quotes inside strings, where they must not end a
    // record, and ends with an escaped backslash, after which the quote does close the string.
    // Spaces between the records go with them, so "[ ]" becomes "[]", while the spacing elsewhere
    // stays. The last two cases mark the depth limit: JSONREADER_MAXDEPTH - 5 arrays make
    // JSONREADER_MAXDEPTH - 1 levels in all and split, and one array more is refused.
    const Case cases[] = {
        {"records of both arrays, other keys kept in place",
         R"( {"a": [1, {"b": "}]"}], "patcher": {"rect": [0, 0], "boxes": [ {"box": {"text": "x \"]}\" y"}} ,
             {"box": {"n": [[1]]}} ], "z": null, "lines": [{"patchline": {}}]}, "c": "\\"} )",
         R"( {"a": [1, {"b": "}]"}], "patcher": {"rect": [0, 0], "boxes": [], "z": null, "lines": []}, "c": "\\"} )",
         {R"({"box": {"text": "x \"]}\" y"}})", R"({"box": {"n": [[1]]}})"},
         {R"({"patchline": {}})"}},
        {"cords before boxes, both empty", R"({"patcher":{"lines":[ ],"boxes":[]}})",
         R"({"patcher":{"lines":[],"boxes":[]}})", {}, {}},
        {"no cords", R"({"patcher":{"boxes":[{}]}})", nullptr, {}, {}},
        {"no patcher", R"({"boxes":[],"lines":[]})", nullptr, {}, {}},
        {"two patchers", R"({"patcher":{"boxes":[],"lines":[]},"patcher":1})", nullptr, {}, {}},
        {"a patcher inside the patcher", R"({"patcher":{"patcher":{},"boxes":[],"lines":[]}})", nullptr, {}, {}},
        {"boxes twice", R"({"patcher":{"boxes":[],"boxes":[],"lines":[]}})", nullptr, {}, {}},
        {"a key with an escape", R"({"patcher":{"\u0062oxes":[],"boxes":[],"lines":[]}})", nullptr, {}, {}},
        {"boxes not an array", R"({"patcher":{"boxes":{},"lines":[]}})", nullptr, {}, {}},
        {"a record not an object", R"({"patcher":{"boxes":[{},1],"lines":[]}})", nullptr, {}, {}},
        {"a comma after the last record", R"({"patcher":{"boxes":[{},],"lines":[]}})", nullptr, {}, {}},
        {"text after the document", R"({"patcher":{"boxes":[],"lines":[]}} x)", nullptr, {}, {}},
        {"cut short", R"({"patcher":{"boxes":[{"box":"]}"}],"lines":[)", nullptr, {}, {}},
        {"a record as deep as the reader allows", nested(JSONREADER_MAXDEPTH - 5), "{\"patcher\":{\"boxes\":[],\"lines\":[]}}",
         {nested_record(JSONREADER_MAXDEPTH - 5)}, {}},
        {"a record nested deeper", nested(JSONREADER_MAXDEPTH - 4), nullptr, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RecordSplit split;
        bool ok = recordsplit(c.text, &split);
        // A wrong verdict ends the whole test here, so the cases after it are not run.
        ASSERT_EQ(ok, c.skeleton != nullptr);
        if (!ok)
            continue;
        EXPECT_EQ(split.skeleton, c.skeleton);
        EXPECT_EQ(pieces(c.text, split.boxes), c.boxes);
        EXPECT_EQ(pieces(c.text, split.lines), c.lines);
    }
}

// The "id" of a box record, or "".
std::string box_id(t_dictionary *record)
{
    t_object *box = nullptr;
    t_symbol *id = nullptr;
    // A null record or a missing entry gives "", so that a failed read shows as a text that
    // differs and not as a crash.
    if (!record || dictionary_getdictionary(record, gensym("box"), &box) != 0 ||
        dictionary_getsym(reinterpret_cast<t_dictionary *>(box), gensym("id"), &id) != 0)
        return "";
    return id->s_name;
}

// Follows one small document through the holder's life: two boxes and one cord are counted and
// read while it exists, and are no longer found once it is destroyed.
TEST_F(LoadRecordsTest, HeldRecordsAreReadOneAtATimeForTheirPatcherOnlyWhileHeld)
{
    const std::string text =
        R"({"patcher":{"rect":[0,0,10,10],"boxes":[{"box":{"id":"obj-1"}},{"box":{"id":"obj-2"}}],)"
        R"("lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";
    t_symbol *boxes = _common_symbols->s_boxes, *lines = _common_symbols->s_lines;
    // Both pointers are declared outside the block because the document must outlive the holder
    // for the last check.
    t_dictionary *doc = nullptr;
    t_object *patcher = nullptr;
    {
        HeldRecords held;
        doc = held.read(text.data(), text.size());
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(dictionary_getdictionary(doc, _common_symbols->s_patcher, &patcher), 0);
        auto *pd = reinterpret_cast<t_dictionary *>(patcher);
        // Starts at -1 so that the 0 expected below must have been written by the call: the boxes
        // entry is still in the document, with no atoms.
        kro_int ac = -1;
        t_atom *av = nullptr;
        ASSERT_EQ(dictionary_getatoms(pd, boxes, &ac, &av), 0);
        EXPECT_EQ(ac, 0);  // the records are not in the document
        EXPECT_EQ(loader_heldcount(pd, boxes), 2);
        EXPECT_EQ(loader_heldcount(pd, lines), 1);
        EXPECT_EQ(loader_heldcount(doc, boxes), -1);  // only the patcher's
        EXPECT_EQ(loader_heldcount(pd, gensym("rect")), -1);
        for (kro_int i = 0; i < 2; i++) {
            t_dictionary *record = loader_heldrecord(pd, boxes, i);
            EXPECT_EQ(box_id(record), "obj-" + std::to_string(i + 1));
            object_free(record);
        }
        // Two boxes have the indexes 0 and 1, so 2 is the first one out of range and gives null.
        EXPECT_EQ(loader_heldrecord(pd, boxes, 2), nullptr);
        t_dictionary *cord = loader_heldrecord(pd, lines, 0);
        t_object *inner = nullptr;
        EXPECT_EQ(dictionary_getdictionary(cord, gensym("patchline"), &inner), 0);
        object_free(cord);
    }
    // The patcher belongs to the document, which is freed only on the next line, so its address
    // can still be asked about here.
    EXPECT_EQ(loader_heldcount(reinterpret_cast<t_dictionary *>(patcher), boxes), -1);  // held no more
    object_free(doc);
}

// The "source" box id of a cord record, or "".
std::string cord_source(t_dictionary *record)
{
    t_object *line = nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The source entry is a box id followed by a number, as in ["obj-7", 0], which gives "obj-7".
    // The count is checked before the first atom is read.
    if (!record || dictionary_getdictionary(record, gensym("patchline"), &line) != 0 ||
        dictionary_getatoms(reinterpret_cast<t_dictionary *>(line), gensym("source"), &ac, &av) != 0 || ac < 1)
        return "";
    return atom_getsym(av)->s_name;
}

// Covers the holder that owns its text and lets go of it in stages. The order of the reads
// matters: boxes first, then the cords from first to last, since what has been let go cannot be
// read again.
TEST_F(LoadRecordsTest, ATakenTextGoesOnceTheCordsBeginAndTheCordsReadBackInOrder)
{
    // The cords come first in the text, so that their copies must be placed
    // anew, and there are enough of them (about 240 KB) to be copied in
    // several pieces.
    const int cords = 3000;
    std::string text = R"({"patcher":{"lines":[)";
    // The first record gets no comma before it. Cord i has the source "obj-i", so each record read
    // back tells its own place in the text.
    for (int i = 1; i <= cords; i++)
        text += std::string(i > 1 ? "," : "") + R"({"patchline":{"source":["obj-)" + std::to_string(i) +
                R"(",0],"destination":["obj-2",0],"midpoints":[1.0,2.0]}})";
    text += R"(],"boxes":[{"box":{"id":"obj-1"}},{"box":{"id":"obj-2"}}]}})";
    t_handle h = sysmem_newhandle(kro_int(text.size()));
    ASSERT_NE(h, nullptr);
    std::copy(text.begin(), text.end(), *h);
    t_symbol *boxes = _common_symbols->s_boxes, *lines = _common_symbols->s_lines;
    HeldRecords held;
    t_dictionary *doc = held.read(*h, text.size());
    ASSERT_NE(doc, nullptr);
    // From here the handle is the holder's: the test neither frees it nor reads through it again.
    held.take(h);
    t_object *patcher = nullptr;
    ASSERT_EQ(dictionary_getdictionary(doc, _common_symbols->s_patcher, &patcher), 0);
    auto *pd = reinterpret_cast<t_dictionary *>(patcher);
    // This has to come before the first cord is read, as the same kind of read gives null at the
    // end of the test.
    t_dictionary *box = loader_heldrecord(pd, boxes, 1);  // the boxes read while the text is there
    EXPECT_EQ(box_id(box), "obj-2");
    object_free(box);
    ASSERT_EQ(loader_heldcount(pd, lines), cords);
    for (int i = 0; i < cords; i++) {  // in order, as the cords are made
        t_dictionary *cord = loader_heldrecord(pd, lines, i);
        // Index 0 must give "obj-1" and index 2999 "obj-3000". The assertion stops at the first
        // cord out of place, which keeps a shift from being reported thousands of times.
        ASSERT_EQ(cord_source(cord), "obj-" + std::to_string(i + 1));
        object_free(cord);
    }
    t_dictionary *last = loader_heldrecord(pd, lines, cords - 1);  // its piece is still held
    EXPECT_EQ(cord_source(last), "obj-" + std::to_string(cords));
    object_free(last);
    EXPECT_EQ(loader_heldrecord(pd, lines, 0), nullptr);  // the first piece is gone
    // The count stays at 2 although the box text is gone, so a count does not promise that a
    // record can still be read.
    EXPECT_EQ(loader_heldcount(pd, boxes), 2);
    EXPECT_EQ(loader_heldrecord(pd, boxes, 0), nullptr);  // the boxes' text is gone
    object_free(doc);
}

// The brackets balance in both texts. One lacks a colon inside a box record and the other a comma
// outside the patcher, so finding the records' ends is not enough to notice either.
TEST_F(LoadRecordsTest, ADocumentThatIsNotValidThroughoutIsNotHeldAndSaysNothing)
{
    const std::string texts[] = {
        R"({"patcher":{"boxes":[{"box":{"id":"obj-1"}},{"box":{"id" "obj-2"}}],"lines":[]}})",  // a record
        R"({"patcher":{"boxes":[{"box":{}}],"lines":[]},"rect":[1 2]})",                        // elsewhere
    };
    for (const std::string &text : texts) {
        HeldRecords held;
        // Null leaves no document to free, even though the first box record of each text is well
        // formed.
        EXPECT_EQ(held.read(text.data(), text.size()), nullptr) << text;
    }
}

} // namespace
