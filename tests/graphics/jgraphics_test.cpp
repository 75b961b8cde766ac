// jgraphics_test.cpp - image surfaces over the system's own pixels and over
// caller memory (premultiplied or not), and the mouse position headless.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "kro/jgraphics.h"

namespace {

// How often the free function ran, and with which argument last.
struct FreeLog {
    int calls = 0;
    void *last = nullptr;
};

void note_free(void *arg)
{
    // The argument is the log itself, so recording it shows that the pointer given at creation
    // came back unchanged.
    auto *log = static_cast<FreeLog *>(arg);
    ++log->calls;
    log->last = arg;
}

TEST(JSurface, PremultiplyingScalesColourBytesByAlphaAndRunsTheFreeFunctionOnce)
{
    // Two rows of two pixels, rows 12 bytes apart (4 bytes of padding).
    std::vector<uint8_t> px = {200, 100, 50, 255, 200, 100, 50, 0, 0, 0, 0, 0,
                               200, 100, 50, 128, 255, 255, 255, 1, 9, 9, 9, 9};
    FreeLog log;
    t_jsurface *s = jgraphics_image_surface_create_for_data_premult(px.data(), JGRAPHICS_FORMAT_ARGB32, 2, 2, 12,
                                                                    note_free, &log);
    ASSERT_NE(s, nullptr);
    // An opaque pixel keeps its bytes and alpha 0 clears the colours. At alpha 128, 200 becomes
    // (25600 + 127) / 256 = 100 and 50 becomes 25. At alpha 1, 255 becomes 382 / 256 = 1.
    const std::vector<uint8_t> want = {200, 100, 50, 255, 0, 0, 0, 0, 0, 0, 0, 0,
                                       100, 50, 25, 128, 1, 1, 1, 1, 9, 9, 9, 9};
    EXPECT_EQ(px, want);  // (c * a + 127) / 256; padding untouched
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 2);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 2);

    // The toolkit image reads the caller's memory in place.
    juce::Image *image = jgraphics_surface_get_juce_image(s);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAt(0, 1).getAlpha(), 128);
    px[4 * 0 + 3] = 7;  // first pixel's alpha, changed behind the image's back
    EXPECT_EQ(image->getPixelAt(0, 0).getAlpha(), 7);

    // The surface now has two references. The first destroy must leave the caller's memory alone;
    // the second releases the surface and runs the free function.
    EXPECT_EQ(jgraphics_surface_reference(s), s);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(log.calls, 0);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, &log);
}

TEST(JSurface, OtherFormatsAreWrappedUnchanged)
{
    std::vector<uint8_t> px = {10, 20, 30, 40, 50, 60};
    // Three bytes per pixel carry no alpha, so there is nothing to scale. The free function may be
    // null when the caller keeps the memory.
    t_jsurface *s =
        jgraphics_image_surface_create_for_data_premult(px.data(), JGRAPHICS_FORMAT_RGB24, 2, 1, 6, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(px, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    jgraphics_surface_destroy(s);
}

TEST(JSurface, MemoryThatCannotHoldTheImageIsRefusedUntouched)
{
    // Exactly enough for 2 x 2 pixels of 4 bytes with a stride of 8, so the cases below fail
    // because of their own bad value.
    std::vector<uint8_t> px(16, 100);
    FreeLog log;
    struct Case {
        const char *what;
        uint8_t *data;
        kro_int width, height, stride;
    };
    // Four pixels need 16 bytes, more than the stride of 8. In the last case the stride does fit
    // the width, 4 x 2^20 = 2^22, so the total of 2^42 bytes has to be what is refused.
    const Case cases[] = {
        {"null data", nullptr, 2, 2, 8},
        {"rows shorter than the pixels", px.data(), 4, 1, 8},
        {"zero width", px.data(), 0, 2, 8},
        {"negative height", px.data(), 2, -1, 8},
        {"negative stride", px.data(), 2, 2, -8},
        {"absurd size", px.data(), 1 << 20, 1 << 20, 1 << 22},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jgraphics_image_surface_create_for_data_premult(c.data, JGRAPHICS_FORMAT_ARGB32, c.width, c.height,
                                                                  c.stride, note_free, &log),
                  nullptr)
            << c.what;
    EXPECT_EQ(px, std::vector<uint8_t>(16, 100));
    // After a refusal the memory still belongs to the caller, so the free function must not have
    // run.
    EXPECT_EQ(log.calls, 0);
}

TEST(JSurface, NewImagesAreClearedAndAtLeastOnePixel)
{
    // A width of 0 is raised to 1, while the valid height of 3 stays as it is.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 0, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 3);
    EXPECT_EQ(jgraphics_surface_get_juce_image(s)->getPixelAt(0, 2).getARGB(), 0u);
    EXPECT_EQ(jgraphics_surface_get_juce_image(s)->getFormat(), juce::Image::ARGB);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(jgraphics_image_surface_get_width(nullptr), 0);
    jgraphics_surface_destroy(nullptr);
}

TEST(JMouse, WithoutADisplayTheMouseIsAtTheOrigin)
{
    // Starting away from zero shows that both results are written.
    kro_int x = 5, y = 5;
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    jmouse_getposition_global(nullptr, nullptr);
}

}  // namespace
