// consoletable_test.cpp - the console shown in its window: the view of its
// table box holds the table, whose rows list the posted lines coloured by
// kind.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/jdataview.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"
#include "shell/kroviewer.h"
#include "shell/krowindow.h"
#include "support/consolewindow.h"
#include "patcher/jpatcherview_internal.h"

namespace {

using ConsoleWindowTest = kro_test::ConsoleWindowFixture;

// The console shown: its table box's view carries the JUCE table, whose rows
// list the posted lines in order, coloured by kind.
TEST_F(ConsoleWindowTest, TheShownConsoleTableListsRowsColouredByKind)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    // The console's window closes while the toolkit that showed it is still up.
    struct CloseViews {
        ~CloseViews() { patcherview_closeall(); }
    } close_views;
    jkrowindow_show();
    DataViewComponent *table = nullptr;
    for (JDataViewComponent *c : jdataview_components(dv))
        if (auto *d = dynamic_cast<DataViewComponent *>(c))
            table = d;
    ASSERT_NE(table, nullptr) << "the console's view made no table";
    // The view holds it over the table box, as the box's contained component.
    t_object *box = reinterpret_cast<t_object *>(kroviewer_instance());
    EXPECT_EQ(object_method(table->patcherView(), gensym("getcontainedcomponent"), box),
              static_cast<juce::Component *>(table));
    ASSERT_NE(table->getParentComponent(), nullptr);
    EXPECT_EQ(table->getParentComponent()->getLocalBounds().reduced(3), table->getBounds());
    table->setSize(475, 200);
    object_poststring(nullptr, 0, 7, "a plain line");
    object_poststring(nullptr, 1, 7, "an error line");
    object_poststring(nullptr, 2, 7, "a warning line");
    jkrowindow_qfn(console);
    ASSERT_EQ(table->getTable()->getNumRows(), 3);
    juce::Image image = table->createComponentSnapshot(table->getLocalBounds());
    const int header = int(jdataview_getcolumnheaderheight(dv)) + 1, rh = int(table->rowHeight());
    auto at = [&](int row) { return image.getPixelAt(470 - 8, header + row * rh + rh / 2); };
    EXPECT_EQ(at(0), juce::Colour::fromFloatRGBA(1, 1, 1, 1));
    EXPECT_EQ(at(1), juce::Colour::fromFloatRGBA(1 / 1.07f, 0.75f / 1.07f, 0.74f / 1.07f, 1));
    EXPECT_EQ(at(2), juce::Colour::fromFloatRGBA(1, 0.87f, 0.70f, 1));
    int dark = 0;
    for (int y = header; y < header + 3 * rh; y++)
        for (int x = 60; x < 300; x++)
            dark += image.getPixelAt(x, y).getBrightness() < 0.5f;
    EXPECT_GT(dark, 60) << "no text in the rows";
    juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_console_table.png");
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

}  // namespace
