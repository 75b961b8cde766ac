// windialogs_test.cpp - the file dialogs on Windows with a scripted backend:
// the filter lists built from the suffix registry, the filter selected at
// the start, the first folder and title, and what a chosen path becomes
// (name, folder, type, the patcher's binary flag). Built on Windows only
// (the toolkit's dialogs have their own tests); the common dialogs
// themselves are tested on a private X server (tests/platform/win/display).
#include "files/filedialog_internal.h"
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "files/win/filedialog.h"
#include "kro/filedialog.h"
#include "kro/fileformat.h"
#include "kro/symbol.h"
#include "support/filterstrings.h"
#include "support/tempfolder.h"
#include "filetypes.h"

namespace {

using kro_test::kJson;
using kro_test::kText;
using kro_test::kNone;  // no suffix registered
constexpr t_fourcc kKey = KRO_FOURCC('w', 't', 's', 't');

// What the last dialog was given, and how the next one answers.
struct Script {
    filedialog_kind kind = FILEDIALOG_OPEN;
    filedialog_win win;         // copied
    std::string title, folder;  // the portable request's
    bool offers_txt = false, offers_wav = false;
    std::string answer;         // native name; empty: cancel
    int answer_selected = -99;  // filter index less 2; -99: keep the preselection
    int calls = 0;
};
Script g_script;

int scripted(const filedialog_request *r, filedialog_answer *a)
{
    Script &s = g_script;
    s.calls++;
    s.kind = r->kind;
    s.win = *filedialog_winof(r);
    s.title = r->title;
    s.folder = r->folder;
    s.offers_txt = r->offers(r, "C:\\x\\A.TXT", false);
    s.offers_wav = r->offers(r, "C:\\x\\a.wav", false);
    if (s.answer.empty())
        return -1;
    std::snprintf(a->path, sizeof a->path, "%s", s.answer.c_str());
    if (s.answer_selected != -99)
        a->selected = s.answer_selected;
    return 0;
}

class WinDialogTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        static const filedialog_backend backend = {scripted};
        filedialog_install(&backend);
        g_script = Script{};
        dialog_setkey(0);
    }

    void TearDown() override
    {
        filedialog_install(nullptr);
        open_promptset(nullptr);
        dialog_setkey(0);
        TempFolder::TearDown();
    }
};

TEST_F(WinDialogTest, ThePatcherSaveDialogOffersBinaryAndTextAndTheFlagFollowsThePick)
{
    // ".pat" is registered for both types: the picked filter decides.
    struct Case {
        int16_t binary;
        const char *given, *answer;
        int picked;  // filter index less 2; -99: as preselected
        int index;   // preselected filter
        const wchar_t *defext;
        int16_t result, flag;
    } cases[] = {
        {1, "patch.pat", "patch.pat", -99, 2, L"pat", 0, 2},  // binary kept
        {1, "patch.pat", "patch.pat", 1, 2, L"pat", 0, 0},    // text picked
        {0, "patch.pat", "patch.txt", -99, 3, L"pat", 0, 0},
        {0, "patch.kropat", "patch.kropat.pat", 0, 3, L"", 0, 2},
        {0, "patch.pat", "patch.pat", -1, 3, L"pat", 0, 2},  // All Files: the suffix's own type
        {1, "patch.pat", "", -99, 2, L"pat", 1, 1},           // cancelled: all kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        g_script.answer = c.answer[0] ? at(c.answer) : "";
        g_script.answer_selected = c.picked;
        char name[KRO_FILENAME_MAX];
        std::snprintf(name, sizeof name, "%s", c.given);
        int16_t path = 0, flag = c.binary;
        EXPECT_EQ(saveas_dialog(name, &path, &flag), c.result);
        EXPECT_EQ(g_script.kind, FILEDIALOG_SAVE);
        EXPECT_EQ(g_script.win.filters, list_of({L"All Files (*.*)", L"*.*", L"krob Files (*.pat, *.qzb, *.help)",
                                                 L"*.pat;*.qzb;*.help", L"TEXT Files (*.txt, *.pat, *.help)",
                                                 L"*.txt;*.pat;*.help"}));
        EXPECT_EQ(g_script.win.index, c.index);
        EXPECT_EQ(g_script.win.defext, c.defext);
        EXPECT_EQ(g_script.win.name, std::wstring(c.given, c.given + std::strlen(c.given)));
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(name, std::string(c.result ? c.given : c.answer));
        EXPECT_EQ(path, c.result ? 0 : path_);
    }

    g_script.answer = at("patch.txt");  // without a flag: text only
    char name[KRO_FILENAME_MAX] = "patch";
    int16_t path = 0;
    EXPECT_EQ(saveas_dialog(name, &path, nullptr), 0);
    EXPECT_EQ(g_script.win.filters,
              list_of({L"All Files (*.*)", L"*.*", L"TEXT Files (*.txt, *.pat, *.help)", L"*.txt;*.pat;*.help"}));
    EXPECT_EQ(g_script.win.index, 2);
}

