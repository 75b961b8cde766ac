// clipboard_test.cpp - the class "clipboard" over a clipboard kept in the
// test: which kinds a text is taken for, how many boxes it holds, the legacy
// text read into a message buffer, the copy text, and JSON read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/clipboard.h"
#include "kro/binbuf.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/patchertext.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "obex/patchertext_internal.h"

namespace {

std::string s_clip;  // the clipboard the tests see; empty: nothing on it
// An empty string is reported as a failed read, which is how the tests stand for a clipboard with
// nothing on it.
bool clip_get(std::string &out)
{
    out = s_clip;
    return !out.empty();
}
void clip_set(const std::string &text) { s_clip = text; }
// Both functions work on s_clip, so text written through the class can be checked there and text
// put there can be read through the class. The table is static because its address is handed to
// clipboard_setbackend.
const t_clipboard_backend s_backend{clip_get, clip_set};

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class has to be registered before object_new can find it by name, and the backend is
        // in place before the object exists.
        kro_test_patcher_api_init();
        clipboard_initclass();
        clipboard_setbackend(&s_backend);
        s_clip.clear();
        c = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
        ASSERT_NE(c, nullptr);
        // The result is dropped on purpose: lines posted during set-up must not count among those
        // the JSON test expects.
        kro_test::console_texts();
    }
    void TearDown() override
    {
        // The object is freed while the test's backend is still installed; only then is the
        // backend taken away.
        object_free(c);
        clipboard_setbackend(nullptr);
    }
    // Sends a message with up to two pointer-sized arguments, null where none is given, and
    // narrows the returned pointer to an integer. Numeric arguments travel as pointers too, as in
    // has().
    kro_int call(const char *m, void *a = nullptr, void *b = nullptr)
    {
        return kro_int(reinterpret_cast<intptr_t>(object_method(c, gensym(m), a, b)));
    }
    kro_int has(kro_int type) { return call("hasdatatype", reinterpret_cast<void *>(intptr_t(type))); }
    t_object *c = nullptr;
};

std::string compressed(const std::string &json)
{
    t_handle h = sysmem_newhandle(0);
    compression_compressjson(json.c_str(), kro_int(json.size()), h);
    // The length comes from the handle, not from a terminator, so zero bytes inside the compressed
    // data would survive the copy. The copy is made before the handle is freed.
    std::string out(*h, size_t(sysmem_handlesize(h)));
    sysmem_freehandle(h);
    return out;
}

TEST_F(Clipboard, TheKindOfATextDecidesTheTypesOffered)
{
    const std::string patcher = R"({"boxes": [{"box": {"id": "obj-1"}}], "lines": []})";
    // Leading blanks do not hide legacy text, and a dictionary with both boxes and attributes
    // counts as a patcher, not as attributes. Compressed patcher text is offered as text as well.
    // Only the empty clipboard offers nothing.
    struct Case {
        std::string text;
        bool text1, legacy2, patcher4, attributes16;
    } cases[] = {
        {" \t#P newex 1;", true, true, false, false},
        {"kro v2;\r#N vpatcher 0 0 1 1;", true, true, false, false},
        {R"({"attributes": {}})", true, false, false, true},
        {R"({"boxes": [], "attributes": {}})", true, false, true, false},
        {compressed(patcher), true, false, true, false},
        {R"({"neither": 1})", true, false, false, false},
        {"plain words", true, false, false, false},
        {"", false, false, false, false},
    };
    for (const Case &k : cases) {
        s_clip = k.text;
        SCOPED_TRACE(k.text);
        // The bool is compared as a number, so the answer has to be exactly 1 or 0, not just
        // nonzero.
        EXPECT_EQ(has(CLIPBOARD_TEXT), k.text1);
        EXPECT_EQ(has(CLIPBOARD_LEGACY), k.legacy2);
        EXPECT_EQ(has(CLIPBOARD_PATCHER), k.patcher4);
        EXPECT_EQ(has(CLIPBOARD_ATTRIBUTES), k.attributes16);
        EXPECT_EQ(has(CLIPBOARD_PICTURE), 0);  // no picture flavour here
    }
    // Compressed patcher text reads back as its dictionary.
    s_clip = compressed(patcher);
    // The method hands the new dictionary back through the pointer, and the test frees it.
    t_dictionary *d = nullptr;
    ASSERT_EQ(call("todictionary", &d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("boxes")));
    object_free(d);
}

TEST_F(Clipboard, CountsTheBoxesItHolds)
{
    // The expected counts stop at 2: three JSON boxes, three legacy boxes and a copycount of 5 all
    // give 2. A "box" key nested inside a box is not counted, nor are connect, window and pop
    // lines. A copycount takes precedence over the lines themselves, so 1 is answered although two
    // newex lines follow it.
    const struct {
        const char *text;
        kro_int count;
    } cases[] = {
        {R"({"boxes": [{"box": {"id": "a", "inner": {"box": 0}}}, {"box": {}}, {"box": {}}]})", 2},
        {R"({"boxes": [{"box": {"id": "a", "inner": {"box": 0}}}]})", 1},
        {R"({"boxes": []})", 0},
        {"#P newex 1 2;\r#P connect 0 0 1 0;", 1},
        {"#P newex 1 2;\r#P window setfont Arial 10;\r#P pop;", 1},
        {"#P newex 1 2;\r#P message 3 4;\r#P toggle 5 6;", 2},
        {"#P window clipboard copycount 5;\r#P newex 1 2;", 2},
        {"#P window clipboard copycount 1;\r#P newex 1 2;\r#P newex 3 4;", 1},
        {"just text", 0},
        {"", 0},
    };
    for (const auto &k : cases) {
        s_clip = k.text;
        EXPECT_EQ(call("objectcount"), k.count) << k.text;
    }
}

