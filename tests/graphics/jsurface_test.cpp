// jsurface_test.cpp - image surfaces over the system's own pixels and over
// caller memory (premultiplied or not), their pixels, locks, scrolling and
// device offset, and drawing them into contexts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "graphics/jgraphics_internal.h"
#include "graphics/surface_probe.h"

namespace {

// How often the free function ran, and with which argument last.
struct FreeLog {
    // Stays 0 until the surface lets go of the memory, so a test can tell "not yet" from "once"
    // and "twice".
    int calls = 0;
    void *last = nullptr;
};

// The argument is the log itself, so one pointer both finds the counters and proves that the
// surface hands back the argument it was given.
void note_free(void *arg)
{
    auto *log = static_cast<FreeLog *>(arg);
    ++log->calls;
    log->last = arg;
}

// The surface works in the caller's buffer: creation rewrites the colour bytes there, and the
// buffer must outlive the surface. The free function is due when the last reference goes, not at
// the first destroy.
TEST(JSurface, PremultiplyingScalesColourBytesByAlphaAndRunsTheFreeFunctionOnce)
{
    // Two rows of two pixels, rows 12 bytes apart (4 bytes of padding).
    std::vector<uint8_t> px = {200, 100, 50, 255, 200, 100, 50, 0, 0, 0, 0, 0,
                               200, 100, 50, 128, 255, 255, 255, 1, 9, 9, 9, 9};
    FreeLog log;
    // The stride of 12 is more than the 8 bytes that two pixels need, so code that took the rows
    // as packed would scale the wrong bytes in the second row.
    t_jsurface *s = jgraphics_image_surface_create_for_data_premult(px.data(), JGRAPHICS_FORMAT_ARGB32, 2, 2, 12,
                                                                    note_free, &log);
    ASSERT_NE(s, nullptr);
    // At alpha 128, 200 gives (25600 + 127) / 256 = 100 and 50 gives (6400 + 127) / 256 = 25; at
    // alpha 1, 255 gives 382 / 256 = 1. The opaque pixel is expected back as it was, and alpha 0
    // clears the colour.
    const std::vector<uint8_t> want = {200, 100, 50, 255, 0, 0, 0, 0, 0, 0, 0, 0,
                                       100, 50, 25, 128, 1, 1, 1, 1, 9, 9, 9, 9};
    EXPECT_EQ(px, want);  // (c * a + 127) / 256; padding untouched
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 2);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 2);

    // The toolkit image reads the caller's memory in place.
    juce::Image *image = jgraphics_surface_get_juce_image(s);
    ASSERT_NE(image, nullptr);
    // Column 0 of row 1 starts at byte 12, so its alpha is byte 15, the 128 in the second row.
    EXPECT_EQ(image->getPixelAt(0, 1).getAlpha(), 128);
    px[4 * 0 + 3] = 7;  // first pixel's alpha, changed behind the image's back
    EXPECT_EQ(image->getPixelAt(0, 0).getAlpha(), 7);

    // The reference adds a second owner, so the first destroy below only gives one up and the
    // second ends the surface.
    EXPECT_EQ(jgraphics_surface_reference(s), s);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(log.calls, 0);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, &log);
}

