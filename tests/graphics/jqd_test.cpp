// jqd_test.cpp - the pen-and-rectangle drawing calls: segments with their
// pen offset and caps, erasing, wedges, rectangle and point arithmetic, the
// colour conversions, recorded polygons.
#include <gtest/gtest.h>

#include "graphics/surface_probe.h"
#include "kro/jqd.h"
#include "kro/objnew.h"

namespace {

// A canvas together with the drawing object that works on it. The canvas is declared first because
// the object is created from its context, and the destructor frees the object while the canvas
// still exists.
struct Qd {
    Canvas canvas;
    t_qd *qd;
    explicit Qd(int size = 20) : canvas(size, size), qd(qd_new(canvas.g)) {}
    ~Qd() { object_free(qd); }
    // Inked and empty are not opposites: a smoothed edge pixel with alpha between 1 and 200 is
    // neither, so tests probe away from edges.
    bool inked(int x, int y) const { return canvas.at(x, y).a > 200; }
    bool empty(int x, int y) const { return canvas.at(x, y).a == 0; }
};

TEST(Qd, AStraightSegmentIsOffsetByHalfThePenWithSquareCaps)
{
    Qd q;
    qd_PenSize(q.qd, 2, 2);
    qd_LineTo(q.qd, 10, 0);  // stroked from (1, 1) to (11, 1), caps reaching 0 and 12
    EXPECT_EQ(jgraphics_get_line_cap(q.canvas.g), 2);
    EXPECT_EQ(jgraphics_get_line_width(q.canvas.g), 2);
    EXPECT_TRUE(q.inked(0, 0));
    EXPECT_TRUE(q.inked(11, 1));
    EXPECT_TRUE(q.empty(12, 1));
    EXPECT_TRUE(q.empty(5, 2));
    t_pt pen;
    qd_GetPenLoc(q.qd, &pen);
    // The reported pen position is the plain end point (10, 0), without the half-pen offset used
    // for the stroke.
    EXPECT_EQ(pen.x, 10);
    EXPECT_EQ(pen.y, 0);
}

TEST(Qd, ADiagonalSegmentHasRoundCaps)
{
    Qd q;
    qd_PenSize(q.qd, 2, 2);
    qd_LineTo(q.qd, 10, 10);
    // The cap style depends on the segment's direction: 1, round, for this slanted line against 2
    // for a straight one.
    EXPECT_EQ(jgraphics_get_line_cap(q.canvas.g), 1);
    EXPECT_TRUE(q.inked(6, 6));
    EXPECT_TRUE(q.empty(1, 10));
}

TEST(Qd, EraseFillsWithTheBackgroundAndLeavesTheForegroundAsSource)
{
    Qd q;
    t_jrgba red = {1, 0, 0, 1}, blue = {0, 0, 1, 1};
    qd_SetForeJColor(q.qd, &red);
    qd_SetBackJColor(q.qd, &blue);
    t_qdrect left, right;
    qd_SetRect(&left, 0, 0, 10, 20);
    qd_SetRect(&right, 10, 0, 20, 20);
    qd_EraseRect(q.qd, &left);
    // No colour is set between the erase and this paint, so red here proves that the erase put the
    // foreground back as the source.
    qd_PaintRect(q.qd, &right);
    EXPECT_EQ(q.canvas.at(5, 5), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(q.canvas.at(15, 5), (Rgba8{255, 0, 0, 255}));
}

TEST(Qd, AnArcOfNinetyDegreesFromZeroFillsTwelveToThreeOClock)
{
    Qd q;
    t_qdrect r;
    qd_SetRect(&r, 0, 0, 20, 20);
    // Angles start at twelve o'clock and run clockwise. The wedge reaches the centre at (10, 10),
    // so only the upper right quarter is filled.
    qd_PaintArc(q.qd, &r, 0, 90);
    EXPECT_TRUE(q.inked(14, 5));   // upper right
    EXPECT_TRUE(q.empty(5, 5));    // upper left
    EXPECT_TRUE(q.empty(14, 15));  // lower right
    EXPECT_TRUE(q.empty(5, 15));   // lower left
}

TEST(Qd, FramesAndOvalsDrawWithThePen)
{
    Qd q;
    t_qdrect r;
    qd_SetRect(&r, 2, 2, 18, 18);
    qd_FrameRect(q.qd, &r);
    EXPECT_TRUE(q.inked(2, 10));
    EXPECT_TRUE(q.empty(10, 10));
    Qd o;
    qd_PaintOval(o.qd, &r);
    EXPECT_TRUE(o.inked(10, 10));
    EXPECT_TRUE(o.empty(2, 2));
}

TEST(Qd, PointsOnAnyEdgeAreInside)
{
    t_qdrect r;
    qd_SetRect(&r, 0, 0, 10, 10);
    // Right and bottom edges count as inside, so a box from 0 to 10 accepts 11 positions in each
    // direction.
    struct {
        int h, v, inside;
    } cases[] = {{10, 5, 1}, {0, 0, 1}, {5, 10, 1}, {11, 5, 0}, {5, -1, 0}};
    for (auto &c : cases)
        EXPECT_EQ(qd_PtInRect(QD_POINT(c.h, c.v), &r), c.inside) << c.h << "," << c.v;
    t_rect t;
    qd_RectToTRect(&r, &t);
    EXPECT_EQ(qd_TPtInTRect(10, 10, &t), 1);
    EXPECT_EQ(qd_TPtInTRect(10.5, 10, &t), 0);
}

TEST(Qd, PointsAndRectanglesConvert)
{
    t_pt p = {2.5, 3.49};
    // Coordinates are rounded to the nearest integer, 2.5 to 3 and 3.49 to 3, unlike the rectangle
    // conversion below, which truncates.
    int32_t pt = qd_TPtToPoint(&p);
    EXPECT_EQ(QD_POINT_H(pt), 3);
    EXPECT_EQ(QD_POINT_V(pt), 3);
    // The negative value checks that the sign survives being packed into 32 bits.
    qd_PointToTPt(QD_POINT(-4, 7), &p);
    EXPECT_EQ(p.x, -4);
    EXPECT_EQ(p.y, 7);

    t_rect t = {1.7, 2.2, 10.6, 5.5};
    t_qdrect r;
    // The far edges are added up before truncation: 1.7 + 10.6 = 12.3 gives 12, where truncating
    // the parts first would give 11.
    qd_TRectToRect(&t, &r);  // truncated: left 1, top 2, right 12, bottom 7
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.bottom, 7);
    qd_InsetRect(&r, 1, 2);
    t_qdrect want;
    qd_SetRect(&want, 2, 4, 11, 5);
    EXPECT_TRUE(qd_EqualRect(&r, &want));
    // Source and destination are the same rectangle here, so the call has to work in place; it
    // moves the origin and keeps the size.
    qd_TRectToTRectZero(&t, &t);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.width, 10.6);
}

