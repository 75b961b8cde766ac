// bitwrap_test.cpp - the resampling filters, their tables and two-pass
// resampling of 4-plane bitmaps, edges and sides of one pixel included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kro/bitwrap.h"
#include "graphics/bitwrap_internal.h"

namespace {

// A 4-plane bitmap whose planes all hold the same value per pixel.
struct Bitmap {
    int width, height;
    std::vector<unsigned char> bytes;
    // Holds a pointer into bytes. Resizing bytes, or copying a Bitmap, would leave wrap pointing
    // at the wrong buffer.
    t_bitwrap wrap;
    // The fill value 77 marks pixels that nothing has written. It is not among the results
    // expected below, so a skipped pixel shows up as a mismatch.
    Bitmap(int w, int h, std::vector<int> grey = {}) : width(w), height(h), bytes(size_t(w * h * 4), 77)
    {
        for (size_t i = 0; i < grey.size(); ++i)
            for (int k = 0; k < 4; ++k)
                bytes[i * 4 + k] = static_cast<unsigned char>(grey[i]);
        bitwrap_set(&wrap, bytes.data(), w, h, w * 4, 4, 8);
    }
    // Plane 0 of every pixel, row by row.
    std::vector<int> grey() const
    {
        // Only plane 0 is looked at. The test with different values in each plane covers the
        // others.
        std::vector<int> out;
        for (size_t i = 0; i < bytes.size(); i += 4)
            out.push_back(bytes[i]);
        return out;
    }
};

TEST(Bitwrap, TheFiltersHaveTheirShapes)
{
    // The box includes its right edge and leaves out its left one, so a sample halfway between two
    // pixels is counted once and not twice.
    EXPECT_EQ(bitwrap_box_filter(0.5), 1);
    EXPECT_EQ(bitwrap_box_filter(-0.5), 0);
    EXPECT_EQ(bitwrap_triangle_filter(-0.25), 0.75);
    // At distance 1 the bell is on its outer curve: 0.5 x (1 - 1.5)^2 = 0.125.
    EXPECT_EQ(bitwrap_bell_filter(1.0), 0.125);
    EXPECT_NEAR(bitwrap_bspline_filter(0), 2.0 / 3, 1e-12);
    EXPECT_NEAR(bitwrap_mitchell_filter(0), 16.0 / 18, 1e-12);
    EXPECT_NEAR(bitwrap_mitchell_filter(1), 1.0 / 18, 1e-12);
    EXPECT_EQ(bitwrap_lanczos3_filter(0), 1);
    // The sine of a multiple of pi does not come out as an exact zero in floating point, hence the
    // tolerance.
    EXPECT_NEAR(bitwrap_lanczos3_filter(2), 0, 1e-12);
    EXPECT_EQ(bitwrap_filter_filter(0.5), 0.5);
    // 3.5 lies outside the widest of these filters, Lanczos with a reach of 3, so each of them has
    // to give exactly 0.
    for (t_bitwrap_filter f : {bitwrap_triangle_filter, bitwrap_bell_filter, bitwrap_mitchell_filter,
                               bitwrap_lanczos3_filter, bitwrap_bspline_filter})
        EXPECT_EQ(f(3.5), 0);
    EXPECT_EQ(bitwrap_filter_default(), bitwrap_mitchell_filter);
}

// The triangle stretched to twice its width. It is not one of the built-in filters, so its support
// of 2 has to come from the caller.
double double_filter(double x) { return bitwrap_triangle_filter(x / 2); }

TEST(Bitwrap, SupportTablesComeFromTheFilterOrTheCaller)
{
    bitwrap_init();
    // 7 is wrong on purpose. For a built-in filter the caller's value is ignored and replaced by
    // the true one.
    double support = 7, *table = nullptr;
    ASSERT_EQ(bitwrap_filter_support(bitwrap_bell_filter, &support, &table), 0);
    EXPECT_EQ(support, 1.5);
    // Entry n holds the filter at n / 16384, so index 0 is the centre and 16384 is distance 1.
    EXPECT_EQ(table[0], 0.75);
    EXPECT_EQ(table[24576], 0.0);  // n = 1.5 x 16384: f(1.5)
    EXPECT_EQ(table[16384], 0.125);

    support = 2;
    double *custom = nullptr, *again = nullptr;
    ASSERT_EQ(bitwrap_filter_support(double_filter, &support, &custom), 0);
    EXPECT_EQ(support, 2);
    // Distance 1 is halved by double_filter, and the triangle at 0.5 is 0.5.
    EXPECT_EQ(custom[16384], 0.5);
    ASSERT_EQ(bitwrap_filter_support(double_filter, &support, &again), 0);
    EXPECT_EQ(again, custom);  // kept, not made twice
    // NaN needs a check of its own, since it compares false with everything and would slip past a
    // plain "not above 0". 1e9 is positive, but at 16384 entries per unit it would ask for a table
    // of about 1.6e13 values.
    for (double bad : {0.0, -1.0, double(NAN), 1e9}) {
        support = bad;
        EXPECT_EQ(bitwrap_filter_support(double_filter, &support, &custom), -1) << bad;
    }
    EXPECT_EQ(bitwrap_filter_support(nullptr, &support, &custom), -1);
    // The pointers in table, custom and again are dead after this. table is fetched again below
    // before it is read.
    bitwrap_quit();  // frees every table; asking again builds them anew
    // 0 is refused for a caller's filter but does no harm here, because the box filter brings its
    // own support.
    support = 0;
    ASSERT_EQ(bitwrap_filter_support(bitwrap_box_filter, &support, &table), 0);
    EXPECT_EQ(support, 0.5);
    EXPECT_EQ(table[0], 1);
}

TEST(Bitwrap, ResamplingGivesTheKnownValues)
{
    struct Case {
        const char *what;
        int sw, sh;
        std::vector<int> source;
        int dw, dh;
        t_bitwrap_filter filter;
        // Corner pixels map onto corner pixels, so going from 2 to 3 puts the new pixel at 0.5.
        // The top row 0, 100 gives 50 between them, the bottom row 200, 255 gives 227.5, stored as
        // 228, and the centre is the mean of all four, 138.75, stored as 139.
        std::vector<int> want;
    };
    std::vector<int> ramp(16);
    for (int i = 0; i < 16; ++i)
        ramp[size_t(i)] = i * 17;
    // A black to white step. The Mitchell filter has negative weights further out, so near the
    // step the sums fall below 0 and rise above 255 and have to be clamped to fit a byte.
    const std::vector<int> edge = {0, 0, 255, 255};
    // In the shrinking case the triangle is 3 times as wide, with weights 1, 2/3 and 1/3 before
    // division by 3. The left end is (0 + 2 x 2/3 x 60 + 2 x 1/3 x 120) / 3 = 53.3, which is
    // stored as 53.
    const Case cases[] = {
        {"same size copies", 4, 4, ramp, 4, 4, bitwrap_triangle_filter, ramp},
        {"2x2 to 3x3 averages", 2, 2, {0, 100, 200, 255}, 3, 3, bitwrap_triangle_filter,
         {0, 50, 100, 100, 139, 178, 200, 228, 255}},
        {"a hard edge rings and is clamped", 4, 1, edge, 7, 1, bitwrap_mitchell_filter, {0, 0, 14, 127, 241, 255, 255}},
        {"the same edge on two rows", 4, 2, {0, 0, 255, 255, 0, 0, 255, 255}, 7, 2, bitwrap_mitchell_filter,
         {0, 0, 14, 127, 241, 255, 255, 0, 0, 14, 127, 241, 255, 255}},
        // Shrinking widens the filter: each end gathers its neighbours, mirrored.
        {"shrinking 4 to 2", 4, 1, {0, 60, 120, 180}, 2, 1, bitwrap_triangle_filter, {53, 147}},
        {"one pixel is replicated", 1, 1, {90}, 3, 2, bitwrap_mitchell_filter, {90, 90, 90, 90, 90, 90}},
        {"one column to many", 1, 2, {10, 250}, 4, 2, bitwrap_lanczos3_filter, {10, 10, 10, 10, 250, 250, 250, 250}},
        {"to one pixel", 3, 1, {40, 80, 120}, 1, 1, bitwrap_box_filter, {40}},
        // Indices mirrored past a source narrower than the filter are clamped.
        {"a narrow source under a wide filter", 2, 1, {0, 200}, 9, 1, bitwrap_lanczos3_filter,
         {0, 5, 20, 43, 72, 105, 139, 172, 200}},
    };
    for (const Case &k : cases) {
        Bitmap src(k.sw, k.sh, k.source), dst(k.dw, k.dh);
        ASSERT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, k.filter, 0), 0) << k.what;
        EXPECT_EQ(dst.grey(), k.want) << k.what;
    }
}