// Three bytes a pixel leave no alpha to scale by, so the bytes must come through as they are. With
// no free function given, the vector simply keeps its memory.
TEST(JSurface, OtherFormatsAreWrappedUnchanged)
{
    std::vector<uint8_t> px = {10, 20, 30, 40, 50, 60};
    t_jsurface *s =
        jgraphics_image_surface_create_for_data_premult(px.data(), JGRAPHICS_FORMAT_RGB24, 2, 1, 6, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(px, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    jgraphics_surface_destroy(s);
}

TEST(JSurface, MemoryThatCannotHoldTheImageIsRefusedUntouched)
{
    // Sixteen bytes hold exactly 2 x 2 pixels at stride 8, so each case below departs from a
    // layout that would fit.
    std::vector<uint8_t> px(16, 100);
    FreeLog log;
    struct Case {
        const char *what;
        uint8_t *data;
        kro_int width, height, stride;
    };
    // Four pixels need 16 bytes a row, more than the stride of 8. The absurd size has a stride
    // that is just enough for a row (4 * 2^20 = 2^22), so the row check alone would let it
    // through; the whole would be 2^42 bytes.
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
    // A refused call takes no ownership: the free function must not run, and the memory stays with
    // the caller.
    EXPECT_EQ(log.calls, 0);
}

TEST(JSurface, NewImagesAreClearedAndAtLeastOnePixel)
{
    // A width of 0 is raised to 1 while the valid height of 3 is kept, so callers get a usable
    // surface and not null.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 0, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 3);
    // Row 2 is the last one, so a clear that stopped short would show here.
    EXPECT_EQ(jgraphics_surface_get_juce_image(s)->getPixelAt(0, 2).getARGB(), 0u);
    EXPECT_EQ(jgraphics_surface_get_juce_image(s)->getFormat(), juce::Image::ARGB);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(jgraphics_image_surface_get_width(nullptr), 0);
    jgraphics_surface_destroy(nullptr);
}

// ==== Pixels ================================================================

TEST(JSurface, PixelsOutsideTheImageReadClearAndTakeNoWrites)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 3, 2);
    jgraphics_image_surface_set_pixel(s, 2, 1, {1, 0.5, 0, 1});
    jgraphics_image_surface_set_pixel(s, 0, 0, {1, 0, 0, 0.5});
    EXPECT_EQ(pixel(s, 2, 1), (Rgba8{255, 128, 0, 255}));
    // At half opacity the red byte is stored as about 128 and divided by alpha again when read,
    // which can lose a step or two.
    const Rgba8 half = pixel(s, 0, 0);  // kept premultiplied: red within 2 of full
    EXPECT_NEAR(half.r, 255, 2);
    EXPECT_EQ(half.a, 128);
    // The first four lie one step beyond each side. In the last, four bytes a pixel times 2^30
    // would overflow a 32-bit offset, so the bounds must be checked before any address is worked
    // out.
    const int outside[][2] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {1 << 30, 1 << 30}};
    for (const auto &p : outside) {
        jgraphics_image_surface_set_pixel(s, p[0], p[1], {1, 1, 1, 1});
        // The nines make sure that the zeros below were written by the call and are not left over.
        t_jrgba c = {9, 9, 9, 9};
        jgraphics_image_surface_get_pixel(s, p[0], p[1], &c);
        EXPECT_EQ(c.red + c.green + c.blue + c.alpha, 0) << p[0] << " " << p[1];
    }
    t_jrgba c = {9, 9, 9, 9};
    jgraphics_image_surface_get_pixel(nullptr, 0, 0, &c);
    EXPECT_EQ(c.alpha, 0);
    jgraphics_image_surface_set_pixel(nullptr, 0, 0, c);
    // The rectangle runs to (7, 6), but only (2, 1) lies within the 3 x 2 image; the half red
    // pixel at (0, 0) must survive.
    jgraphics_image_surface_clear(s, 2, 1, 5, 5);  // clipped to the image
    EXPECT_EQ(pixel(s, 2, 1).a, 0);
    EXPECT_EQ(pixel(s, 0, 0).a, 128);
    jgraphics_image_surface_clear(nullptr, 0, 0, 1, 1);
    jgraphics_surface_destroy(s);
}

TEST(JSurface, LocksReachThePixelsOfRectanglesInsideTheImageOnly)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 3);
    kro_int line = 0, step = 0;
    // The pointer is to the rectangle's own first pixel, (1, 1), not to the image's; line and step
    // are the byte distances to the next row and the next pixel.
    unsigned char *p = jgraphics_image_surface_lockpixels(s, 1, 1, 2, 2, &line, &step);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(step, 4);
    EXPECT_GE(line, 16);
    // One row down and one pixel right of (1, 1), then the fourth byte, alpha. The colour bytes
    // are still 0 from the cleared image, hence black.
    p[line + step + 3] = 255;  // pixel (2, 2): opaque black
    jgraphics_image_surface_unlockpixels(s, p);
    EXPECT_EQ(pixel(s, 2, 2), (Rgba8{0, 0, 0, 255}));
    EXPECT_TRUE(s->locks.empty());
    // This lock starts at (0, 0), so the same pixel (2, 2) is now two rows and two steps away.
    const unsigned char *r = jgraphics_image_surface_lockpixels_readonly(s, 0, 0, 4, 3, &line, &step);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[2 * line + 2 * step + 3], 255);
    jgraphics_image_surface_unlockpixels_readonly(s, const_cast<unsigned char *>(r));
    // In turn: left of the image, 3 + 2 past the width of 4, 2 + 2 past the height of 3, no width
    // at all, and wider than the image. A rectangle is refused whole, not clipped.
    const kro_int bad[][4] = {{-1, 0, 1, 1}, {3, 0, 2, 1}, {0, 2, 1, 2}, {0, 0, 0, 1}, {0, 0, 5, 1}};
    for (const auto &b : bad) {
        EXPECT_EQ(jgraphics_image_surface_lockpixels(s, b[0], b[1], b[2], b[3], &line, &step), nullptr);
        EXPECT_EQ(line, 0);
    }
    EXPECT_EQ(jgraphics_image_surface_lockpixels(nullptr, 0, 0, 1, 1, nullptr, nullptr), nullptr);
    jgraphics_surface_destroy(s);  // with a lock never released: freed with the surface
}

