// midisetup_display_test.cpp - the MIDI setup window on the private X server:
// File > MIDI Setup (the interface file's item, processed as a chosen menu
// item) opens the window "MIDI Setup" with one row per port of the loopback
// driver, painted in the stripes of their direction; the "On" check box
// switches its port off; closing and choosing the item again shows the
// window where it was.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/machoglue.h"
#include "inspector/jmidisetup.h"
#include "kro/attrargs.h"
#include "kro/jdataview.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/json.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "midi/sysmidi.h"
#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"
#include "support/waiting.h"
#include "window_lookup.h"
#include "patcher/jpatcher_internal.h"
#include "obex/json_internal.h"
#include "kernel/textprefs_internal.h"
#include "kernel/qelem_internal.h"

using namespace kro_test;
namespace fs = std::filesystem;

namespace {

// The program's X server and toolkit are set up by patcherviewcommands_test.cpp.

// Runs the toolkit's loop and the program's queues (the window comes to the
// front through the low-priority queue, as in the program).
void pump(int ms)
{
    for (int i = 0; i < ms / 20; i++) {
        sched_dequeue();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
}

// Runs both until done answers true (a failure naming what after a generous
// deadline).
::testing::AssertionResult pump_until(const std::string &what, const std::function<bool()> &done)
{
    return kro_test::wait_with(what, done, [] { pump(20); });
}

// The id of the File menu's item whose command sends message, or 0.
kro_int file_item(const char *message)
{
    t_object *file = jmenu_lookup(gensym("filemenu"));
    if (!file)
        return 0;
    for (t_jmenuitem *item : jmenu_items(file))
        if (item->command && item->command->message == gensym(message))
            return item->id;
    return 0;
}

bool near(juce::Colour c, double r, double g, double b)
{
    return std::abs(c.getRed() - int(r * 255 + 0.5)) <= 3 && std::abs(c.getGreen() - int(g * 255 + 0.5)) <= 3 &&
           std::abs(c.getBlue() - int(b * 255 + 0.5)) <= 3;
}

// Pixels of a table row (0 the first) near the colour, in a strip of the
// "Name" column right of its text.
int stripe_pixels(const juce::Image &image, int header, int rowheight, int row, double r, double g, double b)
{
    int n = 0;
    const int top = header + row * rowheight;
    for (int y = top + 1; y < top + rowheight - 1; y++)
        for (int x = 200; x < 208; x++)
            n += near(image.getPixelAt(x, y), r, g, b) ? 1 : 0;
    return n;
}

class MidiSetupDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        textpreferences_setfolder(config.path.c_str());
        jpatcher_api_init();
        static bool bound = false;
        if (!bound)
            machoglue_init();  // the driver reaches the system through the stub
        bound = true;
        fs::create_directories(drivers);
        fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "mididrivers" / "loopback.qzo",
                      drivers / "loopback.qzo");
        sysmidi_setdriverfolder_fortests(drivers.c_str());
        sysmidi_init();
        jsonreader_initclass();  // the interface file's reader is made by class name
        int16_t interfaces = 0;
        char name[KRO_PATH_MAX];
        ASSERT_EQ(path_frompathname(kro_fixture_path("../../interfaces").c_str(), &interfaces, name), 0);
        ASSERT_EQ(jmenu_interface_fromfile("krointerface.json", interfaces), 0);
        console_texts();
    }
    void TearDown() override
    {
        if (t_object *p = midisetup_patcher())
            object_free(p);
        pump(100);
        sysmidi_reset_fortests();
        sysmidi_setdriverfolder_fortests(nullptr);
        textpreferences_setfolder(nullptr);
    }
    TempDir config, folder;
    const fs::path drivers = fs::path(folder.path) / "drivers";
};

TEST_F(MidiSetupDisplay, TheFileMenuItemShowsThePortsAndTheWindowReopensWhereItWas)
{
    const kro_int item = file_item("midisetup");
    ASSERT_GT(item, 0) << "File > MIDI Setup";
    EXPECT_EQ(jmenu_process(item, nullptr), 0);
    (void)pump_until("the MIDI Setup window showing its four ports", [] {
        return window_titled("MIDI Setup") && window_titled("MIDI Setup")->isShowing() && midisetup_dataview() &&
               jdataview_getnumrows(midisetup_dataview()) == 4;
    });
    juce::TopLevelWindow *window = window_titled("MIDI Setup");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isShowing());
    t_jdataview *dv = midisetup_dataview();
    ASSERT_NE(dv, nullptr);
    ASSERT_EQ(jdataview_getnumrows(dv), 4);
    DataViewComponent *table = table_of(dv);
    ASSERT_NE(table, nullptr);
    EXPECT_GT(table->getWidth(), 300) << "the table fills the window";

    // Input rows in the input stripes, output rows in the output stripes.
    const juce::Image image = table->createComponentSnapshot(table->getLocalBounds());
    const int header = int(jdataview_getcolumnheaderheight(dv)), rh = int(table->rowHeight());
    EXPECT_EQ(rh, 21);
    const int strip = 8 * (rh - 2);
    EXPECT_GT(stripe_pixels(image, header, rh, 0, 0.99, 0.99, 0.878), strip / 2) << "input, even row";
    EXPECT_GT(stripe_pixels(image, header, rh, 1, .96, .97, .835), strip / 2) << "input, odd row";
    EXPECT_GT(stripe_pixels(image, header, rh, 2, .933, 1., 1.), strip / 2) << "output, even row";
    EXPECT_GT(stripe_pixels(image, header, rh, 3, .90, .95, .937), strip / 2) << "output, odd row";
    {
        const juce::Image shot = window->createComponentSnapshot(window->getLocalBounds());
        juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_midisetup.png");
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(shot, stream);
    }

    // The check box of the first row switches its port off.
    t_atom off;
    atom_setlong(&off, 0);
    jdataview_setcellvalue(dv, gensym("enable"), jdataview_id2row(dv, 0), 1, &off);
    auto *loop1 = static_cast<t_midiportinfo *>(linklist_getindex(sysmidi_portlist(1), 0));
    EXPECT_EQ(loop1->p_enabled, 0);

    // Moved, closed, and opened again from the menu: where it was.
    t_object *view = jpatcher_get_firstview(midisetup_patcher());
    ASSERT_NE(view, nullptr);
    auto view_at = [view] {
        double r[4] = {};
        object_attr_getdouble_array(view, gensym("rect"), 4, r);
        return juce::Point<double>(r[0], r[1]);
    };
    const juce::Point<double> from = view_at();
    window->setTopLeftPosition(window->getX() + 40, window->getY() + 30);
    (void)pump_until("the view's rect moved with the window", [&] { return view_at() == from + juce::Point<double>(40, 30); });
    const juce::Rectangle<int> moved = window->getBounds();
    object_method(view, gensym("close"));
    (void)pump_until("the MIDI Setup window closed", [] { return !window_titled("MIDI Setup") && !midisetup_patcher(); });
    EXPECT_EQ(window_titled("MIDI Setup"), nullptr);
    EXPECT_EQ(midisetup_patcher(), nullptr);
    EXPECT_EQ(jmenu_process(item, nullptr), 0);
    (void)pump_until("the MIDI Setup window shown again",
                     [] { return window_titled("MIDI Setup") && window_titled("MIDI Setup")->isShowing(); });
    window = window_titled("MIDI Setup");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getBounds(), moved);
    EXPECT_EQ(jdataview_getnumrows(midisetup_dataview()), 4);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

}  // namespace
