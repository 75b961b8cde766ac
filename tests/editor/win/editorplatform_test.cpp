// editorplatform_test.cpp - the editor's Windows bodies, on a display: the
// toolkit's set-up for patcher views, the title bar's menu of a patcher's
// parents (answered by keys posted to its owner while it runs), and a patcher
// view shown as a device inside another program's window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/document_fixture.h"
#include "editor/hostdevicecomponent.h"
#include "editor/patcherviewtoolkit.h"
#include "kro/attr.h"
#include "kro/jpatcherview.h"
#include "kro/jwind.h"
#include "kro/path.h"
#include "shell/lookandfeel.h"

// Last: windows.h defines "interface".
#include <windows.h>

#include "shell/win/sysmenu_win.h"
#include "support/nestedpatchers.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"
#include "shell/jwind_internal.h"

namespace kro_test {
namespace {

HWND s_owner = nullptr;                // the pop-up's owner
std::vector<int> s_keys;               // what the running pop-up gets
std::vector<std::string> s_shown;      // the items it showed

// Runs inside the pop-up's own loop: reads the items of the menu on screen,
// then sends the keys.
void CALLBACK answer_popup(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (HWND popup = FindWindowW(L"#32768", nullptr)) {
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        for (int i = 0; menu && i < GetMenuItemCount(menu); i++) {
            char text[256] = "";
            GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
            s_shown.push_back(text);
        }
    }
    for (int k : s_keys)
        PostMessageW(s_owner, WM_KEYDOWN, WPARAM(k), 0);
}

class EditorWinTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        SetForegroundWindow(host);
    }
    void TearDown() override
    {
        DocumentTest::TearDown();
        DestroyWindow(host);
    }
    t_jpatcher *only_child(t_jpatcher *p)
    {
        return reinterpret_cast<t_jpatcher *>(jbox_get_object(jpatcher_get_firstobject(&p->p_ob)));
    }
    // Clicks the title bar of view with the pop-up answered by keys; the
    // items it showed.
    std::vector<std::string> click_title(t_object *v, std::vector<int> keys)
    {
        s_owner = host;
        s_keys = std::move(keys);
        s_shown.clear();
        sysmenu_setpopupowner([]() { return s_owner; });
        SetTimer(nullptr, 0, 300, answer_popup);
        patcherview_atbclick(reinterpret_cast<t_patcherview *>(v), 10, 5);
        sysmenu_setpopupowner(nullptr);
        return s_shown;
    }

    // The top-level patchers in windows showing the file.
    static std::vector<t_object *> toplevel_patchers_of(const juce::File &file)
    {
        struct Search {
            t_symbol *path;
            std::vector<t_object *> found;
        } search{nullptr, {}};
        char full[KRO_PATH_MAX] = "";
        int16_t folder = 0;
        char name[KRO_FILENAME_MAX] = "";
        path_frompathname(file.getFullPathName().toRawUTF8(), &folder, name);
        path_topathname(folder, name, full);
        search.path = gensym(full);
        jwind_iterate(nullptr, [](t_object *owner, void *arg, t_object *) -> kro_int {
            auto *s = static_cast<Search *>(arg);
            t_object *p = object_attr_getobj(owner, _common_symbols->s_patcher);
            if (p && !jpatcher_get_parentpatcher(p) && object_attr_getsym(owner, gensym("filepath")) == s->path)
                s->found.push_back(p);
            return 0;
        }, &search);
        return search.found;
    }

    HWND host = nullptr;  // the other program's window
};

TEST_F(EditorWinTest, ToolkitKnowsTheProgramAndDrawsTahoma)
{
    patcherview_initjuce();
    EXPECT_EQ(juce::Process::getCurrentModuleInstanceHandle(), static_cast<void *>(GetModuleHandleA(nullptr)));
    ASSERT_NE(KroLookAndFeel::programLook, nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), KroLookAndFeel::defaultLook);
    EXPECT_NE(dynamic_cast<juce::LookAndFeel_V1 *>(KroLookAndFeel::defaultLook), nullptr);
    char name[128] = "";
    jfont_copy_juce_platform_fontname(name, sizeof name);
    EXPECT_STREQ(name, "Tahoma");
    juce::Font plain;
    EXPECT_EQ(KroLookAndFeel::programLook->getTypefaceForFont(plain)->getName(), "Tahoma");
}

TEST_F(EditorWinTest, ParentsMenuListsOutermostFirstAndItsLastItemReopensThePatchersFile)
{
    // The innermost patcher's own file.
    const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("reopened.kropat");
    ASSERT_TRUE(file.replaceWithText(R"({"patcher":{"fileversion":1,"boxes":[],"lines":[]}})"));
    int16_t folder = 0;
    char filename[KRO_FILENAME_MAX] = "";
    ASSERT_EQ(path_frompathname(file.getFullPathName().toRawUTF8(), &folder, filename), 0);

    load(kNestedPatchers);
    t_jpatcher *inner = only_child(only_child(patcher));
    inner->filename = gensym(filename);
    inner->pathid = folder;
    t_object *v = jpatcher_makeview(inner);
    views.push_back(v);

    struct Case {
        std::vector<int> keys;   // answered with
        bool topshown;           // the outermost patcher has a view after
        bool reopened;           // the file is open in a window of its own after
    };
    const Case cases[] = {
        {{VK_ESCAPE}, false, false},
        {{VK_DOWN, VK_RETURN}, true, false},
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.size());
        const std::vector<std::string> shown = click_title(v, c.keys);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[1], "outer");
        EXPECT_EQ(shown[2], "inner");
        EXPECT_EQ(jpatcher_get_firstview(&patcher->p_ob) != nullptr, c.topshown);
        const std::vector<t_object *> opened = toplevel_patchers_of(file);
        EXPECT_EQ(opened.size(), c.reopened ? 1u : 0u);
        for (t_object *p : opened)
            object_free(p);
    }
    file.deleteFile();
}

TEST_F(EditorWinTest, DeviceBecomesAVisibleChildWindowOfTheHostsWindow)
{
    t_atom av[] = {obj(&patcher->p_ob), sym("hostwind")};
    auto *deviceview = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 2, av));
    ASSERT_NE(deviceview, nullptr);
    views.push_back(deviceview);
    t_object *holder = nullptr;
    object_method(deviceview, gensym("getholder"), &holder);
    ASSERT_NE(holder, nullptr);
    t_atom rects[] = {lng(0), lng(0), lng(200), lng(100), lng(0), lng(0), lng(200), lng(100)};
    object_attr_setvalueof(holder, gensym("devicerects"), 8, rects);

    // Without a host window it gets a window of its own but stays hidden.
    object_method(holder, gensym("vis"));
    auto *alone = static_cast<HWND>(hostwind_getsyswind(reinterpret_cast<t_hostwind *>(holder)));
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(IsWindowVisible(alone));
    object_method(holder, gensym("invis"));

    t_atom handle = obj(reinterpret_cast<t_object *>(host));
    object_attr_setvalueof(holder, gensym("windowhandle"), 1, &handle);
    object_method(holder, gensym("vis"));
    auto *window = static_cast<HWND>(hostwind_getsyswind(reinterpret_cast<t_hostwind *>(holder)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), host);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_FALSE(style & (WS_POPUP | WS_SYSMENU));
    EXPECT_TRUE(IsWindowVisible(window));

    object_method(holder, gensym("invis"));
    EXPECT_EQ(hostwind_getsyswind(reinterpret_cast<t_hostwind *>(holder)), nullptr);
    EXPECT_FALSE(IsWindow(window)) << "the native window goes with the desktop";
}

}  // namespace
}  // namespace kro_test