TEST(JSurface, ScrollingMovesPixelsAndReportsTheAreaLeftBehind)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 100);
    jgraphics_image_surface_set_pixel(s, 5, 5, {0, 0, 1, 1});
    t_jpath *invalid = nullptr;
    // The pixel at y 5 lands at 15, and the top ten rows, which nothing moved into, come back as
    // the invalid path.
    jgraphics_image_surface_scroll(s, 0, 0, 100, 100, 0, 10, &invalid);
    EXPECT_EQ(pixel(s, 5, 15), (Rgba8{0, 0, 255, 255}));
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->path.getBounds(), juce::Rectangle<float>(0, 0, 100, 10));
    // The caller owns the returned path and must destroy it before the variable is used for the
    // next call.
    jgraphics_path_destroy(invalid);
    // The square 10..30 moves to 5..25 across and 13..33 down. Left behind are the columns 25..30
    // and the rows 10..13; (15, 20) is covered by moved pixels and so is not invalid.
    jgraphics_image_surface_scroll(s, 10, 10, 20, 20, -5, 3, &invalid);  // an L-shaped strip
    EXPECT_TRUE(invalid->path.contains(28, 11));
    EXPECT_TRUE(invalid->path.contains(27, 28));
    EXPECT_FALSE(invalid->path.contains(15, 20));
    jgraphics_path_destroy(invalid);
    jgraphics_image_surface_scroll(s, 0, 0, 10, 10, 200, 200, nullptr);  // all outside: nothing moves
    jgraphics_image_surface_scroll(nullptr, 0, 0, 10, 10, 1, 1, &invalid);
    jgraphics_surface_destroy(s);
}

TEST(JSurface, TheDeviceOffsetMovesTheGraphicsOriginByWholePixels)
{
    Canvas c(10, 10);
    // The fractions are kept for the getter, but the origin moves by whole pixels only, to (3, 2).
    jgraphics_surface_set_device_offset(c.surface, 3.7, 2.2);
    double x, y;
    jgraphics_surface_get_device_offset(c.surface, &x, &y);
    EXPECT_EQ(x, 3.7);
    EXPECT_EQ(y, 2.2);
    jgraphics_rectangle_fill_fast(c.g, 0, 0, 1, 1);
    EXPECT_EQ(c.at(3, 2).a, 255);
    // Truncation towards zero gives (-3, -2) and brings the origin back to (0, 0); rounding down
    // would give (-4, -3) and leave it off by one.
    jgraphics_surface_set_device_offset(c.surface, 0, 0);  // back by (-3.7, -2.2), truncated
    jgraphics_rectangle_fill_fast(c.g, 0, 0, 1, 1);
    EXPECT_EQ(c.at(0, 0).a, 255);
    jgraphics_surface_get_device_offset(nullptr, &x, nullptr);
    EXPECT_EQ(x, 0);
}

// ==== Drawing surfaces into contexts ========================================

TEST(JSurface, DrawingScalesTheSourceRectangleIntoTheMappedDestination)
{
    t_jsurface *img = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    jgraphics_image_surface_set_pixel(img, 0, 0, {1, 0, 0, 1});
    jgraphics_image_surface_set_pixel(img, 1, 0, {0, 1, 0, 1});
    Canvas c(20, 20);
    jgraphics_translate(c.g, 2, 2);
    // The source is the top row only, as the bottom row is clear. Moved by (2, 2), the destination
    // covers columns 2..9 and rows 2..5, so (9, 5) is its last pixel and column 10 and row 6 are
    // the first outside.
    jgraphics_image_surface_draw(c.g, img, {0, 0, 2, 1}, {0, 0, 8.4, 4});  // dst rounds to 8 x 4
    look(c.surface, "surface_draw");
    EXPECT_EQ(c.at(2, 2), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(c.at(9, 5), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(c.at(10, 2).a, 0);
    EXPECT_EQ(c.at(2, 6).a, 0);
    jgraphics_set_source_rgba(c.g, 0, 0, 0, 0.5);  // the solid colour's opacity
    // Translations add up: 2 + 10.7 = 12.7 across and 2 + 10 = 12 down. This spot is clear of the
    // first drawing, so the alpha read there is that of the second alone.
    jgraphics_translate(c.g, 10.7, 10);  // unscaled at (12, 12) truncated
    jgraphics_image_surface_draw_fast(c.g, img);
    EXPECT_NEAR(c.at(12, 12).a, 128, 1);
    EXPECT_EQ(c.at(12, 12).r, 255);
    EXPECT_EQ(c.at(13, 12).g, 255);
    jgraphics_image_surface_draw(c.g, nullptr, {0, 0, 1, 1}, {0, 0, 1, 1});
    // A source rectangle without width must be passed over, as must the null surface above.
    jgraphics_image_surface_draw(c.g, img, {0, 0, 0, 1}, {0, 0, 1, 1});
    jgraphics_surface_destroy(img);
}

}  // namespace
