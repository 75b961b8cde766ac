// jimagefile_test.cpp - image surfaces read from and written to files, file
// bytes and module resources; the shared table of file images; a drawn
// scene written as PNG and read back.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics_internal.h"
#include "graphics/surface_probe.h"
#include "kro/jsvg.h"
#include "kro/path.h"
#include "kro/sysmem.h"
#include "platform/fsprims.h"
#include "support/console.h"
#include "files/path_internal.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own inside the program's temporary folder, with its path
// id; removed afterwards.
class ImageFolder : public ::testing::Test {
protected:
    // An assertion that fails in SetUp makes Google Test skip the test body, so no test runs with
    // an unset folder or path id.
    void SetUp() override
    {
        char native[KRO_PATH_MAX];
        ASSERT_EQ(path_tonativename(path_tempfolder(), nullptr, native), 0);
        // Each test gets a folder named after itself, so files such as two.png do not clash
        // between tests.
        dir_ = fs::path(native) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir_);
        char name[KRO_FILENAME_MAX];
        ASSERT_EQ(path_frompathname(dir_.c_str(), &path_, name), 0);
    }
    // This also runs when a test stops at a failed assertion, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(dir_); }

    // A 2 x 1 surface: opaque red, then half-transparent blue.
    static t_jsurface *two_pixels()
    {
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 1);
        jgraphics_image_surface_set_pixel(s, 0, 0, {1, 0, 0, 1});
        // Colours are given unscaled, from 0 to 1. An alpha of 0.5 is stored as 128, and the blue
        // is stored multiplied by it.
        jgraphics_image_surface_set_pixel(s, 1, 0, {0, 0, 1, 0.5});
        return s;
    }

    fs::path dir_;
    int16_t path_ = 0;
};

std::string bytes_of(const fs::path &file)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // which fails the comparisons with expected contents.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ==== Writing and reading files ============================================

