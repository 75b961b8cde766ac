// jed_test.cpp - the text editor window without a display: new windows and
// their titles, files read and written (encodings, line ends, failures),
// changes and "dirty", closing, pasting, rectangles, find, commands, and the
// clipboard's "newfrom" for plain text.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/clipboard.h"
#include "editor/findcomponent.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/jpatcher.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/patchertext.h"
#include "kro/sysmem.h"
#include "reference/jed.h"
#include "reference/jedwindow.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempfolder.h"
#include "obex/patchertext_internal.h"

using namespace kro_test;

namespace {

t_symbol *s(const char *text) { return gensym(text); }

std::string s_clip;  // the clipboard these tests see
// An empty string counts as no text on the clipboard and gives false.
bool clip_get(std::string &out)
{
    out = s_clip;
    return !out.empty();
}
void clip_set(const std::string &text) { s_clip = text; }
// The fixture passes its address to the clipboard, so it has to outlive every test; SetUp()
// installs it and TearDown() takes it out.
const t_clipboard_backend s_backend{clip_get, clip_set};

class JedTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        kro_test_patcher_api_init();
        clipboard_setbackend(&s_backend);
        s_clip.clear();
        console_texts();
    }
    void TearDown() override
    {
        // Frees the windows a test left open. The loop ends only because freeing an editor makes
        // jed_latest() move on to another one, and finally to null.
        while (t_object *ed = jed_latest())
            object_free(ed);
        clipboard_setbackend(nullptr);
        TempFolder::TearDown();
    }
    // The object hands its component back through the pointer argument. If it has none, or it is
    // of another type, the cast gives null and so does this helper.
    static JedTextEditor *editor(t_object *ed)
    {
        juce::Component *c = nullptr;
        object_method(ed, s("getcomponent"), &c);
        auto *frame = dynamic_cast<JedFrameComponent *>(c);
        return frame ? frame->getJedTextEditor() : nullptr;
    }
    static FindComponent *bar(t_object *ed)
    {
        juce::Component *c = nullptr;
        object_method(ed, s("getcomponent"), &c);
        auto *frame = dynamic_cast<JedFrameComponent *>(c);
        return frame ? frame->getFindComponent() : nullptr;
    }
    // Copies the text at once, so the result stays valid when the editor changes.
    static std::string text(t_object *ed) { return static_cast<const char *>(object_method(ed, s("gettext"))); }
    static kro_int dirty(t_object *ed) { return object_attr_getchar(ed, s("dirty")); }
    // Lets the message loop run for 30 ms, so that change notices that arrive as messages are
    // handled before a test looks at "dirty" or at the enabled commands.
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
    // Returns the error code of the call, where 0 is success; what the command itself returned
    // lands in rv and is dropped.
    static kro_int command(t_object *ed, const char *name)
    {
        t_atom rv;
        return object_method_typed(ed, s(name), 0, nullptr, &rv);
    }
    static std::string bytes(const std::string &file)
    {
        // Binary mode keeps line ends as they are on disk, which the tests of saved text depend
        // on. A file that cannot be opened reads as empty.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // As a member it is built before SetUp() and destroyed after TearDown(), so JUCE is running
    // for as long as any window exists.
    juce::ScopedJuceInitialiser_GUI toolkit;
};

TEST_F(JedTest, AFileThatIsNotUtf8IsReadAsMacRomanAndKeepsItsName)
{
    // The byte 8E cannot stand alone in UTF-8, which forces the fallback. In Mac Roman it is an e
    // with an acute accent, which the editor then holds as the two UTF-8 bytes C3 A9.
    write("cafe.txt", std::string("caf\x8e\n", 5));
    jed_openfile("cafe.txt", path_);
    t_object *ed = jed_latest();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(text(ed), "caf\xc3\xa9\n");
    EXPECT_EQ(object_attr_getsym(ed, s("title")), s("cafe.txt"));
    // The full name leads back to the file: saving writes there without a dialog.
    int16_t back = 0;
    char name[KRO_FILENAME_MAX] = "";
    ASSERT_EQ(path_frompathname(object_attr_getsym(ed, s("filepath"))->s_name, &back, name), 0);
    EXPECT_EQ(back, path_);
    EXPECT_STREQ(name, "cafe.txt");
    EXPECT_EQ(dirty(ed), 0);

    jed_openfile("missing.txt", path_);
    EXPECT_EQ(jed_latest(), ed);  // nothing opened
    bool posted = false;
    // rfind with position 0 matches only at the start of the line. The error number after it is
    // left open, and other lines may be posted as well.
    for (const std::string &line : console_texts())
        posted |= line.rfind("missing.txt: can't open, error ", 0) == 0;
    EXPECT_TRUE(posted);
}

