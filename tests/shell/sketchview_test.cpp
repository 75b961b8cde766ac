// sketchview_test.cpp - a sketch's pixels shown on screen by a component
// with an attached OpenGL context (GLX on the private X server's software
// renderer), read back from the root window: the flat colours arrive 1:1.
//
// The X server is the test program's own (filedialogwindow_test.cpp adds
// the environment that starts it).
#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include "support/x11.h"
#include <dlfcn.h>

#include "graphics/sketch.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "support/pumping.h"

namespace {

// The sketch's logical pixels as a toolkit image.
juce::Image picture_of(t_sketch *x)
{
    auto *native = static_cast<t_sketch_native_image *>(object_method(x, gensym("getoffscreen")));
    const int w = sketch_native_image_getwidth(native), h = sketch_native_image_getheight(native);
    juce::Image image(juce::Image::ARGB, w, h, false);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            unsigned char b[4];
            sketch_native_image_getpixelchar(native, xx, yy, b);
            image.setPixelAt(xx, yy, juce::Colour(b[0], b[1], b[2], b[3]));
        }
    return image;
}

class SketchView : public juce::Component {
public:
    explicit SketchView(juce::Image image) : picture(std::move(image))
    {
        setOpaque(true);
        setSize(picture.getWidth(), picture.getHeight());
        context.attachTo(*this);
    }
    ~SketchView() override { context.detach(); }
    void paint(juce::Graphics &g) override { g.drawImageAt(picture, 0, 0); }

    juce::OpenGLContext context;

private:
    juce::Image picture;
};

// The colour of the root window's pixel, read with Xlib (loaded by name, as
// the toolkit does).
struct RootReader {
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    using OpenFn = Display *(*)(const char *);
    using RootFn = Window (*)(Display *);
    using GetImageFn = XImage *(*)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    using GetPixelFn = unsigned long (*)(XImage *, int, int);
    Display *display = lib ? reinterpret_cast<OpenFn>(dlsym(lib, "XOpenDisplay"))(nullptr) : nullptr;

    juce::Colour at(int x, int y) const
    {
        auto root = reinterpret_cast<RootFn>(dlsym(lib, "XDefaultRootWindow"))(display);
        XImage *image = reinterpret_cast<GetImageFn>(dlsym(lib, "XGetImage"))(display, root, x, y, 1, 1, AllPlanes,
                                                                              ZPixmap);
        if (!image)
            return {};
        const unsigned long p = reinterpret_cast<GetPixelFn>(dlsym(lib, "XGetPixel"))(image, 0, 0);
        image->f.destroy_image(image);
        return juce::Colour(juce::uint8(p >> 16), juce::uint8(p >> 8), juce::uint8(p), juce::uint8(255));
    }
};

TEST(SketchView, AnOpenGlComponentShowsTheSketchOneToOne)
{
    t_atom size[2];
    atom_setlong(size, 64);
    atom_setlong(size + 1, 64);
    auto *x = static_cast<t_sketch *>(object_new_typed(_common_symbols->s_nobox, gensym("sketch"), 2, size));
    object_method(x, gensym("nofsaa"), kro_word(1));
    t_atom rect[4], colour[3];
    const float left[4] = {-1, -1, 0, 1}, red[3] = {1, 0, 0};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, left[i]);
    for (int i = 0; i < 3; ++i)
        atom_setfloat(colour + i, red[i]);
    object_method_typed(x, gensym("glcolor"), 3, colour, nullptr);
    object_method_typed(x, gensym("glrect"), 4, rect, nullptr);

    // The picture outlives the view, so its texture goes with the context.
    const juce::Image picture = picture_of(x);
    SketchView view(picture);
    view.setTopLeftPosition(0, 0);
    view.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    view.setVisible(true);
    RootReader root;
    ASSERT_NE(root.display, nullptr);
    juce::Colour seen;
    EXPECT_TRUE(kro_test::pump_for("the sketch drawn on the screen",
                                   [&] { return (seen = root.at(10, 32)) == juce::Colours::red; }));
    EXPECT_EQ(seen, juce::Colour(255, 0, 0));
    EXPECT_EQ(root.at(50, 32), juce::Colour(255, 255, 255));
    EXPECT_TRUE(view.context.isAttached());
    view.removeFromDesktop();
    object_free(x);
}

}  // namespace