TEST_F(ImageFolder, APngWrittenReadsBackWithItsPixels)
{
    t_jsurface *s = two_pixels();
    EXPECT_EQ(jgraphics_image_surface_writepng(s, "two.png", path_), 0);
    t_jsurface *back = jgraphics_image_surface_create_from_file("two.png", path_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pixel(back, 0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_NEAR(pixel(back, 1, 0).b, 255, 4);  // through premultiplied bytes twice
    EXPECT_EQ(pixel(back, 1, 0).a, 128);
    EXPECT_EQ(jgraphics_surface_get_juce_image(back)->getFormat(), juce::Image::ARGB);
    jgraphics_surface_destroy(back);
    jgraphics_surface_destroy(s);
    // Without a surface the call fails before anything is created, so no empty file may appear
    // under the name.
    EXPECT_EQ(jgraphics_image_surface_writepng(nullptr, "none.png", path_), -1);
    EXPECT_FALSE(fs::exists(dir_ / "none.png"));
}

#ifndef _WIN32
// A picture named by a link to an endless device or by a FIFO is refused
// with a line at once: nothing is read from it and nothing waits on it.
TEST_F(ImageFolder, APictureThatIsADeviceOrAFifoIsRefusedWithALine)
{
    // Reading through this link would never reach an end, so the kind of file has to be checked on
    // the link's target and before the contents are read.
    fs::create_symlink("/dev/urandom", dir_ / "random.png");
    // Nobody ever writes to this FIFO. An ordinary blocking open for reading would wait for a
    // writer and hang the test.
    ASSERT_EQ(mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
    // Takes the lines printed so far, so that the next call returns just those of the two refused
    // pictures.
    kro_test::console_texts();
    for (const char *name : {"random.png", "fifo.png"})
        EXPECT_EQ(jgraphics_image_surface_create_from_file(name, path_), nullptr) << name;
    const std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(": not a regular file"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("fifo.png: not a regular file"), std::string::npos) << lines[1];
}

// A file is read to its last byte, whatever size it reports (a system file
// reports 0), and no further than the limit asked for.
TEST(JImageFile, WholeFilesAreBoundedByTheBytesRead)
{
    std::vector<char> bytes;
    ASSERT_EQ(fsprim_readfile("/proc/self/status", 1 << 20, bytes), 0);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Name:"), std::string::npos);
    // The reported size of 0 lies under the limit, so the excess can be noticed only while
    // reading. The bytes already read must not be handed out: the vector comes back empty.
    EXPECT_EQ(fsprim_readfile("/proc/self/status", 10, bytes), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());
}

// A file that says it is larger than the limit is refused before it is read:
// a sparse file of 2 GB is never read into memory, and a picture made from it
// is refused with a line.
TEST_F(ImageFolder, AFileLargerThanTheLimitIsRefusedUnread)
{
    const fs::path big = dir_ / "big.png";
    // A correct PNG signature, so the refusal has to come from the size and not from unknown
    // contents.
    std::ofstream(big) << "\x89PNG\r\n\x1a\n";
    // Extends the file to 2^31 bytes without writing them, so on file systems with sparse files it
    // takes up almost no space.
    fs::resize_file(big, uintmax_t(2) << 30);
    std::vector<char> bytes;
    EXPECT_EQ(fsprim_readfile(big.c_str(), 1 << 20, bytes), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(bytes.capacity(), 0u);  // not a byte was read
    kro_test::console_texts();
    EXPECT_EQ(jgraphics_image_surface_create_from_file("big.png", path_), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"big.png: image file too large"});
}
#endif

TEST_F(ImageFolder, WritingReplacesAFileOnlyWithACompleteOne)
{
    t_jsurface *s = two_pixels();
    std::ofstream(dir_ / "old.png") << "old contents";
    EXPECT_EQ(jgraphics_image_surface_writepng(s, "old.png", path_), 0);
    // The first byte of a PNG file is 0x89 and the letters follow it, hence the offset of 1.
    EXPECT_EQ(bytes_of(dir_ / "old.png").substr(1, 3), "PNG");
    // A target that cannot be replaced (a folder) keeps what it holds, and
    // no temporary file is left beside it.
    fs::create_directory(dir_ / "keep.png");
    // A folder with something in it cannot be replaced by a file, which forces the failure after
    // the picture is ready to be put in place.
    std::ofstream(dir_ / "keep.png" / "inside") << "kept";
    EXPECT_EQ(jgraphics_image_surface_writepng(s, "keep.png", path_), -1);
    EXPECT_EQ(bytes_of(dir_ / "keep.png" / "inside"), "kept");
    int entries = 0;
    // A name that starts with a dot would be a leftover temporary file and adds 100. The two
    // expected entries, old.png and keep.png, add 1 each, so a leftover cannot go unnoticed in the
    // sum.
    for (const auto &e : fs::directory_iterator(dir_))
        entries += e.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(entries, 2);
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFolder, JpegFilesGainAnAlphaChannelButJpegBytesKeepTheirFormat)
{
    t_jsurface *s = two_pixels();
    void *data = nullptr;
    kro_int size = 0;
    // Type 1 selects JPEG. The buffer is allocated for the caller, who frees it with
    // sysmem_freeptr.
    jgraphics_write_image_surface_to_filedata(s, 1, &data, &size);
    ASSERT_GT(size, 2);
    EXPECT_EQ(static_cast<unsigned char *>(data)[0], 0xFF);
    EXPECT_EQ(static_cast<unsigned char *>(data)[1], 0xD8);
    // The same bytes go to the file and to the memory loader, so a difference in the result comes
    // from the loader alone. The temporary stream closes at the end of this statement, before the
    // file is read.
    std::ofstream(dir_ / "two.jpg", std::ios::binary).write(static_cast<char *>(data), size);
    t_jsurface *from_file = jgraphics_image_surface_create_from_file("two.jpg", path_);
    t_jsurface *from_bytes = jgraphics_image_surface_create_from_filedata(data, size);
    ASSERT_NE(from_file, nullptr);
    ASSERT_NE(from_bytes, nullptr);
    // Loading from a file converts to ARGB and fills in an alpha of 255, while loading from bytes
    // keeps the three-channel format of the JPEG.
    EXPECT_EQ(jgraphics_surface_get_juce_image(from_file)->getFormat(), juce::Image::ARGB);
    EXPECT_EQ(pixel(from_file, 0, 0).a, 255);
    EXPECT_EQ(jgraphics_surface_get_juce_image(from_bytes)->getFormat(), juce::Image::RGB);
    sysmem_freeptr(data);
    jgraphics_surface_destroy(from_file);
    jgraphics_surface_destroy(from_bytes);
    jgraphics_surface_destroy(s);
}

TEST(JImageFile, FileDataIsPngJpegOrNothing)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 3, 3);
    struct Case {
        kro_int type;
        std::string starts;
    };
    for (const Case &k : {Case{0, "\x89PNG"}, Case{1, "\xFF\xD8"}, Case{2, ""}, Case{-1, ""}}) {
        // A pointer that is not null and a size of -1 show that unknown types really reset both
        // results to null and 0.
        void *data = reinterpret_cast<void *>(1);
        kro_int size = -1;
        jgraphics_write_image_surface_to_filedata(s, k.type, &data, &size);
        EXPECT_EQ(std::string(static_cast<char *>(data), std::min<size_t>(size, k.starts.size())), k.starts);
        if (k.starts.empty()) {
            EXPECT_EQ(size, 0);
            EXPECT_EQ(data, nullptr);
        }
        sysmem_freeptr(data);
    }
    jgraphics_surface_destroy(s);
    // Null data, a length of zero and bytes in no known image format are all answered with null.
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(nullptr, 10), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata("not an image", 0), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata("not an image", 12), nullptr);
}

