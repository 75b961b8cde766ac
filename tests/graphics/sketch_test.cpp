// sketch_test.cpp - the sketch object: sizes and rebuilds, FSAA, default
// modes, projections, pixels, GL error lines, the "gl" messages' state and
// the sharing of one current context between sketches. Runs headless on
// Mesa's software renderer.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "sketch_support.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"

using namespace sketch_test;
using kro_test::flt;
using kro_test::lng;
using kro_test::obj;
using kro_test::sym;

namespace {

// Drives sketch objects by message and checks the results through getpixel, public fields and GL
// state read in the sketch's own context. Most tests take their sketches from fresh(), which
// records them for TearDown to free; the picture test makes and frees its own. Reading the console
// also empties it, so each check covers the lines posted since the previous read. A default sketch
// is 32 x 32 with a 64 x 64 offscreen, and its world runs from -1 to 1 with y up while pixel rows
// count down. World (x, y) therefore lands at pixel ((x + 1) * 16, (1 - y) * 16), which is how the
// sampled points were chosen.
std::vector<float> rgba(float r, float g, float b, float a = 1) { return {r, g, b, a}; }

// Compares element by element with an inclusive tolerance, by default two steps of an 8-bit
// channel. Vectors of different length are never near, so an empty reply from ask() fails instead
// of passing with nothing to compare.
bool near(const std::vector<float> &a, const std::vector<float> &b, float eps = 2.0f / 255)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > eps)
            return false;
    return true;
}

class Sketch : public ::testing::Test {
protected:
    // Empties the console before the test body, so that lines posted earlier don't count in its
    // checks.
    void SetUp() override { kro_test::console_texts(); }
    // Runs before the fixture's members are destroyed, so creator_ still exists while the sketches
    // are freed. It also runs after a fatal assertion, which is why the tests leave this cleanup
    // to the fixture.
    void TearDown() override
    {
        for (void *x : made)
            object_free(x);
    }
    // Hands the new sketch to made, which owns it from then on; a test that freed it as well would
    // free it twice.
    t_sketch *fresh(Atoms args = {})
    {
        t_sketch *x = sketch(args);
        made.push_back(x);
        return x;
    }
    std::vector<void *> made;
    kro_test::CreatorOrStandIn creator_;  // makes the sketches
};

// The picture test makes its sketch alone.
class SketchPicture : public ::testing::Test {
protected:
    kro_test::CreatorOrStandIn creator_;  // makes the sketch
};