TEST_F(JedTest, ALegacyBinaryPatcherShowsItsMessageTextUnderAnUntitledTitle)
{
    const std::string legacy = bytes(kro_fixture_path("../patchers/legacy_binary.pat"));
    ASSERT_FALSE(legacy.empty());
    write("old.krobin", legacy);
    jed_openfile("old.krobin", path_);
    t_object *ed = jed_latest();
    ASSERT_NE(ed, nullptr);
    EXPECT_NE(text(ed).find("#N vpatcher"), std::string::npos) << text(ed);
    EXPECT_EQ(std::string(object_attr_getsym(ed, s("title"))->s_name).rfind("Untitled", 0), 0u);
    // The window shows text converted from the binary file, not the file's own bytes, and so it
    // carries no file name.
    EXPECT_EQ(object_attr_getsym(ed, s("filename")), s(""));
}

TEST_F(JedTest, TypingMakesItDirtySettingTextDoesNotAndSavingWritesPlainLines)
{
    t_object *ed = jed_new(nullptr, 1);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(jed_settext(ed, "x\r\ny", s("utf-8")), 0);
    settle();
    EXPECT_EQ(dirty(ed), 0);
    // Setting text leaves nothing to undo. The command is still accepted and returns 0, but the
    // text must survive it, as the saved file shows further down.
    EXPECT_EQ(command(ed, "undo"), 0);
    EXPECT_EQ(object_commandenabled(ed, s("undo")), 0);
    editor(ed)->moveCaretToEnd(false);
    editor(ed)->insertTextAtCaret("!");
    settle();
    EXPECT_EQ(dirty(ed), 1);
    EXPECT_EQ(object_commandenabled(ed, s("undo")), 1);
    EXPECT_EQ(object_commandenabled(ed, s("redo")), 0);
    editor(ed)->doUndo();
    settle();
    EXPECT_EQ(object_commandenabled(ed, s("redo")), 1);
    EXPECT_EQ(text(ed).find('!'), std::string::npos);
    // A null result means the file was written. The folder id is cast to a full word because it
    // passes through an untyped argument list. The four characters set at the start come out as
    // three bytes, with CR LF reduced to LF.
    EXPECT_EQ(object_method(ed, s("saveto"), "out.txt", kro_word(path_)), nullptr);
    EXPECT_EQ(bytes(at("out.txt")), "x\ny");
    EXPECT_EQ(dirty(ed), 0);
    EXPECT_EQ(object_attr_getsym(ed, s("title")), s("out.txt"));
}

TEST_F(JedTest, AFailedSaveKeepsTheNameTheTitleAndTheChanges)
{
    t_object *ed = jed_new(nullptr, 1);
    jed_settext(ed, "keep", nullptr);
    // Title and dirty flag get known values first, so that the checks after the failed save can
    // tell kept from reset.
    object_attr_setsym(ed, s("title"), s("Untitled9"));
    object_attr_setchar(ed, s("dirty"), 1);
    // The folder exists just long enough to get an id. Once it is removed, the id leads nowhere
    // and creating a file in it must fail.
    std::filesystem::create_directories(at("gone"));
    const int16_t gone = id_of(at("gone"));
    std::filesystem::remove(at("gone"));
    // Here a result other than null reports the failure.
    EXPECT_NE(object_method(ed, s("saveto"), "lost.txt", kro_word(gone)), nullptr);
    EXPECT_EQ(dirty(ed), 1);
    EXPECT_EQ(object_attr_getsym(ed, s("title")), s("Untitled9"));
    EXPECT_EQ(object_attr_getsym(ed, s("filename")), s(""));
    bool posted = false;
    for (const std::string &line : console_texts())
        posted |= line.find("lost.txt: error ") == 0 && line.find(" creating file") != std::string::npos;
    EXPECT_TRUE(posted);
}

