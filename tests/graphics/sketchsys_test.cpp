// sketchsys_test.cpp - native images: layout, pixel conversions, fills,
// copies with clipping, blending and 2 x 2 scaling, channel operations,
// mirroring and size limits.
#include <gtest/gtest.h>

#include "graphics/sketchsys.h"
#include "graphics/sketch_support.h"

using sketch_test::bytes_at;

namespace {

// A w x h image whose pixel (x, y) holds r = x, g = y, b = 10 * x + y, a = 255.
t_sketch_native_image *ramp(int w, int h)
{
    // The caller frees the image. Components are bytes, so sizes must keep 10 * x + y within 255;
    // the largest ramp here, 8 x 8, ends at 77.
    t_sketch_native_image *im = sketch_native_image_new(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sketch_native_image_setpixelchar(im, x, y, x, y, 10 * x + y, 255);
    return im;
}

TEST(SketchNativeImage, RowsAreSixteenByteAlignedAndPixelsConvertByTruncation)
{
    t_sketch_native_image *im = sketch_native_image_new(10, 3);
    // Ten pixels of 4 bytes take 40 bytes, rounded up to the next multiple of 16.
    EXPECT_EQ(sketch_native_image_getrowstride(im), 48);
    EXPECT_EQ(sketch_native_image_getwidth(im), 10);
    EXPECT_EQ(sketch_native_image_setpixelfloat(im, 2, 1, 0.5f, 0.5f, 0.5f, 0.5f), 0);
    // 0.5 * 255 = 127.5 loses its fraction, so reading the pixel back gives 127 / 255 and not the
    // 0.5 that was written.
    EXPECT_EQ(bytes_at(im, 2, 1), (std::vector<int>{127, 127, 127, 127}));
    float rgba[4];
    sketch_native_image_getpixelfloat(im, 2, 1, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 127 / 255.0f);
    // Blue, green, red, alpha in memory.
    sketch_native_image_setpixelchar(im, 0, 0, 1, 2, 3, 4);
    const auto *data = static_cast<unsigned char *>(sketch_native_image_getdata(im));
    EXPECT_EQ((std::vector<int>{data[0], data[1], data[2], data[3]}), (std::vector<int>{3, 2, 1, 4}));
    // Column 10 is one past the last of a 10-wide image. Setters and getters report a bad position
    // with -1 and success with 0.
    EXPECT_EQ(sketch_native_image_setpixelfloat(im, 10, 0, 1, 1, 1, 1), -1);
    EXPECT_EQ(sketch_native_image_getpixelfloat(im, 0, -1, rgba), -1);
    EXPECT_EQ(sketch_native_image_getwidth(nullptr), -1);
    sketch_native_image_free(im);
}

TEST(SketchNativeImage, SidesOutsideOneTo16384AreRefused)
{
    // Each side is tried beyond its limit while the other is valid, so a check of the area alone
    // would not pass: 16385 x 1 is a small image but still refused.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {16385, 1}, {1, 16385}})
        EXPECT_EQ(sketch_native_image_new(w, h), nullptr) << w << " x " << h;
    t_sketch_native_image *im = sketch_native_image_new(16384, 1);
    ASSERT_NE(im, nullptr);
    sketch_native_image_free(im);
}

TEST(SketchNativeImage, CopyClipsAtNegativeDestinationCorners)
{
    t_sketch_native_image *src = ramp(4, 4), *dst = sketch_native_image_new(4, 4);
    // The destination corner is (-2, 1), and the zero sizes after it take the whole source.
    // Clipping moves the source start along with the corner, so destination (x, y) receives source
    // (x + 2, y - 1): (0, 1) gets (2, 0), which holds 2, 0, 20.
    ASSERT_EQ(sketch_native_image_copypixels(dst, src, 0, -2, 1, 0, 0, 0, 0, 0, 0, 1.0f), 0);
    EXPECT_EQ(bytes_at(dst, 0, 1), (std::vector<int>{2, 0, 20, 255}));
    EXPECT_EQ(bytes_at(dst, 1, 3), (std::vector<int>{3, 2, 32, 255}));
    EXPECT_EQ(bytes_at(dst, 2, 1), (std::vector<int>{0, 0, 0, 0}));  // beyond the copied columns
    EXPECT_EQ(bytes_at(dst, 0, 0), (std::vector<int>{0, 0, 0, 0}));  // above the copied rows
    // Wholly outside: nothing copied, no failure.
    EXPECT_EQ(sketch_native_image_copypixels(dst, src, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1.0f), 0);
    // A missing source is a failure, unlike a copy that clips to nothing, which returns 0.
    EXPECT_EQ(sketch_native_image_copypixels(dst, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f), -1);
    sketch_native_image_free(src);
    sketch_native_image_free(dst);
}

TEST(SketchNativeImage, BlendingWeighsColourAndKeepsTheDestinationAlpha)
{
    t_sketch_native_image *src = sketch_native_image_new(1, 1), *dst = sketch_native_image_new(1, 1);
    struct Case {
        kro_int flags;
        float alpha;
        // Zero in the first two cases, which would leave the destination's colour unchanged if the
        // blend used it; with SKETCH_COPY_CONSTALPHA the weight comes from the alpha argument
        // instead.
        int src_alpha;
        std::vector<int> expect;
    } cases[] = {
        {SKETCH_COPY_BLEND | SKETCH_COPY_CONSTALPHA, 1.0f, 0, {200, 100, 50, 77}},  // 255 counts as 256
        {SKETCH_COPY_BLEND | SKETCH_COPY_CONSTALPHA, 0.5f, 0, {109, 59, 34, 77}},   // weight 127
        {SKETCH_COPY_BLEND, 1.0f, 128, {110, 60, 35, 77}},                          // the source's alpha, 128
        {SKETCH_COPY_CONSTALPHA, 0.5f, 9, {200, 100, 50, 127}},                    // copy, alpha replaced
    };
    // Each blended component is (source * weight + destination * (256 - weight)) / 256, truncated.
    // For red at weight 127 that is (200 * 127 + 20 * 129) / 256 = 109.3, so 109. Both pixels are
    // written anew in each pass because the copy overwrites the destination.
    for (const Case &c : cases) {
        sketch_native_image_setpixelchar(src, 0, 0, 200, 100, 50, c.src_alpha);
        sketch_native_image_setpixelchar(dst, 0, 0, 20, 20, 20, 77);
        sketch_native_image_copypixels(dst, src, c.flags, 0, 0, 0, 0, 0, 0, 0, 0, c.alpha);
        EXPECT_EQ(bytes_at(dst, 0, 0), c.expect) << c.flags << " " << c.alpha;
    }
    sketch_native_image_free(src);
    sketch_native_image_free(dst);
}

TEST(SketchNativeImage, DoubledImagesAverageOrRepeatTwoByTwoBlocks)
{
    t_sketch_native_image *big = ramp(8, 8), *small = sketch_native_image_new(4, 4);
    sketch_native_image_copypixels(small, big, SKETCH_COPY_SRCDOUBLE, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f);
    // Block (2, 4) (3, 4) (2, 5) (3, 5): red mean 2.5 -> 2, green 4.5 -> 4, blue (24 + 25 + 34 + 35) / 4.
    EXPECT_EQ(bytes_at(small, 1, 2), (std::vector<int>{2, 4, 29, 255}));
    t_sketch_native_image *again = sketch_native_image_new(8, 8);
    // The opposite direction: each small pixel fills a 2 x 2 block, so the average from small (1,
    // 2) returns at all four places it was taken from. The detail lost by averaging does not come
    // back.
    sketch_native_image_copypixels(again, small, SKETCH_COPY_DSTDOUBLE, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f);
    for (auto [x, y] : {std::pair{2, 4}, {3, 4}, {2, 5}, {3, 5}})
        EXPECT_EQ(bytes_at(again, x, y), (std::vector<int>{2, 4, 29, 255}));
    for (t_sketch_native_image *im : {big, small, again})
        sketch_native_image_free(im);
}

TEST(SketchNativeImage, ChannelOperations)
{
    t_sketch_native_image *im = sketch_native_image_new(3, 1), *other = sketch_native_image_new(3, 1);
    sketch_native_image_setpixelchar(im, 0, 0, 200, 0, 0, 255);
    // Channels are numbered by their byte in memory, so 2 is red. The value is scaled, then offset
    // in units of full intensity: 200 * 0.5 + 0.1 * 255 = 125.5, truncated to 125.
    EXPECT_EQ(sketch_native_image_adjustchannel(im, 2, 0.5f, 0.1f), 0);
    EXPECT_EQ(bytes_at(im, 0, 0)[0], 125);
    EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("alpha")), 3);
    EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("purple")), -1);
    EXPECT_EQ(sketch_native_image_clearchannelchar(im, -1, 9), -1);
    EXPECT_EQ(sketch_native_image_adjustchannel(im, 4, 1, 0), -1);
    // The two refused calls, with channels just below and just above the valid 0 to 3, must leave
    // the pixels as they were.
    EXPECT_EQ(bytes_at(im, 0, 0)[0], 125);
    // Alpha into red, inverted.
    sketch_native_image_copychannel(other, im, SKETCH_COPY_INVERT, 2, 3, 1.0f);
    // Pixel 0 has alpha 255, which inverts to 0. Pixel 1 was never written, so its alpha of 0
    // inverts to 255.
    EXPECT_EQ(bytes_at(other, 0, 0)[0], 0);
    EXPECT_EQ(bytes_at(other, 1, 0)[0], 255);
    sketch_native_image_clearchannelfloat(im, 1, 1.0f);
    EXPECT_EQ(bytes_at(im, 2, 0)[1], 255);
    sketch_native_image_free(im);
    sketch_native_image_free(other);
}

TEST(SketchNativeImage, FlipAndTranspose)
{
    t_sketch_native_image *im = ramp(3, 2);
    // Mirrors left to right: columns 0 and 2 trade places and the middle one of the odd width
    // stays. The later top-to-bottom flip works on this result, not on the original ramp.
    sketch_native_image_flip(im, 1, 0);
    EXPECT_EQ(bytes_at(im, 0, 0)[0], 2);
    EXPECT_EQ(bytes_at(im, 1, 0)[0], 1);
    sketch_native_image_flip(im, 0, 1);
    EXPECT_EQ(bytes_at(im, 0, 0)[1], 1);
    // The target needs the source's sides exchanged, 2 x 3 for 3 x 2. Source (2, 1) then lands at
    // (1, 2).
    t_sketch_native_image *turned = sketch_native_image_new(2, 3);
    sketch_native_image_swapxy(turned, im);
    EXPECT_EQ(bytes_at(turned, 1, 2), bytes_at(im, 2, 1));
    sketch_native_image_free(im);
    sketch_native_image_free(turned);
}

}  // namespace
