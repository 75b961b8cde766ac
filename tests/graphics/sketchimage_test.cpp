// sketchimage_test.cpp - sketch images: sizes, files, colour keys, copies
// from sketches, resampling and the named matrices of a stand-in video
// engine.
#include <gtest/gtest.h>

#include <string>

#include "sketch_support.h"
#include "kro/class.h"
#include "kro/objmethod.h"
#include "obex/dvn.h"
#include "support/console.h"

using namespace sketch_test;
using kro_test::flt;
using kro_test::lng;
using kro_test::obj;
using kro_test::sym;

namespace {

// Checks sketch images by sending messages, or calling their C functions, and reading bytes from
// the native image behind them. Each test makes its objects through image() or sketch() and frees
// them itself at the end. The last test also needs a video engine: bind_engine() publishes a small
// one under a symbol, whose entry points find two static matrices by name and answer lock, getinfo
// and getdata. Pixels are red, green, blue, alpha in the image and alpha, red, green, blue in the
// matrices, so that test checks the reordering both ways.
class SketchImage : public ::testing::Test {
protected:
    kro_test::CreatorOrStandIn creator_;  // makes the images and sketches
};

// The caller owns the result and must free it.
t_sketch_image *image(Atoms args)
{
    return reinterpret_cast<t_sketch_image *>(make("sketch_image", args));
}

TEST_F(SketchImage, SizesComeFromTheArgumentsAtLeastOne)
{
    // No arguments give 32 x 32, a side of 0 is raised to 1, and a single number sets both sides.
    // Pixel (0, 0) exists at each of these sizes, so the check for opaque black holds for all
    // three.
    struct Case {
        Atoms args;
        int w, h;
    } cases[] = {{{}, 32, 32}, {{lng(0), lng(5)}, 1, 5}, {{lng(7)}, 7, 7}};
    for (Case &c : cases) {
        t_sketch_image *x = image(c.args);
        EXPECT_EQ(sketch_native_image_getwidth(x->image), c.w);
        EXPECT_EQ(sketch_native_image_getheight(x->image), c.h);
        EXPECT_EQ(bytes_at(x->image, 0, 0), (std::vector<int>{0, 0, 0, 255}));
        object_free(x);
    }
}

TEST_F(SketchImage, AlphaChromaKeysByColourDistance)
{
    t_sketch_image *x = image({lng(3), lng(1)});
    sketch_native_image_setpixelchar(x->image, 0, 0, 0, 255, 0, 255);   // the key
    sketch_native_image_setpixelchar(x->image, 1, 0, 37, 255, 0, 255);  // distance 37
    sketch_native_image_setpixelchar(x->image, 2, 0, 50, 255, 0, 255);  // distance 50
    // The key is given as floats, 0 1 0, while the pixels are bytes. Just the red channel departs
    // from the key, so its value is the distance. Alpha rises with it: 0 at the key, partial at 37
    // and full at 50.
    send(x, "alphachroma", {flt(0), flt(1), flt(0), flt(0.1), flt(0.1), flt(0), flt(1)});
    EXPECT_EQ(bytes_at(x->image, 0, 0)[3], 0);
    EXPECT_EQ(bytes_at(x->image, 1, 0)[3], 121);
    EXPECT_EQ(bytes_at(x->image, 2, 0)[3], 255);
    object_free(x);
}

TEST_F(SketchImage, BlendingFromASketchUsesAConstantWeight)
{
    t_sketch *white = sketch();
    t_sketch_image *x = image({lng(32), lng(32)});
    send(x, "blendpixels", {obj(reinterpret_cast<t_object *>(white)), flt(0.5)});
    // Half of white over black lands at 126, not 127 or 128, and is compared exactly, so a change
    // in how the weight is rounded shows here. Alpha stays at 255.
    EXPECT_EQ(bytes_at(x->image, 5, 5), (std::vector<int>{126, 126, 126, 255}));
    send(x, "copypixels", {obj(reinterpret_cast<t_object *>(white))});
    EXPECT_EQ(bytes_at(x->image, 5, 5), (std::vector<int>{255, 255, 255, 255}));
    // Made from a sketch with FSAA: the logical size, opaque.
    t_sketch_image *copy = image({obj(reinterpret_cast<t_object *>(white))});
    EXPECT_EQ(copy->width, 32);
    EXPECT_EQ(bytes_at(copy->image, 31, 31), (std::vector<int>{255, 255, 255, 255}));
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (void *o : {(void *)white, (void *)x, (void *)copy})
        object_free(o);
}

TEST_F(SketchImage, ScaleResamplesToAtLeastFour)
{
    t_sketch_image *x = image({lng(8), lng(8)});
    send(x, "clear", {flt(1), flt(0), flt(0)});
    // Both sides ask for 2 and are raised to 4. The source is one flat red, so resampling may
    // round red slightly but has no green to bring in.
    send(x, "scale", {lng(2), lng(2)});
    EXPECT_EQ(x->width, 4);
    EXPECT_EQ(sketch_native_image_getheight(x->image), 4);
    EXPECT_NEAR(bytes_at(x->image, 2, 2)[0], 255, 2);
    EXPECT_EQ(bytes_at(x->image, 2, 2)[1], 0);
    send(x, "swapxy");
    EXPECT_EQ(x->width, 4);
    object_free(x);
}

TEST_F(SketchImage, FilesAreFoundInTheSearchPathOrReported)
{
    // This fixture has no SetUp that empties the console, so the test does it before counting
    // lines.
    kro_test::console_texts();
    t_sketch_image *x = image({lng(4)});
    EXPECT_EQ(sketch_image_fromfile(x, gensym("nosuch.png")), -1);
    const auto lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sketch_image: can't find file nosuch.png"), std::string::npos);
    // A failed load leaves the image as it was.
    EXPECT_EQ(x->width, 4);
    object_free(x);
}

//==============================================================================
// A stand-in video engine with one 4 x 2 matrix "m4" and one 3-plane "m3".

struct Matrix {
    // Comes first so that a Matrix pointer can also be handled as an object pointer.
    t_object ob;
    kro_int planes;
    // The value from the latest lock message; the one it replaces is returned to the sender, who
    // can restore it later.
    kro_int locked;
    kro_int locks;  // "lock" messages received
    // Two rows of four cells, four bytes to a cell. The 3-plane matrix uses the same layout.
    unsigned char data[2][16];
};

Matrix *s_m4 = nullptr, *s_m3 = nullptr;

// Ignores its first argument. Names are compared by pointer, which relies on gensym returning the
// same symbol for equal text.
void *engine_findregistered(t_symbol *, t_symbol *name)
{
    if (name == gensym("m4"))
        return s_m4;
    return name == gensym("m3") ? s_m3 : nullptr;
}

// The meaning of arg depends on the message: a number packed into the pointer for lock, a struct
// to fill for getinfo, and the place to store the data address for getdata.
void *engine_object_method(Matrix *m, t_symbol *s, void *arg)
{
    if (s == gensym("lock")) {
        const kro_int previous = m->locked;
        m->locked = kro_int(reinterpret_cast<kro_word>(arg));
        m->locks++;
        return reinterpret_cast<void *>(kro_word(previous));
    }
    if (s == gensym("getinfo")) {
        auto *info = static_cast<t_sketch_matrix_info *>(arg);
        info->type = gensym("char");
        info->planecount = m->planes;
        info->dimcount = 2;
        info->dim[0] = 4;
        info->dim[1] = 2;
        // A step of 4 bytes per column and 16 per row puts cell (x, y) at byte y * 16 + x * 4.
        info->dimstride[0] = 4;
        info->dimstride[1] = 16;
    } else if (s == gensym("getdata")) {
        *static_cast<unsigned char **>(arg) = &m->data[0][0];
    }
    return nullptr;
}

// Fills the entry points that need no behaviour of their own.
void *engine_entry() { return nullptr; }

void bind_engine()
{
    // Returns early once an engine is bound, so that the class isn't registered a second time.
    if (obex_dvn_init())
        return;
    const char *names[] = {"exp_dvn_object_method", "exp_dvn_object_getmethod", "exp_dvn_object_findregistered",
                           "exp_kro_dvn_obex_dvnob_get", "exp_kro_dvn_method_is_attr",
                           "exp_kro_dvn_obex_attrlist_get", "exp_dvn_mop_ioproc_tosym", "exp_kro_dvn_classex_get",
                           "exp_kro_defer_method", "exp_kro_dvn_usurp_method"};
    t_class *c = class_new("sketch_test_engine", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    for (const char *n : names) {
        method m = kro_native::as_method(engine_entry);
        if (std::string(n) == "exp_dvn_object_method")
            m = kro_native::as_method(engine_object_method);
        if (std::string(n) == "exp_dvn_object_findregistered")
            m = kro_native::as_method(engine_findregistered);
        class_addmethod(c, m, n, A_CANT, 0);
    }
    class_register(_common_symbols->s_nobox, c);
    // Must come before the second obex_dvn_init, which succeeds now that this symbol carries an
    // object.
    gensym("dravon")->s_thing = static_cast<t_object *>(object_alloc(c));
    // A fatal assertion needs a function returning void, and on failure it leaves just this one;
    // the calling test carries on.
    ASSERT_EQ(obex_dvn_init(), 1);
}

TEST_F(SketchImage, NamedMatricesAreReadAndWrittenAsAlphaRedGreenBlue)
{
    t_sketch_image *x = image({lng(2)});
    // Has to run before bind_engine(), since nothing here unbinds the engine afterwards.
    EXPECT_EQ(sketch_image_fromnamedmatrix(x, gensym("m4")), -1);  // no engine yet
    bind_engine();
    // Static because s_m4 and s_m3 keep their addresses after the test returns.
    static Matrix m4{}, m3{};
    m4.planes = 4;
    m3.planes = 3;
    s_m4 = &m4;
    s_m3 = &m3;
    const unsigned char pixel[4] = {200, 10, 20, 30};  // alpha, red, green, blue
    // Row 1, byte 4 is cell (1, 1). Its alpha-first bytes 200 10 20 30 are expected as 10 20 30
    // 200 in the image.
    std::copy(pixel, pixel + 4, &m4.data[1][4]);
    EXPECT_EQ(sketch_image_fromnamedmatrix(x, gensym("m3")), -1);
    EXPECT_EQ(x->width, 2);  // kept
    // The lock is taken and given back even though the 3-plane matrix is refused.
    EXPECT_EQ(m3.locks, 2);  // locked and restored
    EXPECT_EQ(sketch_image_fromnamedmatrix(x, gensym("nosuch")), -1);
    EXPECT_EQ(sketch_image_fromnamedmatrix(x, gensym("m4")), 0);
    EXPECT_EQ(x->width, 4);
    EXPECT_EQ(bytes_at(x->image, 1, 1), (std::vector<int>{10, 20, 30, 200}));
    EXPECT_EQ(m4.locked, 0);
    sketch_native_image_setpixelchar(x->image, 0, 0, 1, 2, 3, 4);
    EXPECT_EQ(sketch_image_tonamedmatrix(x, gensym("m4")), 0);
    EXPECT_EQ((std::vector<int>{m4.data[0][0], m4.data[0][1], m4.data[0][2], m4.data[0][3]}),
              (std::vector<int>{4, 1, 2, 3}));
    object_free(x);
}

}  // namespace