// NaN at the centre and 0 elsewhere, so a destination pixel lying exactly on a source pixel gets a
// sum that is not a number.
double broken_filter(double x) { return x == 0 ? std::nan("") : 0.0; }

TEST(Bitwrap, SumsThatAreNotANumberStoreZero)
{
    Bitmap src(2, 1, {100, 200}), dst(3, 1);
    ASSERT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, broken_filter, 1), 0);
    // Converting NaN to an integer is undefined in C++, so the result has to be set explicitly.
    // The two end pixels lie on source pixels and meet the NaN. The middle one, at 0.5, has only
    // zero weights.
    EXPECT_EQ(dst.grey(), (std::vector<int>{0, 0, 0}));
}

TEST(Bitwrap, EveryPlaneIsResampledAndRowsMayRunUpward)
{
    Bitmap src(2, 2), dst(3, 3);
    // One row per plane, with the pixels in the order top left, top right, bottom left, bottom
    // right. The loop below interleaves them, so pixel p has plane k at byte p * 4 + k.
    const unsigned char planes[4][4] = {{0, 100, 200, 255}, {255, 200, 100, 0}, {10, 10, 10, 10}, {0, 0, 0, 40}};
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 4; ++k)
            src.bytes[size_t(p * 4 + k)] = planes[k][p];
    // The destination's rows upward: data at the last row, a negative step.
    bitwrap_set(&dst.wrap, dst.bytes.data() + 2 * 12, 3, 3, -12, 4, 8);
    ASSERT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, bitwrap_triangle_filter, 1), 0);
    // The middle row of three is the same row counted from either end, so this offset holds for
    // upward rows too.
    const unsigned char *centre = &dst.bytes[size_t(1 * 12 + 1 * 4)];
    EXPECT_EQ(centre[0], 139);
    EXPECT_EQ(centre[1], 139);  // 255 200 100 0: the mean rounds the same
    EXPECT_EQ(centre[2], 10);
    // (0 + 0 + 0 + 40) / 4 = 10, from a single pixel that is not 0.
    EXPECT_EQ(centre[3], 10);
    EXPECT_EQ(dst.bytes[size_t(2 * 12)], 0);  // the top-left source pixel lands on the bottom row
    // The first row in memory is the last row of the picture, so it starts with the bottom left
    // source pixel, 200.
    EXPECT_EQ(dst.bytes[0], 200);
}

