// jcolor_test.cpp - matrices, colours, colour attributes, rectangle tests and
// placement, rounding and the toolkit conversions of the drawing layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/jgraphics.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "graphics/jgraphics_internal.h"

using kro_test::flt;
using kro_test::lng;

namespace {

// ---------------------------------------------------------------------------
// Colours to and from the toolkit

TEST(JColor, ToolkitColoursAreLimitedScaledAndRoundedHalvesUp)
{
    struct Case {
        t_jrgba in;
        juce::uint8 r, g, b, a;
    };
    // Each channel is limited to 0..1, multiplied by 255 and rounded with halves going up: 0.5
    // gives 127.5 and so 128, 0.3 gives 76.5 and so 77, and 1.2 is cut to 1 before scaling.
    const Case cases[] = {
        {{1.2, -0.1, 0.5, 1}, 255, 0, 128, 255},
        {{0.2, 0.3, -0.5, 1}, 51, 77, 0, 255},
        {{0, 0, 0, 0}, 0, 0, 0, 0},
        {{std::nan(""), 1, 0.5, std::nan("")}, 0, 255, 128, 0},  // not a number: 0
    };
    for (const Case &c : cases) {
        const juce::Colour k = juce_color_from_jrgba(c.in);
        EXPECT_EQ(std::vector<int>({k.getRed(), k.getGreen(), k.getBlue(), k.getAlpha()}),
                  std::vector<int>({c.r, c.g, c.b, c.a}));
    }
    // The byte casts pick the constructor with a byte alpha rather than the one with a float
    // alpha. The way back divides by 255, so 51 gives 0.2.
    const t_jrgba back = jrgba_from_juce_color(juce::Colour(juce::uint8(255), 0, 51, juce::uint8(255)));
    EXPECT_DOUBLE_EQ(back.red, 1.0);
    EXPECT_DOUBLE_EQ(back.blue, 0.2);
}

TEST(JColor, ClipCompareAndCopyWorkComponentwiseAndIgnoreNull)
{
    // Red, green and alpha lie outside 0..1 and get pulled to the nearer end, while 0.25 has to
    // come through unchanged.
    t_jrgba c = {1.5, -2, 0.25, 3};
    jgraphics_clip_rgba(&c);
    const t_jrgba clipped = {1, 0, 0.25, 1};
    EXPECT_EQ(jrgba_compare(&c, &clipped), 1);
    t_jrgba d = {};
    EXPECT_EQ(jrgba_compare(&c, &d), 0);
    // A null side compares as unequal (0) instead of being read.
    EXPECT_EQ(jrgba_compare(&c, nullptr), 0);
    jrgba_copy(&d, &c);
    EXPECT_EQ(jrgba_compare(&c, &d), 1);
    // These two calls have no result to check; the test only requires that they return.
    jrgba_copy(nullptr, &c);
    jgraphics_clip_rgba(nullptr);
}

TEST(JColor, AtomsGiveAColourOnlyFromThreeOrMore)
{
    // The 9s are a marker no conversion here would produce, so red still being 9 shows that the
    // refused call left the target alone.
    t_jrgba c = {9, 9, 9, 9};
    t_atom two[] = {flt(0.5), flt(0.25)};
    EXPECT_EQ(atoms_to_jrgba(2, two, &c), -1);
    EXPECT_EQ(c.red, 9);

    // Float and integer atoms may be mixed: the integer 1 is read as 1.0. With three atoms the
    // missing alpha becomes 1.
    t_atom three[] = {flt(0.5), lng(1), flt(0.25)};
    EXPECT_EQ(atoms_to_jrgba(3, three, &c), 0);
    const t_jrgba want = {0.5, 1, 0.25, 1};
    EXPECT_EQ(jrgba_compare(&c, &want), 1);

    // jrgba_to_atoms takes no count, so the caller must provide room for four atoms.
    t_atom out[4];
    jrgba_to_atoms(&want, out);
    EXPECT_EQ(kro_test::describe_all(4, out),
              (std::vector<std::string>{kro_test::describe(flt(0.5)), kro_test::describe(flt(1)),
                                        kro_test::describe(flt(0.25)), kro_test::describe(flt(1))}));
}

// ---------------------------------------------------------------------------
// Colour attributes

struct t_painted {
    // The header stays the first member, because the pointer from object_alloc is cast straight to
    // t_painted.
    t_object ob;    // header
    // Its offset is given to the class in painted_class, so moving the field is fine as long as
    // offsetof is used there.
    void *obex;     // extension table
    t_jrgba color;  // the "color" attribute: four doubles
};

// Builds the class on the first call and returns that same class afterwards, since the lambda
// initialises a function-local static. Nothing here registers the class by name; the fixture
// passes the pointer directly to object_alloc.
t_class *painted_class()
{
    static t_class *c = [] {
        t_class *k = class_new("jcolor_test_painted", nullptr, nullptr, kro_int(sizeof(t_painted)), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(t_painted, obex)));
        // Four float64 values starting at color match the four doubles of t_jrgba, which lets the
        // tests compare the field directly with what went through the attribute.
        class_addattr(k, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               kro_int(offsetof(t_painted, color))));
        return k;
    }();
    return c;
}