TEST(JImageFile, MissingFilesGiveNullWithOneLine)
{
    kro_test::console_texts();
    EXPECT_EQ(jgraphics_image_surface_create_from_file("no such picture.png", path_tempfolder()), nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{"jgraphics_image_surface_create_from_file: can't get pathname"});
    EXPECT_EQ(jgraphics_image_surface_create_from_file(nullptr, 0), nullptr);
}

TEST_F(ImageFolder, TheFileTableSharesOneSurfacePerNameAndFolder)
{
    t_jsurface *s = two_pixels();
    jgraphics_image_surface_writepng(s, "shared.png", path_);
    fs::create_directory(dir_ / "other");
    char name[KRO_FILENAME_MAX];
    int16_t other = 0;
    ASSERT_EQ(path_frompathname((dir_ / "other").c_str(), &other, name), 0);
    // The same file name in a second folder: the table has to tell the two apart by folder and not
    // just by name.
    jgraphics_image_surface_writepng(s, "shared.png", other);

    t_jsurface *a = jgraphics_image_surface_create_referenced("shared.png", path_);
    t_jsurface *b = jgraphics_image_surface_create_referenced("shared.png", path_);
    t_jsurface *elsewhere = jgraphics_image_surface_create_referenced("shared.png", other);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Both calls returned the same surface, and each holds its own reference that has to be given
    // back.
    EXPECT_EQ(a->refcount.load(), 2);
    EXPECT_NE(elsewhere, a);
    jgraphics_image_surface_set_pixel(a, 0, 0, {0, 1, 0, 1});  // shows in every user
    EXPECT_EQ(pixel(b, 0, 0).g, 255);
    jgraphics_surface_destroy(a);
    jgraphics_surface_destroy(b);
    // Both users have let go, so the shared surface is gone. The green pixel was set in memory and
    // never saved, so the file still gives red.
    t_jsurface *again = jgraphics_image_surface_create_referenced("shared.png", path_);
    EXPECT_EQ(pixel(again, 0, 0), (Rgba8{255, 0, 0, 255}));  // read anew
    EXPECT_EQ(again->refcount.load(), 1);
    jgraphics_surface_destroy(again);
    jgraphics_surface_destroy(elsewhere);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(jgraphics_image_surface_create_referenced("missing.png", path_), nullptr);
}

// ==== Module resources ======================================================

void anchor() {}

TEST(JImageFile, ResourcesAreFilesBesideTheModule)
{
    // Keeps the toolkit initialised until the end of the test and shuts it down when the scope is
    // left.
    juce::ScopedJuceInitialiser_GUI gui;
    Dl_info info;
    // The address of a function in this program identifies the module. dladdr finds the file it
    // was loaded from, and the resource folder is named after that file.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&anchor), &info), 0);
    // The module name may be relative to the working directory, so it is made absolute.
    const fs::path folder = fs::absolute(std::string(info.dli_fname) + ".resources");
    fs::create_directories(folder);
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 3, 2);
    // Saved as pic.png but asked for below as pic: the loader adds the extension itself.
    ASSERT_EQ(jgraphics_write_image_to_png(jgraphics_surface_get_juce_image(s), (folder / "pic.png").c_str()), 0);
    std::ofstream(folder / "plain") << "<svg width=\"7\" height=\"4\"/>";
    const void *module = reinterpret_cast<void *>(&anchor);
    t_jsurface *r = jgraphics_image_surface_create_from_resource(module, "pic");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(r), 3);
    jgraphics_surface_destroy(r);
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(module, "absent"), nullptr);
    // A resource name must not lead out of the folder, not even by a detour that ends in it again.
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(module, "../graphics_tests.resources/pic"), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(nullptr, "pic"), nullptr);
    t_jsvg *svg = jsvg_create_from_resource(module, "plain");  // the name alone
    EXPECT_NE(svg, nullptr);
    jsvg_destroy(svg);
    jgraphics_surface_destroy(s);
    fs::remove_all(folder);
}

// ==== File types ============================================================

