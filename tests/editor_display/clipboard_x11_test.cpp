// clipboard_x11_test.cpp - the class "clipboard" on the X server's
// clipboard: text written here is read by another X program (xclip) with
// the same bytes, patcher text written by xclip is read here, and boxes
// copied and pasted through it land offset by 15.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "editor/clipboard.h"
#include "editor/document_fixture.h"
#include "kro/jpatchercontroller.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "support/programs.h"
#include "support/pumping.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"

namespace {

// Runs the command, serving the X clipboard meanwhile -> its output.
std::string run(const juce::String &command)
{
    juce::ChildProcess p;
    EXPECT_TRUE(p.start(juce::StringArray{"sh", "-c", command}));
    EXPECT_TRUE(kro_test::pump_for("the end of " + command.toStdString(), [&] { return !p.isRunning(); }));
    return p.readAllProcessOutput().toStdString();
}

class X11Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kro_test::programs_present({{"xclip", "xclip"}}));
        jpatcher_api_init();
        clipboard_initclass();
        clipboard_setbackend(nullptr);
        c = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override { object_free(c); }
    t_object *c = nullptr;
};

TEST_F(X11Clipboard, TextCrossesToAnotherProgramAndBack)
{
    const char *text = "é€日本";
    object_method(c, gensym("setdata"), reinterpret_cast<void *>(intptr_t(0)), reinterpret_cast<void *>(intptr_t(1)),
                  const_cast<char *>(text));
    EXPECT_EQ(run("xclip -o -selection clipboard"), text);

    const std::string patcher = R"({"boxes": [{"box": {"id": "obj-1", "kroclass": "newobj", "text": "t b"}}]})";
    const juce::File file = juce::File::createTempFile(".json");
    file.replaceWithText(patcher);
    run("xclip -i -selection clipboard < '" + file.getFullPathName() + "' >/dev/null 2>&1");
    file.deleteFile();
    // xclip's parent ends as soon as it has forked the child that serves the
    // clipboard, which on a busy machine takes the selection a little later.
    void *held = nullptr;
    EXPECT_TRUE(kro_test::pump_for("the clipboard held by xclip", [&] {
        held = object_method(c, gensym("hasdatatype"), reinterpret_cast<void *>(intptr_t(4)));
        return held == reinterpret_cast<void *>(intptr_t(1));
    }));
    EXPECT_EQ(held, reinterpret_cast<void *>(intptr_t(1)));
    t_dictionary *d = nullptr;
    ASSERT_EQ(object_method(c, gensym("todictionary"), &d), nullptr);  // 0: no error
    ASSERT_NE(d, nullptr);
    t_atomarray *boxes = nullptr;
    EXPECT_EQ(dictionary_getatomarray(d, gensym("boxes"), reinterpret_cast<t_object **>(&boxes)), 0);
    EXPECT_NE(boxes, nullptr);
    object_free(d);
    // Taking the clipboard back ends the xclip that served it.
    object_method(c, gensym("clear"));
}

TEST_F(X11Clipboard, CopiedBoxesPasteOffsetBy15)
{
    t_jpatcher *p = kro_test::patcher_from_document(
        R"({"patcher":{"fileversion":1,"locked":0,"boxes":[{"box":{"id":"obj-1","kroclass":"newobj","text":"t b",)"
        R"("patching_rect":[40,60,60,22]}}],"lines":[]}})");
    ASSERT_NE(p, nullptr);
    jpatchercontroller_initclass();
    if (!p->controller)
        p->controller = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jpatchercontroller"), p));
    auto *ctl = reinterpret_cast<t_jpatchercontroller *>(p->controller);
    t_object *box = jpatcher_get_firstobject(&p->p_ob);
    t_atom a;
    atom_setobj(&a, box);
    ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 1, &a, 0), 0);
    EXPECT_NE(run("xclip -o -selection clipboard").find("\"boxes\""), std::string::npos);
    ASSERT_EQ(jpatchercontroller_paste(ctl), 0);
    t_object *pasted = nullptr;
    for (t_object *b = jpatcher_get_firstobject(&p->p_ob); b; b = jbox_get_nextobject(b))
        if (b != box)
            pasted = b;
    ASSERT_NE(pasted, nullptr);
    t_rect r{};
    jbox_get_patching_rect(pasted, &r);
    EXPECT_EQ(r.x, 55);
    EXPECT_EQ(r.y, 75);
    object_free(p);
}

}  // namespace
