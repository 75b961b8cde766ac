// image_fuzz.cpp - libFuzzer target for image import through the drawing
// layer's file reader: the first byte chooses an image file's bytes (0: PNG,
// JPEG or GIF, told by their own first bytes) or an SVG document (1); the
// rest is the file. The surface or drawing made is measured and drawn into
// a small image. Nothing may read outside its input, crash, recurse without
// end or take more than a bounded amount of memory (the images' size
// limits; libFuzzer's -rss_limit_mb decides). Run as
//   build/fuzz/image_fuzz -max_len=65536 -rss_limit_mb=3072 corpus_dir
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "fuzz_start.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jsvg.h"
#include "kro/sysmem.h"

namespace {

juce::ScopedJuceInitialiser_GUI *s_gui = nullptr;  // drawables are components; made once

// Ends the toolkit at exit, before the toolkit's own statics that the first
// drawing made (registered after them, so it runs first).
void end_toolkit_at_exit()
{
    static const bool registered = [] {
        std::atexit([] { delete s_gui; });
        return true;
    }();
    (void)registered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (!s_gui)
        s_gui = new juce::ScopedJuceInitialiser_GUI;
    if (size < 1 || size > 1 << 20)
        return 0;
    t_jsurface *canvas = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 32, 32);
    t_jgraphics *g = canvas ? jgraphics_create(canvas) : nullptr;
    if (data[0] % 2 == 0) {
        // A block of exactly the file's size, so a read past its end is caught.
        void *file = sysmem_newptr(kro_int(size > 1 ? size - 1 : 1));
        if (file && size > 1)
            std::memcpy(file, data + 1, size - 1);
        t_jsurface *image = file ? jgraphics_image_surface_create_from_filedata(file, kro_int(size - 1)) : nullptr;
        if (image && g) {
            const double w = jgraphics_image_surface_get_width(image), h = jgraphics_image_surface_get_height(image);
            jgraphics_image_surface_draw(g, image, t_rect{0, 0, w, h}, t_rect{0, 0, 32, 32});
        }
        if (image)
            jgraphics_surface_destroy(image);
        sysmem_freeptr(file);
    } else {
        const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
        if (t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str())) {
            double w = 0, h = 0;
            jsvg_get_size(svg, &w, &h);
            if (g)
                jsvg_render(svg, g);
            jsvg_destroy(svg);
        }
    }
    if (g)
        jgraphics_destroy(g);
    if (canvas)
        jgraphics_surface_destroy(canvas);
    end_toolkit_at_exit();
    kro_fuzz::drop_console();
    return 0;
}