TEST_F(Clipboard, LegacyTextIsWrappedIntoAWholePatcher)
{
    s_clip = "#P newex 10 20 50 196617 metro 100;\r";
    t_binbuf *b = binbuf_new();
    // Preset to the opposite of the expected answer, so that the 0 below shows the method wrote
    // it.
    int16_t flag = 1;
    ASSERT_EQ(call("tobinbuf", b, &flag), 0);
    EXPECT_EQ(flag, 0);
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    binbuf_totext(b, h, &length);
    EXPECT_EQ(std::string(*h, size_t(length)),
              "kro v2;\n#N vpatcher 100 100 700 500;\n#P newex 10 20 50 196617 metro 100;\n#P pop;\n");
    // With the version line the text is taken as it is and the flag says so.
    s_clip = "kro v2;\r#P newex 1 2;\r";
    flag = 1;
    // The same buffer is used again, and the text below holds nothing of the first conversion: a
    // new read replaces the old content.
    ASSERT_EQ(call("tobinbuf", b, &flag), 0);
    EXPECT_EQ(flag, 1);
    binbuf_totext(b, h, &length);
    EXPECT_EQ(std::string(*h, size_t(length)), "kro v2;\n#P newex 1 2;\n");
    sysmem_freehandle(h);
    object_free(b);
    // A message buffer written to the clipboard is legacy text.
    t_binbuf *w = binbuf_new();
    // binbuf_text takes the address of a char pointer, so a writable array and a separate pointer
    // are needed. The size less one leaves out the terminator, 13 characters here.
    char text[] = "#P newex 1 2;";
    char *t = text;
    binbuf_text(w, &t, kro_int(sizeof text - 1));
    call("frombinbuf", w);
    EXPECT_EQ(has(CLIPBOARD_LEGACY), 1);
    EXPECT_EQ(call("objectcount"), 1);
    object_free(w);
}

TEST_F(Clipboard, CopyTextRunsFromItsMarkerToTheEnd)
{
    // The text starts after the marker, without an opening quote, and stops before the return and
    // #E; the closing quote and the semicolon stay in. A marker that comes after #E is not found.
    const struct {
        const char *text;
        const char *copy;  // null: nothing copied
    } cases[] = {
        {"#P newex 1;\r#P window clipboard copytext \"hello there\";\r#E", "hello there\";"},
        {"#P window clipboard copytext plain words;\r#E;", "plain words;"},
        {"#P newex 1;\r#E #P window clipboard copytext late", nullptr},
        {"#P newex 1;", nullptr},
        {R"({"boxes": []})", nullptr},
    };
    for (const auto &k : cases) {
        s_clip = k.text;
        t_handle h = sysmem_newhandle(0);
        // The handle starts with size 0 and must still have it when there is no copy text.
        // Otherwise the result is read as a terminated string.
        call("getcopytext", h);
        if (k.copy)
            EXPECT_STREQ(*h, k.copy) << k.text;
        else
            EXPECT_EQ(sysmem_handlesize(h), 0) << k.text;
        sysmem_freehandle(h);
    }
}

TEST_F(Clipboard, TextGoesInAndComesOutWhole)
{
    const char *text = "é€日本";
    EXPECT_EQ(call("setdata", reinterpret_cast<void *>(intptr_t(99)), reinterpret_cast<void *>(intptr_t(1))), 0);
    // This form of setdata takes three arguments and call() carries only two, so the message is
    // sent directly.
    object_method(c, gensym("setdata"), reinterpret_cast<void *>(intptr_t(0)), reinterpret_cast<void *>(intptr_t(1)),
                  const_cast<char *>(text));
    EXPECT_EQ(s_clip, text);
    // The size is in bytes and includes the terminator: in UTF-8 the text takes 2 + 3 + 3 + 3 = 11
    // bytes, so the answer is 12.
    EXPECT_EQ(call("getdatasize", reinterpret_cast<void *>(intptr_t(1))), kro_int(std::strlen(text)) + 1);
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(call("getdata", h, reinterpret_cast<void *>(intptr_t(1))), 0);
    EXPECT_STREQ(*h, text);
    EXPECT_EQ(call("getdata", h, reinterpret_cast<void *>(intptr_t(8))), -1);  // no picture flavour
    // Starts as a non-null pointer, so the check below shows that a failing getimage still sets it
    // to null.
    void *image = &h;
    EXPECT_EQ(call("getimage", &image), -1);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(call("clear"), 0);
    EXPECT_EQ(call("getdata", h, reinterpret_cast<void *>(intptr_t(1))), -1);
    EXPECT_EQ(call("getdatasize", reinterpret_cast<void *>(intptr_t(1))), 0);
    sysmem_freehandle(h);
}

TEST_F(Clipboard, JsonThatDoesNotParseIsReported)
{
    s_clip = "{bad";
    t_dictionary *d = nullptr;
    EXPECT_NE(call("todictionary", &d), 0);
    EXPECT_EQ(d, nullptr);
    const std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 2u);
    // The first line names the operation and the second carries the parser's message, which must
    // describe an actual error.
    EXPECT_EQ(lines[0], "clipboard JSON conversion");
    EXPECT_FALSE(lines[1].empty());
    EXPECT_NE(lines[1], "error: none");
    EXPECT_EQ(call("todictionary"), -1);  // nothing to fill
}

}  // namespace