// Gives every test its own painted object, so a colour stored by one test can't leak into the
// next. attr() looks the attribute up by name and supplies the object that the setters expect as
// their second argument.
class JColorAttr : public ::testing::Test {
protected:
    void SetUp() override { x_ = static_cast<t_painted *>(object_alloc(painted_class())); }
    void TearDown() override { object_free(x_); }
    t_object *attr() { return object_attr_get(x_, gensym("color")); }
    t_painted *x_ = nullptr;
};

TEST_F(JColorAttr, SetAndGetGoThroughTheAttribute)
{
    // All four parts are exact binary fractions, so the comparisons below can be exact even if a
    // value passes through a narrower float.
    const t_jrgba c = {0.5, 0.25, 0.125, 0.75};
    object_attr_setjrgba(&x_->ob, gensym("color"), &c);
    EXPECT_EQ(jrgba_compare(&x_->color, &c), 1);
    t_jrgba read = {};
    EXPECT_EQ(object_attr_getjrgba(&x_->ob, gensym("color"), &read), 0);
    EXPECT_EQ(jrgba_compare(&read, &c), 1);
    // An unknown attribute name is reported as 1, while a successful read gives 0.
    EXPECT_EQ(object_attr_getjrgba(&x_->ob, gensym("nosuchattr"), &read), 1);
}

TEST_F(JColorAttr, TheInstalledSetterWritesAtTheOffsetWithAlphaOneWhenMissing)
{
    t_atom three[] = {flt(0.5), flt(0.25), flt(1)};
    // The setter is called directly with the attribute object, and the result is read from the
    // field rather than through the getter, so the offset itself is put to the test.
    EXPECT_EQ(jgraphics_attr_setrgba(&x_->ob, attr(), 3, three), 0);
    const t_jrgba want = {0.5, 0.25, 1, 1};
    EXPECT_EQ(jrgba_compare(&x_->color, &want), 1);
}

TEST_F(JColorAttr, TheAliasSetterDividesBy255AndStoresOnItselfWithoutAlias)
{
    // Integer parts on a 0..255 scale: 255 becomes 1.0 and 128 becomes about 0.502. The absent
    // blue is stored as 0 and alpha as 1. As this attribute has no alias, the colour lands in
    // color itself.
    t_atom two[] = {lng(255), lng(128)};
    EXPECT_EQ(jgraphics_attr_setrgb_alias(&x_->ob, attr(), 2, two), 0);
    EXPECT_DOUBLE_EQ(x_->color.red, 1.0);
    EXPECT_NEAR(x_->color.green, 128 / 255.0, 1e-6);  // through a 32-bit float atom
    EXPECT_EQ(x_->color.blue, 0.0);
    EXPECT_EQ(x_->color.alpha, 1.0);
}

