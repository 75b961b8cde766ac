// midisetupwindow_test.cpp - the MIDI setup window in the program on the
// private X server: a document sends "midisetup" to "kro" twice (what File >
// MIDI Setup sends) and one window "MIDI Setup" shows at its first place,
// 400 x 400 at (300, 100), with a row for each port of the loopback driver
// beside the program, input rows and output rows in their own stripes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// Pixels of the image within 4 of the colour 0xRRGGBB.
int count_colour(XImage *image, int width, int height, unsigned long rgb)
{
    int n = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const unsigned long p = rgb_at(image, x, y);
            bool near = true;
            for (int shift : {16, 8, 0})
                near = near && std::abs(int((p >> shift) & 255) - int((rgb >> shift) & 255)) <= 4;
            n += near ? 1 : 0;
        }
    return n;
}

TEST(MidiSetupWindow, TheMidiSetupMessageShowsOneWindowWithAStripedRowPerPort)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, document_sending_kro_twice("midisetup", "20,600,200,120"));
    run.start();
    ASSERT_TRUE(run.started());
    std::vector<ShownWindow> shown = wait_for_titled(d, "MIDI Setup");
    ASSERT_EQ(shown.size(), 1u) << run.output();
    // The window is read once it is at its place with its rows' stripes drawn.
    EXPECT_TRUE(wait_for("the MIDI Setup window painted at its place", [&] {
        shown = titled(d, "MIDI Setup");
        if (shown.size() != 1 || shown[0].x != 300 || shown[0].y + shown[0].height != 500)
            return false;
        XImage *image = XGetImage(d, shown[0].id, 0, 0, unsigned(shown[0].width), unsigned(shown[0].height), AllPlanes,
                                  ZPixmap);
        if (!image)
            return false;
        bool drawn = true;
        for (unsigned long rgb : {0xFCFCE0ul, 0xF5F7D5ul, 0xEEFFFFul, 0xE6F2EFul})
            drawn = drawn && count_colour(image, shown[0].width, shown[0].height, rgb) > 2000;
        XDestroyImage(image);
        return drawn;
    }));
    ASSERT_EQ(shown.size(), 1u) << "the second \"midisetup\" showed the same window";
    const ShownWindow &w = shown[0];
    // The content starts at the remembered rectangle; a menu bar may stand above it.
    EXPECT_EQ(w.x, 300);
    EXPECT_EQ(w.width, 400);
    EXPECT_EQ(w.y + w.height, 500);
    save_screen(d, "/tmp/kro_midisetupwindow.png", w.x, w.y, w.width, w.height);

    XImage *image = XGetImage(d, w.id, 0, 0, unsigned(w.width), unsigned(w.height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The two output rows in the output stripes (rows of 21 pixels; the
    // cells' texts and boxes cover part of each); the input rows and the
    // bands below the rows in the input stripes.
    struct Stripe {
        const char *name;
        unsigned long rgb;
        int most;
    };
    for (const Stripe &s : {Stripe{"input, even row", 0xFCFCE0, 400 * 400}, Stripe{"input, odd row", 0xF5F7D5, 400 * 400},
                            Stripe{"output, even row", 0xEEFFFF, 21 * 400}, Stripe{"output, odd row", 0xE6F2EF, 21 * 400}}) {
        const int n = count_colour(image, w.width, w.height, s.rgb);
        EXPECT_GT(n, 2000) << s.name;
        EXPECT_LT(n, s.most) << s.name;
    }
    XDestroyImage(image);
}

}  // namespace
