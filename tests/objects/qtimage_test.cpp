// qtimage_test.cpp - image import into 32-bit buffers: pixel formats, the
// alpha rule, placement by the options, errors, the options' accessors and
// temporary files made from handles; and the picture object with its alpha
// rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "kro/atom.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qtimage.h"
#include "kro/sysmem.h"
#include "objects/picture.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "support/made.h"
#include "support/tempdir.h"
#include "files/path_internal.h"
#include "graphics/qtimage_internal.h"

namespace {

using namespace kro_test;

// Writes the image in the format; the file's full name.
std::string write_image(const TempDir &dir, const char *name, const juce::Image &image, juce::ImageFileFormat &format)
{
    // FileOutputStream opens an existing file at its end, so a file left under the same name is
    // deleted first; otherwise the old bytes would stay in front of the new image.
    juce::File file(juce::String::fromUTF8(dir.file(name).c_str()));
    file.deleteFile();
    // The stream is buffered and its destructor flushes it as the function returns, so the file is
    // complete by the time a caller opens it.
    juce::FileOutputStream out(file);
    EXPECT_TRUE(format.writeImageToStream(image, out));
    return dir.file(name);
}

// A 3 x 2 image: top row red, green, blue at alpha 255, 128, 0; bottom row
// white, black, grey opaque.
juce::Image three_by_two()
{
    juce::Image image(juce::Image::ARGB, 3, 2, true);
    image.setPixelAt(0, 0, juce::Colour(0xFFFF0000));
    // JUCE keeps ARGB pixels premultiplied, so this green of 255 at alpha 128 is held as 128. A
    // reader has to divide by the alpha to get 255 back.
    image.setPixelAt(1, 0, juce::Colour(0x8000FF00));
    // At alpha 0 premultiplying turns the blue into 0. The colour is lost here already, so tests
    // can check only the alpha of this pixel.
    image.setPixelAt(2, 0, juce::Colour(0x000000FF));
    image.setPixelAt(0, 1, juce::Colours::white);
    image.setPixelAt(1, 1, juce::Colours::black);
    image.setPixelAt(2, 1, juce::Colour(0xFF808080));
    return image;
}

// Returns the four bytes in memory order, so the caller must know the buffer's pixel format. Rows
// are stepped by rowbytes, not width * 4. There is no bounds check: x and y must lie inside the
// buffer. Ints rather than bytes make a failed comparison print as numbers.
std::vector<int> pixel(const t_qti_offscreen *b, int x, int y)
{
    const unsigned char *p = b->data + y * b->rowbytes + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

class QtimageTest : public MadeObjects {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        MadeObjects::SetUp();
    }

    TempDir dir_;  // the images of the test
};

TEST_F(QtimageTest, DecodesIntoStraightArgbAndBgra)
{
    juce::PNGImageFormat png;
    std::string file = write_image(dir_, "a.png", three_by_two(), png);
    // A null buffer pointer asks qtimage_open to create a buffer of the image's size. The test
    // then owns it and has to free it.
    t_qti_offscreen *argb = nullptr;
    ASSERT_EQ(qtimage_open(file.c_str(), 0, &argb, nullptr), 0);
    ASSERT_NE(argb, nullptr);
    EXPECT_EQ(argb->width, 3);
    EXPECT_EQ(argb->height, 2);
    EXPECT_EQ(pixel(argb, 0, 0), (std::vector<int>{255, 255, 0, 0}));
    std::vector<int> half = pixel(argb, 1, 0);  // straight again after the decoder premultiplied it
    EXPECT_EQ(half[0], 128);
    // The way through 8-bit premultiplied values and back can round, so the green gets a tolerance
    // of 4. The alpha is not scaled and must be exact.
    EXPECT_NEAR(half[2], 255, 4);
    EXPECT_EQ(half[1] + half[3], 0);
    EXPECT_EQ(pixel(argb, 2, 0)[0], 0);
    EXPECT_EQ(pixel(argb, 2, 1), (std::vector<int>{255, 128, 128, 128}));
    qti_offscreen_free(argb);

    t_qti_extra *extra = qti_extra_new();
    ASSERT_EQ(qti_extra_pixelformat_set(extra, QTI_PIXELFORMAT_BGRA), 0);
    t_qti_offscreen *bgra = nullptr;
    ASSERT_EQ(qtimage_open(file.c_str(), 0, &bgra, extra), 0);
    // The same opaque red that read 255, 255, 0, 0 as ARGB has its bytes reversed here: blue 0,
    // green 0, red 255, alpha 255.
    EXPECT_EQ(pixel(bgra, 0, 0), (std::vector<int>{0, 0, 255, 255}));
    qti_offscreen_free(bgra);
    qti_extra_free(extra);
}

// The alpha rule covers two cases: a PNG whose alpha is zero in every pixel, and a JPEG, which has
// no alpha channel. Both must give 255 throughout. An image with mixed alpha keeps its zeros, as
// the pixel at (2, 0) of the three_by_two image shows in the decoding test.
TEST_F(QtimageTest, ImagesWithoutAlphaComeOutOpaque)
{
    juce::Image clear(juce::Image::ARGB, 4, 4, true);  // alpha zero everywhere
    juce::Image rgb(juce::Image::RGB, 4, 4, true);
    rgb.clear(rgb.getBounds(), juce::Colours::orange);
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    for (const std::string &file : {write_image(dir_, "clear.png", clear, png), write_image(dir_, "rgb.jpg", rgb, jpeg)}) {
        t_qti_offscreen *b = nullptr;
        ASSERT_EQ(qtimage_open(file.c_str(), 0, &b, nullptr), 0) << file;
        // The 16 pixels are walked as one run without rowbytes, which relies on rows of exactly 16
        // bytes. Byte 0 of each pixel is the alpha in the default ARGB order.
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(b->data[i * 4], 255) << file << " pixel " << i;
        qti_offscreen_free(b);
    }
}

TEST_F(QtimageTest, PlacementByRectangleAndFit)
{
    juce::PNGImageFormat png;
    std::string file = write_image(dir_, "a.png", three_by_two(), png);
    t_qti_extra *extra = qti_extra_new();
    // The rectangle is 13 - 10 = 3 wide and 7 - 5 = 2 high, the size of the image, so nothing is
    // scaled. The new buffer reaches from the origin to the right and bottom edges, 13 x 7, and
    // the image's first pixel lands at x 10, y 5.
    const t_qdrect rect = {5, 10, 7, 13};  // top, left, bottom, right
    qti_extra_rect_set(extra, &rect);
    qti_extra_scalemode_set(extra, QTI_SCALEMODE_RECT);
    t_qti_offscreen *b = nullptr;
    ASSERT_EQ(qtimage_open(file.c_str(), 0, &b, extra), 0);
    EXPECT_EQ(b->width, 13);
    EXPECT_EQ(b->height, 7);
    EXPECT_EQ(pixel(b, 10, 5), (std::vector<int>{255, 255, 0, 0}));
    qti_offscreen_free(b);

    // This time the buffer exists before the call and is drawn into. It is twice the image in both
    // directions, so corner (5, 3) shows source pixel (2, 1), the grey. The rectangle is still set
    // in the options, yet red at (0, 0) shows that the fit mode does not place by it.
    t_qti_offscreen *fit = qti_offscreen_new(6, 4, QTI_PIXELFORMAT_ARGB);
    qti_extra_scalemode_set(extra, QTI_SCALEMODE_FIT);
    ASSERT_EQ(qtimage_open(file.c_str(), 0, &fit, extra), 0);
    EXPECT_EQ(pixel(fit, 0, 0), (std::vector<int>{255, 255, 0, 0}));
    EXPECT_EQ(pixel(fit, 5, 3), (std::vector<int>{255, 128, 128, 128}));
    qti_offscreen_free(fit);
    qti_extra_free(extra);
}

TEST_F(QtimageTest, Errors)
{
    std::string text = dir_.file("movie.mov");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // calls below read it.
    std::ofstream(text) << "not an image";
    t_qdrect r{};
    t_qti_offscreen *b = nullptr;
    EXPECT_EQ(qtimage_open(dir_.file("none.png").c_str(), 0, &b, nullptr), QTI_ERR_FILE);
    EXPECT_EQ(qtimage_open(text.c_str(), 0, &b, nullptr), QTI_ERR_DECODE);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(qtimage_getrect(text.c_str(), 0, &r), QTI_ERR_DECODE);
    juce::PNGImageFormat png;
    std::string file = write_image(dir_, "a.png", three_by_two(), png);
    EXPECT_EQ(qtimage_getrect(file.c_str(), 0, &r), 0);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_EQ(r.right, 3);
}

TEST_F(QtimageTest, OptionAccessors)
{
    t_qti_extra *x = qti_extra_new();
    int32_t m[9];
    ASSERT_EQ(qti_extra_matrix_get(x, m), 0);
    EXPECT_EQ(m[0], 0x10000);
    EXPECT_EQ(m[1], 0);
    kro_int format = 0;
    // The refused 0 must not be stored: the getter below still reports the default of 32.
    EXPECT_EQ(qti_extra_pixelformat_set(x, 0), -1);
    EXPECT_EQ(qti_extra_pixelformat_get(x, &format), 0);
    EXPECT_EQ(format, 32);
    // Starting from 1 makes sure that the 250 read back was really written by the getter.
    double ms = 1;
    EXPECT_EQ(qti_extra_time_set(x, 250), 0);
    EXPECT_EQ(qti_extra_time_get(x, &ms), 0);
    EXPECT_EQ(ms, 250);
    EXPECT_EQ(qti_extra_time_get(nullptr, &ms), -1);
    EXPECT_EQ(qti_extra_scalemode_get(x, nullptr), -1);
    qti_extra_free(x);
}

TEST_F(QtimageTest, HandleToTempFileNeverReplacesAFile)
{
    // One handle serves both calls and is freed by the test afterwards, so handle2tempfile leaves
    // its ownership alone. The contents are compared after the free and therefore come from the
    // files.
    t_handle h = sysmem_newhandle(3);
    std::memcpy(*h, "abc", 3);
    char first[KRO_FILENAME_MAX], second[KRO_FILENAME_MAX];
    int16_t path1 = 0, path2 = 0;
    ASSERT_EQ(handle2tempfile(first, &path1, KRO_FOURCC('T', 'E', 'X', 'T'), h, "src.txt"), 0);
    ASSERT_EQ(handle2tempfile(second, &path2, KRO_FOURCC('P', 'I', 'C', 'T'), h, nullptr), 0);
    sysmem_freehandle(h);
    EXPECT_EQ(std::string(first).substr(0, 4), "mtf_");
    // The extension comes from the source name "src.txt"; "-tmp.txt" is the last 8 characters.
    EXPECT_EQ(std::string(first).substr(std::strlen(first) - 8), "-tmp.txt");
    EXPECT_STRNE(first, second);
    char native[KRO_PATH_MAX];
    ASSERT_EQ(path_tonativename(path1, first, native), 0);
    EXPECT_EQ(read_file(native), "abc");
    ASSERT_EQ(path_tonativename(path2, second, native), 0);
    // The PICT type puts 512 bytes more into the file than the handle holds: 512 + 3 = 515.
    EXPECT_EQ(read_file(native).size(), 515u);
}

//==============================================================================
// The picture object.

// A picture from the legacy file's registry ("#N picture") and one a plug-in
// makes by name in "nobox".
TEST_F(QtimageTest, PictureHoldsItsWordsInFileOrder)
{
    picture_initclass();  // as at start-up
    t_object *byname = static_cast<t_object *>(object_new(gensym("nobox"), gensym("picture")));
    ASSERT_NE(byname, nullptr);
    EXPECT_EQ(gensym("#K")->s_thing, byname);
    // This picture was not created through make(), so it is added to the fixture's list by hand.
    made_.push_back(byname);
    for (t_object *x : {make("picture"), byname}) {
        ASSERT_NE(x, nullptr);
        typedmess(x, gensym("replace"), 1, std::vector<t_atom>{lng(3)}.data());
        // The leading 0 does not land in the data; the three words after it do, high byte first,
        // so 0x00112233 gives 00 11 22 33. The 9 is one word more than "replace" made room for,
        // and the count stays 3.
        std::vector<t_atom> set = {lng(0), lng(0x00112233), lng(0x44556677), lng(kro_int(0x8899AABBu)), lng(9)};
        EXPECT_EQ(object_method_typed(x, gensym("set"), kro_int(set.size()), set.data(), nullptr), 0);
        t_handle data = nullptr;
        kro_int count = 0;
        object_method(x, gensym("getpictdata"), &data, &count);
        ASSERT_EQ(count, 3);
        const std::vector<uint8_t> want = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
        EXPECT_EQ(std::vector<uint8_t>(*data, *data + 12), want);
        // The pointer starts out non-null, so reading null afterwards proves that the method wrote
        // it.
        void *surface = &count;
        object_method(x, gensym("getpictsurface"), &surface);
        EXPECT_EQ(surface, nullptr);
    }
    EXPECT_EQ(gensym("#K")->s_thing, made_.back()) << "the newest picture takes the \"#K\" lines";
}

// A pixel drawn over white and over black differs by 255 minus its alpha, and the black rendering
// is the colour times the alpha. For the half-clear white, 255 - 128 = 127 gives alpha 128, and
// 128 * 255 / 128 gives 255. Where nothing was drawn the difference is 255 and the alpha 0; the
// colour cannot be recovered and comes out as 127. The first byte of both inputs is 0 and plays no
// part in the expected alpha.
TEST_F(QtimageTest, PictureAlphaFromWhiteAndBlackRenderings)
{
    struct Case {
        const char *what;
        uint8_t white[4], black[4], want[4];
    };
    const Case cases[] = {
        {"opaque", {0, 10, 20, 30}, {0, 10, 20, 30}, {255, 10, 20, 30}},
        {"untouched ground", {0, 255, 255, 255}, {0, 0, 0, 0}, {0, 127, 127, 127}},
        {"half-clear white stays white", {0, 255, 255, 255}, {0, 128, 128, 128}, {128, 255, 255, 255}},
        {"half-clear black", {0, 127, 127, 127}, {0, 0, 0, 0}, {128, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        uint8_t out[4];
        picture_unblend(c.white, c.black, out);
        EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(c.want, c.want + 4)) << c.what;
    }
}

}  // namespace