TEST(JColor, AttributeGetterAndSetterOfAStoredColourNeedFourAtoms)
{
    t_jrgba c = {0.5, 0.25, 0.125, 1};
    // Starting from a zero count and a null pointer makes the getter allocate the atoms. The
    // caller then owns them and frees them with sysmem_freeptr at the end.
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(jrgba_attr_get(&c, &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    t_jrgba d = {};
    // Three atoms are refused here, unlike in atoms_to_jrgba, which would fill in the alpha.
    EXPECT_EQ(jrgba_attr_set(&d, 3, av), -1);
    EXPECT_EQ(jrgba_attr_set(&d, 4, av), 0);
    EXPECT_EQ(jrgba_compare(&c, &d), 1);
    sysmem_freeptr(av);
}

// ---------------------------------------------------------------------------
// Matrices

struct Mapped {
    double x, y;
};

// Transforms its own copies of x and y, because the library call overwrites the coordinates it is
// given.
Mapped map(const t_jmatrix &m, double x, double y)
{
    jgraphics_matrix_transform_point(&m, &x, &y);
    return {x, y};
}

TEST(JMatrix, OperationsApplyAfterTheMatrixAndInvertUndoes)
{
    t_jmatrix rot, scaled, translate, scale, product, inverse;
    jgraphics_matrix_init_rotate(&rot, juce::MathConstants<double>::halfPi);
    jgraphics_matrix_init_scale(&scaled, 2, 2);
    // Translating an existing matrix adds a step after it: the origin is scaled to 0 and then
    // moved to 10, not moved first and doubled to 20.
    jgraphics_matrix_translate(&scaled, 10, 0);
    jgraphics_matrix_init_translate(&translate, 10, 0);
    jgraphics_matrix_init_scale(&scale, 2, 2);
    // The first operand acts first: the origin moves to 10 and is then doubled to 20. Swapping the
    // operands would give 10.
    jgraphics_matrix_multiply(&product, &translate, &scale);
    // This matrix maps (x, y) to (2x + 6, 4y + 8), so (1, 1) goes to (8, 12) and the inverse must
    // bring (8, 12) back to (1, 1).
    jgraphics_matrix_init(&inverse, 2, 0, 0, 4, 6, 8);
    jgraphics_matrix_invert(&inverse);
    struct Case {
        const char *what;
        t_jmatrix m;
        double x, y, want_x, want_y;
    };
    const Case cases[] = {
        {"rotation by a quarter turn", rot, 1, 0, 0, 1},
        {"scale then translate", scaled, 0, 0, 10, 0},
        {"translation followed by scale", product, 0, 0, 20, 0},
        {"inverse", inverse, 8, 12, 1, 1},
    };
    for (const Case &c : cases) {
        const Mapped p = map(c.m, c.x, c.y);
        EXPECT_NEAR(p.x, c.want_x, 1e-6) << c.what;
        EXPECT_NEAR(p.y, c.want_y, 1e-6) << c.what;
    }
}

TEST(JMatrix, TheToolkitTransformCarriesTheFieldsInItsOwnOrder)
{
    t_jmatrix m;
    // Six different values make any swapped pair of fields visible. The toolkit names its fields
    // row by row, while jgraphics_matrix_init takes them column by column, hence 1 3 5 and 2 4 6
    // below.
    jgraphics_matrix_init(&m, 1, 2, 3, 4, 5, 6);
    const juce::AffineTransform t = juce_transform_from_jmatrix(m);
    EXPECT_EQ(std::vector<float>({t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12}),
              std::vector<float>({1, 3, 5, 2, 4, 6}));
    const t_jmatrix back = jmatrix_from_juce_transform(t);
    // A byte comparison is possible because these small whole numbers survive the toolkit's float
    // fields exactly.
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);
}

// ---------------------------------------------------------------------------
// Rectangles and numbers

TEST(JRect, IntersectionExcludesTouchingEdgesAndEmptyFirstRectangles)
{
    struct Case {
        t_rect a, b;
        kro_int want;
    };
    // A hit is -1, not 1. Sharing only the edge at x = 10 is no overlap. Emptiness counts only for
    // the first rectangle: a zero-sized second one lying inside still gives -1.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, -1},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, 0},
        {{0, 0, 0, 10}, {-5, -5, 20, 20}, 0},
        {{0, 0, 10, 10}, {2, 2, 0, 0}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jgraphics_rectintersectsrect(&c.a, &c.b), c.want) << c.b.x << " " << c.b.width;
}

TEST(JRect, ContainmentIncludesEdges)
{
    // r covers x 1 to 31 and y 2 to 42. inside shares three of its edges and still counts as
    // contained, whereas across starts at x = 0, left of r.
    const t_rect r = {1, 2, 30, 40}, inside = {1, 2, 29, 40}, across = {0, 2, 10, 10};
    EXPECT_EQ(jgraphics_rectcontainsrect(&r, &r), -1);
    EXPECT_EQ(jgraphics_rectcontainsrect(&r, &inside), -1);
    EXPECT_EQ(jgraphics_rectcontainsrect(&r, &across), 0);
}

TEST(JRect, PointTestsIncludeLeftAndTopEdgesAndSkipRoundedCorners)
{
    const t_rect r = {0, 0, 100, 50};
    struct Case {
        t_pt pt;
        kro_int in_rect, in_rounded;  // rounded: radii 10 and 10
    };
    // Here a hit is 1. With radius 10 the top-left corner is centred on (10, 10): (1, 1) is about
    // 12.7 away and falls outside, (5, 5) is about 7.1 away and stays in. x = 100 and y = 50 are
    // already outside the plain rectangle.
    const Case cases[] = {
        {{0, 25}, 1, 1},     {{100, 25}, 0, 0},  {{50, 50}, 0, 0},  {{50, 0}, 1, 1},
        {{1, 1}, 1, 0},      {{98, 48}, 1, 0},   {{5, 5}, 1, 1},    {{50, 25}, 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jgraphics_ptinrect(c.pt, r), c.in_rect) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(jgraphics_ptinroundedrect(c.pt, r, 10, 10), c.in_rounded) << c.pt.x << "," << c.pt.y;
    }
}

TEST(JRect, PlacementPrefersBelowThenAboveThenRightThenLeftAndStaysInside)
{
    const t_rect within = {0, 0, 200, 100};
    struct Case {
        const char *what;
        t_rect near;
        t_pt want;
    };
    // For "above", below would end at 90 + 30 = 120, past 100, so y becomes 80 - 30 = 50. For
    // "right", below would end exactly at 100 and above would start exactly at 0, and neither is
    // taken. The last case keeps y = 20 but moves x from 190 to 200 - 30 = 170.
    const Case cases[] = {
        {"below", {10, 10, 20, 10}, {10, 20}},
        {"above", {10, 80, 20, 10}, {10, 50}},
        {"right", {10, 30, 20, 40}, {30, 30}},
        {"left", {170, 30, 20, 40}, {140, 30}},
        {"below, pulled inside on the right", {190, 10, 20, 10}, {170, 20}},
    };
    for (const Case &c : cases) {
        t_rect r = {0, 0, 30, 30};
        jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(&r, &c.near, &within);
        EXPECT_EQ(r.x, c.want.x) << c.what;
        EXPECT_EQ(r.y, c.want.y) << c.what;
        EXPECT_EQ(r.width, 30) << c.what;
    }
}

TEST(JRect, RoundingTakesHalvesUpward)
{
    // The negative cases tell this apart from rounding away from zero: -2.5 goes up to -2, while
    // -0.6 is nearer to -1.
    const std::pair<double, kro_int> cases[] = {{2.5, 3}, {-2.5, -2}, {2.49, 2}, {-0.6, -1}};
    for (auto [in, want] : cases)
        EXPECT_EQ(jgraphics_round(in), want) << in;
}

TEST(JRect, ToolkitRectanglesTruncateAndIgnoreNull)
{
    // Each field is cut toward zero by itself: -2.5 becomes -2, not -3, and the width 10.7 becomes
    // 10 regardless of where the right edge at 12.6 falls.
    const t_rect r = {1.9, -2.5, 10.7, 4};
    juce::Rectangle<int> k;
    juce_rect_from_rect(&r, &k);
    EXPECT_EQ(k, juce::Rectangle<int>(1, -2, 10, 4));
    t_rect back = {};
    rect_from_juce_rect(&k, &back);
    EXPECT_EQ(back.x, 1);
    juce_rect_from_rect(nullptr, &k);
    rect_from_juce_rect(&k, nullptr);
}

TEST(JText, ConvertUtf8KeepsTheTextInItsHandle)
{
    const char text[] = "caf\xc3\xa9 \xe2\x82\xac";
    // sizeof counts the terminating zero, so the handle holds a complete C string and the size
    // check below includes that byte.
    t_handle h = sysmem_newhandle(kro_int(sizeof text));
    std::memcpy(*h, text, sizeof text);
    convert_utf8(h);
    // The text is read through the handle again, not through a pointer kept from before the call,
    // so the check holds even if the block has moved.
    EXPECT_STREQ(*h, text);
    EXPECT_EQ(sysmem_handlesize(h), kro_int(sizeof text));
    sysmem_freehandle(h);
    convert_utf8(nullptr);
}

}  // namespace