TEST_F(WinDialogTest, TheOpenDialogListsAllDocumentsAndTellsTheChosenFilesType)
{
    write("a.txt", "text\n");
    const t_fourcc types[] = {kJson, kNone, kText};
    char name[KRO_FILENAME_MAX] = "untouched";
    int16_t path = 0;
    t_fourcc type = kText;
    open_promptset("Pick one");
    EXPECT_EQ(open_dialog(name, &path, &type, types, 3), 1);  // cancelled
    EXPECT_EQ(std::string(name), "untouched");
    EXPECT_EQ(path, 0);
    EXPECT_EQ(type, kText);
    EXPECT_EQ(g_script.win.filters,
              list_of({L"All Files (*.*)", L"*.*", L"All Documents (*.kropat, .krohelp, .kropresets, .txt, .pat, .help)",
                       L"*.kropat;*.krohelp;*.kropresets;*.txt;*.pat;*.help",
                       L"JSON Files (*.kropat, *.krohelp, *.kropresets)", L"*.kropat;*.krohelp;*.kropresets",
                       L"TEXT Files (*.txt, *.pat, *.help)", L"*.txt;*.pat;*.help"}));
    EXPECT_EQ(g_script.win.index, 4);  // the third listed type, counted as if each had an entry
    EXPECT_EQ(g_script.win.title, L"Pick one");
    EXPECT_TRUE(g_script.offers_txt);
    EXPECT_FALSE(g_script.offers_wav);

    g_script.answer = at("a.txt");
    EXPECT_EQ(open_dialog(name, &path, nullptr, types, 3), 0);
    EXPECT_EQ(g_script.win.index, 2);  // no type given: the first listed
    EXPECT_EQ(std::string(name), "a.txt");
    EXPECT_EQ(path, path_);

    type = 0;
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);  // no list: the suffix's type
    EXPECT_EQ(type, kText);
    EXPECT_EQ(g_script.win.filters, list_of({L"All Files (*.*)", L"*.*", L"All Documents (*)", L"*"}));
    EXPECT_TRUE(g_script.offers_wav);

    g_script.answer = at("missing.txt");  // an open dialog's file must exist
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 1);
}

TEST_F(WinDialogTest, EachDialogTakesItsFolderPresetAndAConfirmedOneIsRememberedUnderTheKey)
{
    write("sub/b.txt", "b\n");
    int16_t sub = id_of(at("sub"));
    char name[KRO_FILENAME_MAX] = "c.txt";
    int16_t path = 0;
    t_fourcc type = 0;
    const t_fourcc text[] = {kText};

    saveasdialog_pathset(sub, 1);
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, text, 1), 1);
    EXPECT_EQ(g_script.folder, at("sub"));
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, text, 1), 1);
    EXPECT_EQ(g_script.folder, "");  // taken by the first

    dialog_setkey(kKey);
    g_script.answer = at("sub\\b.txt");
    EXPECT_EQ(open_dialog(name, &path, &type, text, 1), 0);
    EXPECT_EQ(type, kText);
    g_script.answer.clear();
    EXPECT_EQ(open_dialog(name, &path, &type, text, 1), 1);
    EXPECT_EQ(g_script.folder, at("sub"));  // remembered under the key
    opendialog_pathset(path_);
    EXPECT_EQ(open_dialog(name, &path, &type, text, 1), 1);
    EXPECT_EQ(g_script.folder, dir_);  // a preset first
}

TEST_F(WinDialogTest, TheFolderChooserAnswersAFolderOrMinusOneAndPathZero)
{
    write("sub/b.txt", "b\n");
    struct Case {
        const char *answer;
        int16_t result;
        bool sub;
    } cases[] = {{"sub", 0, true}, {"", -1, false}, {"sub\\b.txt", -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        g_script.answer = c.answer[0] ? at(c.answer) : "";
        int16_t path = 7;
        EXPECT_EQ(getfolder(&path), c.result);
        EXPECT_EQ(g_script.kind, FILEDIALOG_FOLDER);
        EXPECT_EQ(path, c.sub ? id_of(at("sub")) : 0);
    }
}

}  // namespace

#endif  // _WIN32