TEST(JImageFile, DialogsAcceptThirtyFourStaticFileTypes)
{
    kro_int count = 0;
    t_fourcc *types = nullptr;
    // Starts at 1 to show that it is set to 0, which tells the caller that the list is static and
    // must not be freed.
    char alloc = 1;
    jgraphics_getfiletypes(nullptr, &count, &types, &alloc);
    EXPECT_EQ(count, 34);
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(types[0], KRO_FOURCC('M', 'o', 'o', 'V'));
    EXPECT_EQ(types[7], types[30]);  // "FLI " twice
    EXPECT_EQ(types[33], KRO_FOURCC('s', 'v', 'g', ' '));
}

// ==== A drawn scene through a PNG file ======================================

// A 64 x 64 scene: a rounded rectangle filled with a gradient, a stroked
// circle, and an SVG drawing over them.
void draw_scene(t_jgraphics *g)
{
    // The gradient runs from x = 4 to x = 60, exactly the width of the rounded rectangle filled
    // with it (4 + 56 = 60).
    t_jpattern *gradient = jgraphics_pattern_create_linear(4, 0, 60, 0);
    jgraphics_pattern_add_color_stop_rgba(gradient, 0, 0.1, 0.3, 0.9, 1);
    // Alpha falls from 1 to 0.6 across the shape. This yields the many partly transparent pixels
    // the round trip test counts.
    jgraphics_pattern_add_color_stop_rgba(gradient, 1, 0.9, 0.8, 0.1, 0.6);
    jgraphics_set_source(g, gradient);
    // The context holds on to its source, so the caller's reference can go before the fill uses
    // the pattern.
    jgraphics_pattern_destroy(gradient);
    jgraphics_rectangle_rounded(g, 4, 4, 56, 40, 16, 16);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0.8, 0.1, 0.2, 0.8);
    jgraphics_set_line_width(g, 3);
    jgraphics_arc(g, 40, 40, 16, 0, 2 * 3.14159265358979);
    jgraphics_stroke(g);
    t_jsvg *svg = jsvg_create_from_xmlstring(
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><polygon points=\"8,60 20,36 32,60\" fill=\"#10a040\"/></svg>");
    jsvg_render(svg, g);
    jsvg_destroy(svg);
}

TEST_F(ImageFolder, ADrawnSceneSurvivesAPngRoundTrip)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Canvas c(64, 64);
    draw_scene(c.g);
    look(c.surface, "scene", 4);
    ASSERT_EQ(jgraphics_image_surface_writepng(c.surface, "scene.png", path_), 0);
    t_jsurface *back = jgraphics_image_surface_create_from_file("scene.png", path_);
    ASSERT_NE(back, nullptr);
    // The stored (premultiplied) bytes: equal where opaque, within 2 elsewhere.
    kro_int line_a, line_b, step;
    // Compares the stored bytes directly, since reading unscaled colours would add another
    // rounding step at low alpha.
    const unsigned char *a = jgraphics_image_surface_lockpixels_readonly(c.surface, 0, 0, 64, 64, &line_a, &step);
    const unsigned char *b = jgraphics_image_surface_lockpixels_readonly(back, 0, 0, 64, 64, &line_b, &step);
    ASSERT_TRUE(a && b);
    int opaque = 0, partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The two surfaces may have different row lengths, so each pointer uses its own. A
            // pixel takes 4 bytes, with alpha in the last.
            const unsigned char *pa = a + y * line_a + x * 4, *pb = b + y * line_b + x * 4;
            // PNG stores alpha as it is, so it has to come back exactly. Colours are divided by
            // alpha for the file and multiplied again on reading, and the rounding allows small
            // differences where alpha is below 255.
            ASSERT_EQ(pa[3], pb[3]) << x << " " << y;
            opaque += pa[3] == 255;
            partial += pa[3] > 0 && pa[3] < 255;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(pa[k], pb[k], pa[3] == 255 ? 0 : 2) << x << " " << y << " " << k;
        }
    // Guards against a blank scene, which would pass all the comparisons above without testing
    // anything.
    EXPECT_GT(opaque, 200);
    EXPECT_GT(partial, 1000);
    // At y = 54 the triangle reaches from x = 11 to x = 29, so x = 20 lies well inside. The
    // rectangle ends at y = 44 and the circle's stroke stays clear of this point, so the plain
    // fill colour shows.
    EXPECT_EQ(c.at(20, 54), (Rgba8{0x10, 0xa0, 0x40, 255}));  // the SVG's triangle
    jgraphics_surface_destroy(back);
}

}  // namespace
