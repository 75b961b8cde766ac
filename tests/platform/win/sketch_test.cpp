// sketch_test.cpp - sketch native images on Windows (bottom-up DIB sections
// presented top row first) and a wgl context drawing into one.
#include <gtest/gtest.h>

#include <windows.h>

#include <GL/gl.h>

#include "graphics/sketchsys.h"
#include "graphics/sketchtext.h"

namespace {

// Exercises native images through pixel access, copying, flipping, a GL context and text drawing,
// and reads the results back mostly with sketch_native_image_getpixelchar. The tests hold their
// images in Image, which creates the native image and frees it at the end of the scope, so an
// ASSERT that returns early still releases it. Hand on im and not the Image itself, as every Image
// frees its pointer when it goes.
struct Image {
    t_sketch_native_image *im;
    Image(kro_int w, kro_int h) : im(sketch_native_image_new(w, h)) {}
    ~Image() { sketch_native_image_free(im); }
};

TEST(WinSketchImage, DataIsTheTopRowAndTheStrideWalksDown)
{
    Image i(10, 4);
    ASSERT_NE(i.im, nullptr);
    BITMAP b;
    ASSERT_EQ(GetObjectA(reinterpret_cast<HBITMAP>(i.im), sizeof b, &b), int(sizeof b));
    auto *data = static_cast<unsigned char *>(sketch_native_image_getdata(i.im));
    kro_int stride = sketch_native_image_getrowstride(i.im);
    // Ten pixels of four bytes make a 40-byte row, and the stride is negative because the next row
    // down lies earlier in memory: from the data pointer at byte 120, three strides reach byte 0.
    EXPECT_EQ(stride, -40);
    EXPECT_EQ(data, static_cast<unsigned char *>(b.bmBits) + 3 * 40);  // the last stored row
    EXPECT_EQ(data + 3 * stride, b.bmBits);                             // the first stored row
    ASSERT_EQ(sketch_native_image_setpixelchar(i.im, 0, 3, 9, 8, 7, 6), 0);
    EXPECT_EQ(static_cast<unsigned char *>(b.bmBits)[0], 7);  // blue of the bottom row
    EXPECT_EQ(sketch_native_image_getwidth(i.im), 10);
    EXPECT_EQ(sketch_native_image_getheight(i.im), 4);
    EXPECT_EQ(sketch_native_image_getwidth(nullptr), -1);
    EXPECT_EQ(sketch_native_image_getdata(nullptr), nullptr);
}

TEST(WinSketchImage, FloatPixelsAreClampedAndTruncated)
{
    Image i(2, 2);
    // 1.5 is clamped to 1 and stored as 255, -0.2 is clamped to 0, and 0.5 * 255 = 127.5 loses its
    // fraction and gives 127.
    ASSERT_EQ(sketch_native_image_setpixelfloat(i.im, 1, 1, 1.5f, -0.2f, 0.5f, 1.0f), 0);
    unsigned char rgba[4];
    ASSERT_EQ(sketch_native_image_getpixelchar(i.im, 1, 1, rgba), 0);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 127);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(sketch_native_image_setpixelfloat(i.im, 2, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(sketch_native_image_getpixelchar(i.im, 0, -1, rgba), -1);
}

TEST(WinSketchImage, HalfSizeCopyAveragesBlocks)
{
    Image src(4, 4), dst(2, 2);
    for (kro_int y = 0; y < 4; ++y)
        for (kro_int x = 0; x < 4; ++x)
            sketch_native_image_setpixelchar(src.im, x, y, (unsigned char)(x * 10 + y * 40), 0, 0, 255);
    ASSERT_EQ(sketch_native_image_copypixels(dst.im, src.im, SKETCH_COPY_SRCDOUBLE, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f), 0);
    unsigned char rgba[4];
    // Each destination pixel is the mean of a 2 by 2 source block; the first is (0 + 10 + 40 + 50)
    // / 4 = 25.
    int expected[2][2] = {{(0 + 10 + 40 + 50) / 4, (20 + 30 + 60 + 70) / 4},
                          {(80 + 90 + 120 + 130) / 4, (100 + 110 + 140 + 150) / 4}};
    for (kro_int y = 0; y < 2; ++y)
        for (kro_int x = 0; x < 2; ++x) {
            sketch_native_image_getpixelchar(dst.im, x, y, rgba);
            EXPECT_EQ(rgba[0], expected[y][x]) << x << "," << y;
        }
}

TEST(WinSketchImage, NegativeDestinationStartsInsideTheSource)
{
    Image src(6, 1), dst(6, 1);
    for (kro_int x = 0; x < 6; ++x)
        sketch_native_image_setpixelchar(src.im, x, 0, (unsigned char)(x + 1), 0, 0, 255);
    // With the destination at -3, source column 3 is the first to land inside, at column 0, with
    // value 3 + 1 = 4; column 5 lands at 2.
    ASSERT_EQ(sketch_native_image_copypixels(dst.im, src.im, 0, -3, 0, 0, 0, 0, 0, 0, 0, 1.0f), 0);
    unsigned char rgba[4];
    sketch_native_image_getpixelchar(dst.im, 0, 0, rgba);
    EXPECT_EQ(rgba[0], 4);
    sketch_native_image_getpixelchar(dst.im, 3, 0, rgba);
    EXPECT_EQ(rgba[0], 0);  // nothing left to copy there
}

TEST(WinSketchImage, FlipAndTransposeWorkOnTheTopDownView)
{
    Image i(2, 3), t(3, 2);
    sketch_native_image_setpixelchar(i.im, 1, 0, 5, 0, 0, 0);
    ASSERT_EQ(sketch_native_image_swapxy(t.im, i.im), 0);
    unsigned char rgba[4];
    sketch_native_image_getpixelchar(t.im, 0, 1, rgba);
    EXPECT_EQ(rgba[0], 5);
    // swapxy wrote to t, so i still has its pixel at (1, 0); flipping both axes moves it to (2 - 1
    // - 1, 3 - 1 - 0) = (0, 2).
    ASSERT_EQ(sketch_native_image_flip(i.im, 1, 1), 0);
    sketch_native_image_getpixelchar(i.im, 0, 2, rgba);
    EXPECT_EQ(rgba[0], 5);
    EXPECT_EQ(sketch_native_image_clearchannelchar(i.im, 4, 0), -1);
}

TEST(WinSketchContext, GlClearsTheImage)
{
    Image i(8, 8);
    t_sketch_context_options options = {SKETCH_CONTEXT_DEPTH, 0, 0};
    t_sketch_context *c = sketch_create_context(i.im, &options);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sketch_getcontext_sys(), c);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL may still hold the clear back, so it has to finish before the pixels are read straight
    // from the image.
    glFinish();
    unsigned char rgba[4];
    ASSERT_EQ(sketch_native_image_getpixelchar(i.im, 3, 3, rgba), 0);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 0);
    // The context goes first, while the image it draws into still exists; i is freed at the end of
    // the scope.
    sketch_destroy_context(c);
    EXPECT_EQ(sketch_getcontext_sys(), nullptr);
}

}  // namespace

