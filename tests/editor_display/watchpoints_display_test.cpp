// watchpoints_display_test.cpp - watchpoints from a document to the
// Watchpoints window on the private X server: a document whose loadbang sends
// the ints 1 to 5 through a cord saved with a watchpoint is loaded as the
// program loads it; the operation bound to "tapcontroller_show" opens the
// window "Watchpoints" with the watchpoint's row and badge; closing it writes
// the column widths, which the window opened again keeps. A text window from
// the history is a real window too.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "inspector/wiretap_internal.h"
#include "kro/jdataview.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "reference/jed.h"
#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"
#include "window_lookup.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/textprefs_internal.h"

using namespace kro_test;

namespace {

// The program's X server and toolkit are set up by patcherviewcommands_test.cpp.

void save_png(juce::Component &c, const char *name)
{
    const juce::Image shot = c.createComponentSnapshot(c.getLocalBounds());
    juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat().writeImageToStream(shot, stream);
}

std::string cell(t_jdataview *dv, const char *col)
{
    char text[256] = "";
    jdataview_getcelltext(dv, gensym(col), jdataview_id2row(dv, 0), text, sizeof text);
    return text;
}

TEST(WatchpointsWindow, ADocumentsWatchpointShowsInTheWindowAndTheWidthsSurviveClosing)
{
    TempDir config;
    textpreferences_setfolder(config.path.c_str());
    jpatcher_api_init();
    const short folder = path_fromfsref(kro_fixture_path("inspector").c_str());
    t_object *doc = static_cast<t_object *>(fileload("watchpoints.kropat", folder));
    ASSERT_NE(doc, nullptr);
    run_toolkit(200);
    ASSERT_EQ(wiretap_count(), 1);

    auto *show = reinterpret_cast<void (*)(void)>(reinterpret_cast<kro_word>(gensym("tapcontroller_show")->s_thing));
    ASSERT_NE(show, nullptr);
    show();
    run_toolkit(400);
    juce::TopLevelWindow *window = window_titled("Watchpoints");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isShowing());
    t_jdataview *dv = tapviewer_dataview();
    ASSERT_NE(dv, nullptr);
    ASSERT_EQ(jdataview_getnumrows(dv), 1);
    EXPECT_EQ(wiretap_getid(wiretap_getindex(0)), 7);
    EXPECT_EQ(cell(dv, "value"), "5");
    EXPECT_EQ(cell(dv, "count"), "5");
    EXPECT_EQ(cell(dv, "history"), "4 3 2");
    EXPECT_EQ(cell(dv, "classname"), "+");
    EXPECT_EQ(cell(dv, "patchername"), "watchpoints");

    // The badge in the number cell of the first row, in the watch colour.
    DataViewComponent *table = table_of(dv);
    ASSERT_NE(table, nullptr);
    const juce::Image image = table->createComponentSnapshot(table->getLocalBounds());
    const int header = int(jdataview_getcolumnheaderheight(dv)), rh = int(table->rowHeight());
    const juce::Colour watch = juce::Colour::fromFloatRGBA(0.921569f, 0.631373f, 0.345098f, 1.0f);
    int badge = 0;
    for (int y = header; y < header + rh; y++)
        for (int x = 0; x < 22; x++) {
            const juce::Colour p = image.getPixelAt(x, y);
            badge += std::abs(p.getRed() - watch.getRed()) <= 4 && std::abs(p.getGreen() - watch.getGreen()) <= 4 &&
                     std::abs(p.getBlue() - watch.getBlue()) <= 4;
        }
    EXPECT_GT(badge, 40) << "no badge in the watch colour";
    save_png(*window, "kro_watchpoints.png");

    // Closing writes the widths; the window made again keeps them.
    table->getTable()->getHeader().setColumnWidth(jdataview_colname2id(dv, gensym("history")), 180);
    t_object *view = jpatcher_get_firstview(tapcontroller_patcher());
    ASSERT_NE(view, nullptr);
    object_method(view, gensym("close"));
    run_toolkit(300);
    EXPECT_EQ(window_titled("Watchpoints"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(config.path + "/kroplay/tapwindow.kropref"));
    show();
    run_toolkit(400);
    ASSERT_NE(window_titled("Watchpoints"), nullptr);
    dv = tapviewer_dataview();
    ASSERT_NE(dv, nullptr);
    ASSERT_NE(table_of(dv), nullptr);
    EXPECT_EQ(table_of(dv)->headerWidth(jdataview_colname2id(dv, gensym("history"))), 180);
    EXPECT_EQ(jdataview_getnumrows(dv), 1);

    // The history as text in a window of its own.
    t_atom six;
    atom_setlong(&six, 6);
    jdataview_setcellvalue(dv, gensym("number"), jdataview_id2row(dv, 0), 1, &six);
    run_toolkit(300);
    juce::TopLevelWindow *text = window_titled("Wiretap History (+)");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isShowing());
    save_png(*text, "kro_wiretap_history.png");
    object_free(jed_latest());
    run_toolkit(100);
    EXPECT_EQ(window_titled("Wiretap History (+)"), nullptr);

    object_free(tapcontroller_patcher());
    object_free(doc);
    run_toolkit(200);
    EXPECT_EQ(wiretap_count(), 0);
    textpreferences_setfolder(nullptr);
}

}  // namespace