TEST(Qd, ColourComponentsConvertBothWays)
{
    t_rgbcolor c = {65535, 0, 32768};
    t_jrgba j;
    qd_RGBColorToJRGBA(&c, &j);
    EXPECT_EQ(j.red, 1.0);
    EXPECT_EQ(j.alpha, 1.0);
    t_rgbcolor back;
    // 32768 / 65535 is slightly above one half and must come back as exactly 32768.
    qd_JRGBAToRGBColor(&j, &back);
    EXPECT_EQ(back.red, 65535);
    EXPECT_EQ(back.blue, 32768);
    Qd q;
    qd_RGBBackColor(q.qd, &c);
    qd_GetBackColor(q.qd, &back);
    EXPECT_EQ(back.red, 65535);
}

TEST(Qd, APolygonIsRecordedBetweenOpenAndCloseAndThenFilled)
{
    Qd q;
    EXPECT_EQ(qd_ClosePoly(q.qd), nullptr);  // nothing recorded
    qd_OpenPoly(q.qd);
    qd_MoveTo(q.qd, 0, 0);
    qd_LineTo(q.qd, 20, 0);
    qd_LineTo(q.qd, 0, 20);
    // Closing the wrong kind returns null and must leave the recording open, or the next call
    // would have no polygon to return.
    EXPECT_EQ(qd_CloseRgn(q.qd), nullptr);  // a polygon, not a region
    t_jpath *poly = qd_ClosePoly(q.qd);
    ASSERT_NE(poly, nullptr);
    EXPECT_TRUE(q.empty(3, 3));  // nothing drawn while recording
    // The triangle's long side is the line x + y = 20, so (3, 3) is inside and (17, 17) outside.
    qd_PaintPoly(q.qd, poly);
    EXPECT_TRUE(q.inked(3, 3));
    EXPECT_TRUE(q.empty(17, 17));
    qd_KillPoly(q.qd, poly);
}

TEST(Qd, CopyingTheStateKeepsTheDestinationsContext)
{
    Qd a, b;
    qd_PenSize(a.qd, 3, 4);
    // The destination comes first. The pen size is copied but the context is not, otherwise b
    // would draw on a's canvas.
    qd_copystate(b.qd, a.qd);
    double w = 0, h = 0;
    qd_GetPenSize(b.qd, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(b.qd->q_g, b.canvas.g);
    qd_PenNormal(b.qd);
    qd_GetPenSize(b.qd, &w, &h);
    EXPECT_EQ(w, 1);
}

}  // namespace