TEST_F(JedTest, ScratchClosesWithoutAskingAndRectNeedsFourNumbers)
{
    t_object *ed = jed_new(nullptr, 1);
    // Starts at a value that neither answer uses, so a method that did not fill it in would show.
    // A clean new window gives 0, a scratch window 3.
    int16_t answer = -1;
    object_method(ed, s("okclose"), "prompt", &answer);
    EXPECT_EQ(answer, 0);
    object_attr_setchar(ed, s("scratch"), 1);
    object_method(ed, s("okclose"), "prompt", &answer);
    EXPECT_EQ(answer, 3);

    std::vector<t_atom> four{flt(10), flt(20), flt(300), flt(200)}, three{flt(1), flt(2), flt(3)};
    EXPECT_EQ(object_attr_setvalueof(ed, s("rect"), 4, four.data()), 0);
    // The list of three is refused as a whole: the values read back below are still 300 and 200
    // from the list of four.
    EXPECT_NE(object_attr_setvalueof(ed, s("rect"), 3, three.data()), 0);
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(ed, s("rect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getfloat(av + 2), 300);
    EXPECT_EQ(atom_getfloat(av + 3), 200);
    sysmem_freeptr(av);
}

TEST_F(JedTest, PastingCompressedPatcherTextPastesItsJson)
{
    t_object *ed = jed_new(nullptr, 1);
    const std::string json = R"({"patcher":{"boxes":[]}})";
    // The handle starts empty and the compressor fills it. Its content is copied into the
    // clipboard as a C string before the handle is freed.
    t_handle h = sysmem_newhandle(0);
    ASSERT_EQ(compression_compressjson(json.c_str(), kro_int(json.size()), h), 0);
    s_clip = *h;
    sysmem_freehandle(h);
    EXPECT_EQ(object_commandenabled(ed, s("paste")), 1);
    // Nothing is selected, so there is nothing to copy; after "selectall" below the same question
    // gives 1.
    EXPECT_EQ(object_commandenabled(ed, s("copy")), 0);
    editor(ed)->keyPressed(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 'v'));
    EXPECT_EQ(text(ed), json);
    s_clip = "plain";
    // Shift with Insert is the second paste shortcut. The caret stands behind the JSON just
    // pasted, so plain text is added there unchanged.
    editor(ed)->keyPressed(juce::KeyPress(juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ(text(ed), json + "plain");
    command(ed, "selectall");
    EXPECT_EQ(object_commandenabled(ed, s("copy")), 1);
    command(ed, "cut");
    EXPECT_EQ(text(ed), "");
    EXPECT_EQ(s_clip, json + "plain");
}

TEST_F(JedTest, FindWrapsBothWaysIgnoresCaseAndLeavesAMissAlone)
{
    t_object *ed = jed_new(nullptr, 1);
    jed_settext(ed, "ab AB ab", nullptr);
    JedTextEditor *e = editor(ed);
    command(ed, "find");
    ASSERT_TRUE(bar(ed)->isVisible());
    bar(ed)->setFindText("ab");
    e->setCaretPosition(0);
    // The matches in "ab AB ab" start at 0, 3 and 6; the one at 3 is found only because case is
    // ignored. The fourth search runs past the last match and wraps to 0. The caret ends behind
    // each match, so the next search goes on from there.
    for (int expected : {0, 3, 6, 0}) {
        object_method(ed, s("findnextclicked"));
        EXPECT_EQ(e->getHighlightedRegion(), juce::Range<int>(expected, expected + 2));
        EXPECT_EQ(e->getCaretPosition(), expected + 2);
    }
    object_method(ed, s("findprevclicked"));  // before the first match: the last
    EXPECT_EQ(e->getHighlightedRegion(), juce::Range<int>(6, 8));
    object_method(ed, s("findprevclicked"));
    EXPECT_EQ(e->getHighlightedRegion(), juce::Range<int>(3, 5));
    // A search without a match must leave both the highlight and the caret where the last hit put
    // them, at 3 to 5 and 5.
    bar(ed)->setFindText("zz");
    object_method(ed, s("findreturnkeypressed"));
    EXPECT_EQ(e->getHighlightedRegion(), juce::Range<int>(3, 5));
    EXPECT_EQ(e->getCaretPosition(), 5);
    e->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // The bar is checked only after the message loop has run, which gives the Escape key's effect
    // time to arrive.
    settle();
    EXPECT_FALSE(bar(ed)->isVisible());
}

TEST_F(JedTest, NewFromTheClipboardOpensPlainTextInAnUntitledTextWindow)
{
    s_clip = "some words";
    t_object *board = static_cast<t_object *>(object_new(s("nobox"), s("clipboard")));
    ASSERT_NE(board, nullptr);
    object_method(board, s("newfrom"));
    // The clipboard object is freed before the window is examined, so the new editor has to live
    // on without it.
    object_free(board);
    t_object *ed = jed_latest();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(text(ed), "some words");
    EXPECT_EQ(std::string(object_attr_getsym(ed, s("title"))->s_name).rfind("Untitled", 0), 0u);
}

}  // namespace