TEST(Bitwrap, BitmapsThatDoNotMatchAreRefusedUntouched)
{
    Bitmap src(2, 2, {1, 2, 3, 4}), dst(3, 3);
    // Compared after the refusals, to show that they come before anything is written.
    const std::vector<unsigned char> before = dst.bytes;
    struct Case {
        const char *what;
        kro_int src_planes, dst_planes, src_depth, dst_depth;
        t_bitwrap_filter filter;
    };
    const Case cases[] = {
        {"3 planes", 3, 3, 8, 8, bitwrap_triangle_filter},
        {"planes differ", 4, 1, 8, 8, bitwrap_triangle_filter},
        {"depths differ", 4, 4, 8, 16, bitwrap_triangle_filter},
        {"no filter", 4, 4, 8, 8, nullptr},
    };
    // Each round sets the planes and depths of both bitmaps, so nothing carries over from the case
    // before.
    for (const Case &k : cases) {
        bitwrap_planecount_set(&src.wrap, k.src_planes);
        bitwrap_planecount_set(&dst.wrap, k.dst_planes);
        bitwrap_bitdepth_set(&src.wrap, k.src_depth);
        bitwrap_bitdepth_set(&dst.wrap, k.dst_depth);
        EXPECT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, k.filter, 1), -1) << k.what;
        EXPECT_EQ(dst.bytes, before) << k.what;
    }
    // Makes the pair valid again, so that the zero width is the only reason left for a refusal.
    // The source depth is already 8 from the last case.
    bitwrap_planecount_set(&src.wrap, 4);
    bitwrap_planecount_set(&dst.wrap, 4);
    bitwrap_bitdepth_set(&dst.wrap, 8);
    bitwrap_width_set(&dst.wrap, 0);
    EXPECT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, bitwrap_triangle_filter, 1), -1);
    // The width is put back before the data pointer is taken away, again to leave one fault at a
    // time.
    bitwrap_width_set(&dst.wrap, 3);
    bitwrap_data_set(&src.wrap, nullptr);
    EXPECT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, bitwrap_triangle_filter, 1), -1);
    EXPECT_EQ(bitwrap_interp(nullptr, &dst.wrap, bitwrap_triangle_filter, 1), -1);
    EXPECT_EQ(dst.bytes, before);
}

