// consolewindow.h - a fixture for the console's tests: the console and its
// table's data view, emptied around each test, two objects that post, and
// the table's rows as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/console.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "shell/jdataview_internal.h"
#include "shell/kroviewer.h"
#include "shell/krowindow.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempfolder.h"

namespace kro_test {

class ConsoleWindowFixture : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        kro_test_patcher_api_init();
        console = jkrowindow_get();
        ASSERT_NE(console, nullptr);
        dv = kroviewer_dataview(kroviewer_instance());
        ASSERT_NE(dv, nullptr);
        object_poststring(nullptr, 0, 1, "");  // no line continues from an earlier test
        jkrowindow_qfn(console);
        jdataview_clear(dv);
        console_texts();
        a = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
        b = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
    }
    void TearDown() override
    {
        if (a)
            object_free(a);
        if (b)
            object_free(b);
        jkrowindow_qfn(console);
        TempFolder::TearDown();
    }

    // The rows of the table in display order as "name|text".
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (kro_int i = 0; i < jdataview_getnumrows(dv); i++) {
            auto *r = static_cast<t_postrow *>(jdataview_id2row(dv, i));
            out.push_back(std::string(postrow_getname(r)->s_name) + "|" + postrow_gettext(r));
        }
        return out;
    }
    t_postrow *row(kro_int i) { return static_cast<t_postrow *>(jdataview_id2row(dv, i)); }

    t_jkrowindow *console = nullptr;
    t_jdataview *dv = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
};

}  // namespace kro_test