namespace {

// The left-most and right-most columns with a lit pixel (-1 when none).
std::pair<int, int> lit_columns(t_sketch_native_image *im)
{
    int first = -1, last = -1;
    for (kro_int x = 0; x < sketch_native_image_getwidth(im); ++x)
        for (kro_int y = 0; y < sketch_native_image_getheight(im); ++y) {
            unsigned char rgba[4];
            sketch_native_image_getpixelchar(im, x, y, rgba);
            // The text is white on black, so red alone shows coverage; the threshold of 64 passes
            // over faint smoothed edges.
            if (rgba[0] > 64) {
                if (first < 0)
                    first = int(x);
                last = int(x);
                break;
            }
        }
    return {first, last};
}

const float kWhite[4] = {1, 1, 1, 1};

TEST(WinSketchText, LeftTextMovesThePenAndRightTextEndsAtX)
{
    Image i(120, 40);
    sketch_native_image_clearchar(i.im, 0, 0, 0, 255);
    float x = 10;
    int width = sketch_text_draw(i.im, "Liberation Sans", 16, "HIH", kWhite, {"left", "", false}, &x, 30);
    ASSERT_GT(width, 10);
    EXPECT_EQ(x, 10.0f + float(width));
    std::pair<int, int> left = lit_columns(i.im);
    EXPECT_GE(left.first, 10);
    EXPECT_LE(left.second, 10 + width);
    EXPECT_EQ(sketch_text_inkwidth("Liberation Sans", 16, "HIH"), float(width));

    sketch_native_image_clearchar(i.im, 0, 0, 0, 255);
    // Right alignment puts the end of the text at x, so its ink must lie between 100 - width and
    // 100, with width taken from the left-aligned draw of the same string.
    x = 100;
    sketch_text_draw(i.im, "Liberation Sans", 16, "HIH", kWhite, {"right", "", false}, &x, 30);
    EXPECT_EQ(x, 100.0f);  // the pen stays
    std::pair<int, int> right = lit_columns(i.im);
    EXPECT_LE(right.second, 100);
    EXPECT_GE(right.first, 100 - width);
    EXPECT_EQ(sketch_text_draw(i.im, "", 16, "x", kWhite, {"left", "", false}, &x, 30), 0);
}

}  // namespace
