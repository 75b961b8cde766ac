// filedialog_fixture.h - the file dialogs' tests' fixture: a scripted dialog
// backend that records what each dialog was asked and answers as told, and
// a private folder holding the preferences folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "kernel/krocontrol_internal.h"
#include "kro/filedialog.h"
#include "kro/textprefs.h"
#include "support/tempfolder.h"
#include "kernel/textprefs_internal.h"
#include "files/filedialog_internal.h"

namespace kro_test::filedialog {

inline constexpr t_fourcc kTestKey = KRO_FOURCC('t', 'e', 's', 't');

// What the last dialog was asked, and how it answers.
struct Script {
    // the request, copied
    filedialog_kind kind = FILEDIALOG_OPEN;
    std::string title, message, folder, name;
    std::vector<std::string> menu;
    int selected = -1;
    t_fourcc key = 0;
    const filedialog_request *live = nullptr;  // valid only inside the dialog
    // the answer
    std::string answer;  // native name; empty: cancel
    int answer_selected = 0;
    std::function<void(const filedialog_request *)> inside;  // run while the dialog is open
    int calls = 0;
};
inline Script g_script;

inline int scripted(const filedialog_request *r, filedialog_answer *a)
{
    Script &s = g_script;
    s.calls++;
    s = Script{r->kind, r->title, r->message, r->folder, r->name, {}, r->selected, r->key, r, s.answer,
               s.answer_selected, s.inside, s.calls};
    for (int i = 0; i < r->ntypes; i++)
        s.menu.emplace_back(r->typenames[i]);
    if (s.inside)
        s.inside(r);
    if (s.answer.empty())
        return -1;
    std::snprintf(a->path, sizeof a->path, "%s", s.answer.c_str());
    a->selected = s.answer_selected;
    return 0;
}

class FileDialogTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        std::filesystem::create_directories(at("prefs"));
        textpreferences_setfolder(at("prefs").c_str());
        fileutils_init();
        static const filedialog_backend backend = {scripted};
        filedialog_install(&backend);
        g_script = Script{};
        dialog_setkey(kTestKey);
        g_kro_setdlgtofilepath = 0;
    }

    void TearDown() override
    {
        filedialog_install(nullptr);
        saveas_promptset(nullptr);
        saveas_messageset(nullptr);
        open_promptset(nullptr);
        open_messageset(nullptr);
        textpreferences_setfolder(nullptr);
        TempFolder::TearDown();
    }

    // A folder below the temporary one: its id.
    int16_t folder(const std::string &relative)
    {
        std::filesystem::create_directories(at(relative));
        return id_of(at(relative));
    }
};

}  // namespace kro_test::filedialog