TEST_F(Sketch, TheConstructorClampsTheSizeAndTheAttributeDoesNot)
{
    // The constructor moves each side into 8..2048 separately: 4 rises to 8 and 5000 drops to
    // 2048.
    t_sketch *x = fresh({lng(4), lng(5000)});
    EXPECT_EQ(x->width, 8);
    EXPECT_EQ(x->height, 2048);
    kro_int size[2] = {0, 0};
    t_atom four[2] = {lng(4), lng(4)};
    object_attr_setvalueof(x, gensym("size"), 2, four);
    object_attr_getlong_array(x, gensym("size"), 2, size);
    EXPECT_EQ(size[0], 4);
    EXPECT_EQ(size[1], 4);
    // The offscreen follows the attribute at once: a side of 4, which the constructor would have
    // raised to 8, gives an offscreen 4 * 2 = 8 wide.
    EXPECT_EQ(sketch_native_image_getwidth(x->offscreen), 8);  // FSAA doubles
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(Sketch, AFreshSketchIsWhiteAndDrawsInTheTwoDimensionalMode)
{
    t_sketch *x = fresh();
    EXPECT_EQ(ask(x, "getpixel", {lng(1), lng(1)}), rgba(1, 1, 1));
    send(x, "glcolor", {flt(1), flt(0), flt(0)});
    // The rectangle covers world y 0..1, which is pixel rows 0..16. Row 4 is therefore red and row
    // 28 keeps the white background.
    send(x, "glrect", {flt(-1), flt(0), flt(1), flt(1)});
    EXPECT_TRUE(near(ask(x, "getpixel", {lng(16), lng(4)}), rgba(1, 0, 0)));
    EXPECT_TRUE(near(ask(x, "getpixel", {lng(16), lng(28)}), rgba(1, 1, 1)));
    // Starts at 1 so that the 0 expected below must come from the call.
    kro_int code = 1;
    const std::vector<float> screen = ask(x, "worldtoscreen", {flt(0), flt(0), flt(0)}, &code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(screen.size(), 3u);
    EXPECT_EQ(screen[0], 16);
    EXPECT_EQ(screen[1], 16);
    // The third value is a depth, compared with a tolerance because it comes out of the projection
    // arithmetic; x and y hit the middle of the 32 x 32 sketch exactly.
    EXPECT_NEAR(screen[2], 0.0297, 1e-4);
    const std::vector<float> world = ask(x, "screentoworld", {lng(16), lng(16)});
    for (float v : world)
        EXPECT_NEAR(v, 0, 1e-4);
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(Sketch, FsaaDrawsAtTwiceTheSizeAndAveragesBlocks)
{
    t_sketch *x = fresh();
    EXPECT_EQ(sketch_native_image_getwidth(x->offscreen), 64);
    EXPECT_EQ(sketch_native_image_getheight(x->offscreen), 64);
    // Writes straight into the offscreen, past the sketch's own messages. Logical pixel (3, 4)
    // covers offscreen columns 6..7 and rows 8..9, the four points below. Each channel is 1 in two
    // of the four values, so each averages to 2 / 4 = 0.5.
    const float values[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const int points[4][2] = {{6, 8}, {7, 8}, {6, 9}, {7, 9}};
    for (int i = 0; i < 4; ++i)
        sketch_native_image_setpixelfloat(x->offscreen, points[i][0], points[i][1], values[i][0], values[i][1],
                                          values[i][2], 1);
    // Exact on purpose: an average rounded to a byte would read 127/255 or 128/255, and neither is
    // 0.5.
    EXPECT_EQ(ask(x, "getpixel", {lng(3), lng(4)}), rgba(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(object_attr_getlong(x, gensym("fsaa")), 1);
    // nofsaa overrides the attribute: fsaa then reads 0 and the offscreen is rebuilt at the
    // logical size, while the stored field can still be set on its own.
    object_method(x, gensym("nofsaa"), kro_word(1));
    EXPECT_EQ(object_attr_getlong(x, gensym("fsaa")), 0);
    EXPECT_EQ(sketch_native_image_getwidth(x->offscreen), 32);
    object_attr_setlong(x, gensym("fsaa"), 1);  // stored, no rebuild while nofsaa
    EXPECT_EQ(x->fsaa, 1);
    EXPECT_EQ(sketch_native_image_getwidth(x->offscreen), 32);
}

TEST_F(Sketch, MatrixStackErrorsSurfaceAtTheNextCheckedCall)
{
    t_sketch *x = fresh();
    t_object *image = make("sketch_image", {lng(2), lng(2)});
    // The control case: binding an image with no earlier GL error posts nothing, so the line
    // expected further down must come from the pops.
    send(x, "glbindtexture", {obj(image)});
    EXPECT_TRUE(kro_test::console_texts().empty());
    t_sketch *y = fresh();
    // The pops themselves report nothing. GL keeps the recorded error until someone reads it, so
    // it shows up in the next message that checks, under the name of the GL call made there. Two
    // pops still give one line.
    send(y, "glpopmatrix");
    send(y, "glpopmatrix");
    send(y, "glbindtexture", {obj(image)});
    const auto lines = kro_test::console_texts();
    // Fatal because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sketch - bindtexture: glGenTextures:: GL Error: Stack underflow"), std::string::npos)
        << lines[0];
    object_free(image);
}

TEST_F(Sketch, GlMessagesTranslateTheirWords)
{
    t_sketch *x = fresh();
    // Without arguments the message falls back to source alpha and one minus source alpha. With a
    // single argument, as in the next call, only the source factor changes from that pair.
    send(x, "glblendfunc");
    EXPECT_EQ(gl_ints(x, GL_BLEND_SRC, 1)[0], GL_SRC_ALPHA);
    EXPECT_EQ(gl_ints(x, GL_BLEND_DST, 1)[0], GL_ONE_MINUS_SRC_ALPHA);
    send(x, "glblendfunc", {lng(1)});
    EXPECT_EQ(gl_ints(x, GL_BLEND_SRC, 1)[0], GL_ONE);
    EXPECT_EQ(gl_ints(x, GL_BLEND_DST, 1)[0], GL_ONE_MINUS_SRC_ALPHA);
    send(x, "glviewport", {lng(0), lng(0), lng(16), lng(16)});
    // The viewport is scaled to the FSAA offscreen, 16 * 2 = 32, but the scissor box below reaches
    // GL with the numbers as given.
    EXPECT_EQ(gl_ints(x, GL_VIEWPORT, 4), (std::vector<int>{0, 0, 32, 32}));
    send(x, "glscissor", {lng(0), lng(0), lng(16), lng(16)});
    EXPECT_EQ(gl_ints(x, GL_SCISSOR_BOX, 4), (std::vector<int>{0, 0, 16, 16}));
    send(x, "gllinewidth", {flt(1.5)});
    // The line width is doubled like the viewport, 1.5 * 2 = 3, so that a line keeps its logical
    // thickness after averaging.
    EXPECT_EQ(gl_floats(x, GL_LINE_WIDTH, 1)[0], 3.0f);
    send(x, "glcullface", {lng(1)});
    EXPECT_EQ(gl_ints(x, GL_CULL_FACE_MODE, 1)[0], GL_BACK);
    send(x, "glcullface", {sym("front_and_back")});
    EXPECT_EQ(gl_ints(x, GL_CULL_FACE_MODE, 1)[0], GL_FRONT_AND_BACK);
    send(x, "glhint", {sym("fog"), sym("nicest")});
    EXPECT_EQ(gl_ints(x, GL_FOG_HINT, 1)[0], GL_NICEST);
    // An unknown word selects GL_FASTEST. The hint was GL_NICEST just before, so this also shows
    // that the message changes the state and isn't ignored.
    send(x, "glhint", {sym("fog"), sym("x")});
    EXPECT_EQ(gl_ints(x, GL_FOG_HINT, 1)[0], GL_FASTEST);
    send(x, "glenable", {sym("cull_face")});
    EXPECT_EQ(gl_ints(x, GL_CULL_FACE, 1)[0], 1);
    // Integers here are the message's own codes and not GL enum values: 1 means the projection
    // matrix, just as 1 meant GL_BACK for glcullface.
    send(x, "glmatrixmode", {lng(1)});
    EXPECT_EQ(gl_ints(x, GL_MATRIX_MODE, 1)[0], GL_PROJECTION);
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(Sketch, MaterialFacesUseTheirOwnIntegerCodes)
{
    t_sketch *x = fresh();
    // Code 2 addresses the front face alone. The components are exact binary fractions, so they
    // can be compared without a tolerance.
    send(x, "glmaterial", {lng(2), sym("diffuse"), flt(0.25), flt(0.5), flt(0.75), flt(1)});
    std::vector<float> front(4), back(4);
    in_context(x, [&] {
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front.data());
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, back.data());
    });
    EXPECT_EQ(front, (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(back, rgba(0.8f, 0.8f, 0.8f));  // GL's default, untouched
    // glcolor reaches the material of the back face too, replacing the default seen above. The
    // alpha left out of the message becomes 1.
    send(x, "glcolor", {flt(1), flt(0), flt(0)});
    EXPECT_EQ(x->color[3], 1);
    in_context(x, [&] { glGetMaterialfv(GL_BACK, GL_DIFFUSE, back.data()); });
    EXPECT_EQ(back, rgba(1, 0, 0));
}

TEST_F(Sketch, ABoundImageFillsAPowerOfTwoTexture)
{
    t_sketch *x = fresh();
    t_object *image = make("sketch_image", {lng(5), lng(3)});
    auto *native = static_cast<t_sketch_native_image *>(object_method(image, gensym("getnative")));
    // Red encodes the column and green the row, so a texel copied from the wrong place has a
    // different value.
    for (int yy = 0; yy < 3; ++yy)
        for (int xx = 0; xx < 5; ++xx)
            sketch_native_image_setpixelchar(native, xx, yy, xx * 10, yy * 10, 0, 255);
    send(x, "glbindtexture", {obj(image)});
    // Each side is rounded up to a power of two on its own: 5 becomes 8 and 3 becomes 4.
    EXPECT_EQ(x->texwidth, 8);
    EXPECT_EQ(x->texheight, 4);
    // Holds the whole 8 x 4 level, because glGetTexImage writes all of it. The packed format puts
    // one texel in each 32-bit word, so one comparison covers its four channels.
    std::vector<uint32_t> texels(32);
    in_context(x, [&] {
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    });
    // The padding repeats the edge: columns 5..7 equal column 4, and below, row 3 equals row 2.
    // Filtering at the image's border then doesn't mix in foreign colours.
    for (int col = 5; col < 8; ++col)
        EXPECT_EQ(texels[size_t(1 * 8 + col)], texels[1 * 8 + 4]) << col;
    for (int col = 0; col < 8; ++col)
        EXPECT_EQ(texels[size_t(3 * 8 + col)], texels[size_t(2 * 8 + col)]) << col;
    // The texture matrix shrinks coordinates to the part the image fills: 5 / 8 = 0.625 and 3 / 4
    // = 0.75, so 0..1 still spans the image and not the padding.
    const std::vector<float> m = gl_floats(x, GL_TEXTURE_MATRIX, 16);
    EXPECT_FLOAT_EQ(m[0], 0.625f);
    EXPECT_FLOAT_EQ(m[5], 0.75f);
    // The matrix mode must be back at modelview, or later transform messages would change the
    // texture matrix.
    EXPECT_EQ(gl_ints(x, GL_MATRIX_MODE, 1)[0], GL_MODELVIEW);
    object_free(image);
}

TEST_F(Sketch, TwoSketchesKeepTheirOwnMatricesAndPixels)
{
    t_sketch *a = fresh(), *b = fresh();
    // The messages alternate between the sketches on purpose, so a matrix or colour leaking from
    // one context to the other changes a pixel below. The shift of 0.5 moves a's small square to
    // columns 20..28, which contain 24 but not 16.
    send(a, "gltranslate", {flt(0.5), flt(0), flt(0)});
    send(b, "glcolor", {flt(0), flt(0), flt(1)});
    send(a, "glcolor", {flt(0), flt(1), flt(0)});
    send(b, "glrect", {flt(-1), flt(-1), flt(1), flt(1)});
    send(a, "glrect", {flt(-0.25), flt(-0.25), flt(0.25), flt(0.25)});
    EXPECT_TRUE(near(ask(a, "getpixel", {lng(24), lng(16)}), rgba(0, 1, 0)));
    EXPECT_TRUE(near(ask(a, "getpixel", {lng(16), lng(16)}), rgba(1, 1, 1)));
    EXPECT_TRUE(near(ask(b, "getpixel", {lng(16), lng(16)}), rgba(0, 0, 1)));
    // Readers leave the current context as it was.
    send(a, "setcontext");
    ask(b, "worldtoscreen", {flt(0), flt(0), flt(0)});
    EXPECT_EQ(sketch_getcontext_sys(), a->context);
    // GL stores matrices by column, so element 12 is the x translation.
    EXPECT_EQ(gl_floats(a, GL_MODELVIEW_MATRIX, 16)[12], 0.5f);
    EXPECT_EQ(gl_floats(b, GL_MODELVIEW_MATRIX, 16)[12], 0.0f);
}

TEST_F(Sketch, PixelWritesReachTheFramebufferBeforeTheNextDrawing)
{
    t_sketch *x = fresh();
    // Without FSAA a logical pixel is one offscreen pixel, so the written red reads back exactly.
    object_method(x, gensym("nofsaa"), kro_word(1));
    send(x, "setpixel", {lng(2), lng(3), flt(1), flt(0), flt(0)});
    send(x, "glcolor", {flt(0), flt(0), flt(1)});
    // Covers columns 16..32 and rows 0..16, well away from pixel (2, 3). The red there can only
    // vanish if the drawing loses the earlier write.
    send(x, "glrect", {flt(0), flt(0), flt(1), flt(1)});
    EXPECT_EQ(ask(x, "getpixel", {lng(2), lng(3)}), rgba(1, 0, 0));
    EXPECT_TRUE(near(ask(x, "getpixel", {lng(24), lng(8)}), rgba(0, 0, 1)));
}

TEST_F(Sketch, WithoutAnOffscreenNothingDrawsAndPixelsReadOpaqueBlack)
{
    t_sketch *other = fresh();
    send(other, "setcontext");
    t_sketch *x = fresh();
    t_atom zero[2] = {lng(0), lng(0)};
    // A size of 0 fails in two steps, each with its own line: first the offscreen, then the
    // context that needs it.
    object_attr_setvalueof(x, gensym("size"), 2, zero);
    const auto lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("sketch: could not create offscreen"), std::string::npos);
    EXPECT_NE(lines[1].find("sketch: could not create context"), std::string::npos);
    EXPECT_EQ(ask(x, "getpixel"), rgba(0, 0, 0, 1));
    // GL messages of the sketch without a context never reach another sketch.
    send(other, "setcontext");
    send(x, "glcolor", {flt(1), flt(0), flt(0)});
    send(x, "glbegin", {sym("quads")});
    send(x, "glvertex", {flt(-1), flt(-1)});
    send(x, "glvertex", {flt(1), flt(-1)});
    send(x, "glvertex", {flt(1), flt(1)});
    send(x, "glvertex", {flt(-1), flt(1)});
    send(x, "glend");
    send(x, "glclear");
    send(x, "setpixel", {lng(0), lng(0), flt(1)});
    EXPECT_EQ(ask(other, "getpixel", {lng(16), lng(16)}), rgba(1, 1, 1));
    EXPECT_EQ(object_method(x, gensym("getoffscreen")), nullptr);
    // Sides beyond the limit after doubling fail the same way.
    t_atom huge[2] = {lng(9000), lng(8)};
    // The limit applies to the offscreen side, 9000 * 2 = 18000 here, not to the logical one.
    object_attr_setvalueof(x, gensym("size"), 2, huge);
    EXPECT_EQ(x->offscreen, nullptr);
    // Two lines since the last read: this failure posts its own pair, and the messages sent to x
    // without a context added none.
    EXPECT_EQ(kro_test::console_texts().size(), 2u);
}

TEST_F(Sketch, QualityTakesTheSoftwareDevice)
{
    t_sketch *x = fresh();
    object_attr_setlong(x, gensym("quality"), 1);
    // A sketch without a context ignores drawing, so a missing one stops the test here and not at
    // a puzzling pixel mismatch.
    ASSERT_NE(x->context, nullptr);
    send(x, "glcolor", {flt(0), flt(1), flt(0)});
    send(x, "glrect", {flt(-1), flt(-1), flt(1), flt(1)});
    EXPECT_TRUE(near(ask(x, "getpixel", {lng(3), lng(3)}), rgba(0, 1, 0)));
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(Sketch, CopyPixelsConvertsBetweenFsaaStates)
{
    t_sketch *big = fresh(), *small = fresh();
    object_method(small, gensym("nofsaa"), kro_word(1));
    send(big, "glcolor", {flt(1), flt(0), flt(0)});
    send(big, "glrect", {flt(-1), flt(-1), flt(0), flt(1)});  // left half red
    // With blending off the copy replaces the pixels. The logical sizes match, so the 64-wide
    // source shrinks to the 32-wide target and its red half ends at column 16.
    send(small, "gldisable", {sym("blend")});
    send(small, "copypixels", {obj(reinterpret_cast<t_object *>(big))});
    EXPECT_TRUE(near(ask(small, "getpixel", {lng(4), lng(10)}), rgba(1, 0, 0)));
    EXPECT_TRUE(near(ask(small, "getpixel", {lng(28), lng(10)}), rgba(1, 1, 1)));
    // Blended with the colour's alpha as a constant.
    send(small, "glenable", {sym("blend")});
    send(small, "glcolor", {flt(0), flt(0), flt(0), flt(0.5)});
    send(big, "glclear");
    send(small, "copypixels", {obj(reinterpret_cast<t_object *>(big))});
    // The cleared source is white and the target red here: 0.5 * 1 + 0.5 * 0 gives 0.5 for green
    // and blue. The black of glcolor doesn't darken the result; its alpha alone counts. The wider
    // tolerance leaves room for rounding.
    EXPECT_TRUE(near(ask(small, "getpixel", {lng(4), lng(10)}), rgba(1, 0.5f, 0.5f), 3.0f / 255));
}

}  // namespace

namespace {

// The native image as a toolkit image (opaque pixels).
juce::Image to_image(t_sketch_native_image *native)
{
    const int w = sketch_native_image_getwidth(native), h = sketch_native_image_getheight(native);
    // The last argument skips clearing the new image, which is fine because the loops below set
    // each pixel.
    juce::Image image(juce::Image::ARGB, w, h, false);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const std::vector<int> b = bytes_at(native, xx, yy);
            image.setPixelAt(xx, yy, juce::Colour(juce::uint8(b[0]), juce::uint8(b[1]), juce::uint8(b[2]), juce::uint8(b[3])));
        }
    return image;
}

// The scene of the end-to-end document: a red quad and a blue circle in a
// 64 x 64 sketch, written as PNG and compared with the reference picture.
TEST_F(SketchPicture, TheDrawnSceneMatchesTheReferencePng)
{
    t_sketch *x = sketch({lng(64), lng(64)});
    send(x, "glcolor", {flt(1), flt(0), flt(0)});
    send(x, "quad", {flt(-0.9), flt(-0.5), flt(0), flt(-0.1), flt(-0.5), flt(0), flt(-0.1), flt(0.5), flt(0),
                     flt(-0.9), flt(0.5), flt(0)});
    send(x, "glcolor", {flt(0), flt(0), flt(1)});
    send(x, "moveto", {flt(0.5), flt(0), flt(0)});
    send(x, "circle", {flt(0.3)});
    auto *native = static_cast<t_sketch_native_image *>(object_method(x, gensym("getoffscreen")));
    kro_test::TempDir dir;
    const juce::File written(dir.file("scene.png"));
    {
        // The inner scope closes the stream, flushing its buffer, before the file is read back.
        juce::FileOutputStream out(written);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(to_image(native), out));
    }
    // Reading the file back sends both pictures through the same decoder, and checks the written
    // PNG rather than the pixels in memory.
    const juce::Image mine = juce::ImageFileFormat::loadFrom(written);
    const juce::Image reference = juce::ImageFileFormat::loadFrom(juce::File(kro_fixture_path("sketch_scene.png")));
    // Setting the variable saves the picture just drawn to that path. It happens before the
    // assertions, so it works even when the reference is missing or differs; the reference is
    // already loaded by then, so this run still compares with the old one.
    if (std::getenv("KRO_SKETCH_REFERENCE"))
        written.copyFileTo(juce::File(std::getenv("KRO_SKETCH_REFERENCE")));
    ASSERT_TRUE(reference.isValid());
    // The sizes must agree first, because the loop uses one pair of bounds for both images.
    ASSERT_EQ(mine.getWidth(), reference.getWidth());
    ASSERT_EQ(mine.getHeight(), reference.getHeight());
    int off = 0;
    for (int yy = 0; yy < mine.getHeight(); ++yy)
        for (int xx = 0; xx < mine.getWidth(); ++xx) {
            const juce::Colour a = mine.getPixelAt(xx, yy), b = reference.getPixelAt(xx, yy);
            // Adds at most 1 per pixel, however many channels differ by more than 2. Alpha is not
            // compared.
            off += std::abs(a.getRed() - b.getRed()) > 2 || std::abs(a.getGreen() - b.getGreen()) > 2 ||
                   std::abs(a.getBlue() - b.getBlue()) > 2;
        }
    EXPECT_EQ(off, 0);
    object_free(x);
}

}  // namespace