TEST(Bitwrap, FieldAccessorsAndTheOffscreenWrapper)
{
    t_bitwrap b{};
    // Made dirty first, to show that bitwrap_set clears the reserved field as well.
    b.reserved[0] = 5;
    char data[4];
    // The numbers are all different so that a mixed-up field would be noticed. They describe no
    // possible bitmap, as one pixel of 4 planes does not fit in 3 bytes: the values are stored
    // without being checked against each other.
    EXPECT_EQ(bitwrap_set(&b, data, 1, 2, 3, 4, 8), 0);
    EXPECT_EQ(b.reserved[0], 0);
    EXPECT_EQ(bitwrap_data_get(&b), data);
    EXPECT_EQ(bitwrap_width_get(&b), 1);
    EXPECT_EQ(bitwrap_height_get(&b), 2);
    EXPECT_EQ(bitwrap_rowbytes_get(&b), 3);
    EXPECT_EQ(bitwrap_planecount_get(&b), 4);
    EXPECT_EQ(bitwrap_bitdepth_get(&b), 8);
    EXPECT_EQ(bitwrap_height_set(&b, 9), 0);
    EXPECT_EQ(bitwrap_height_get(&b), 9);
    // With no bitmap the setters return 1, where success is 0, and the getters return 0 or null. A
    // getter's 0 therefore does not tell a missing bitmap from an empty one.
    EXPECT_EQ(bitwrap_rowbytes_set(nullptr, 1), 1);
    EXPECT_EQ(bitwrap_width_get(nullptr), 0);
    EXPECT_EQ(bitwrap_data_get(nullptr), nullptr);
    EXPECT_EQ(bitwrap_set(nullptr, data, 1, 1, 1, 1, 1), 1);
    EXPECT_EQ(bitwrap_wrap_gworld(&b, nullptr, nullptr), 1);
    EXPECT_EQ(bitwrap_width_get(&b), 1);  // described nothing
}

}  // namespace
