// bench_canvas.cpp - painting a patcher canvas into an image.
//
// 1,000 object boxes (60 x 22, 25 columns x 40 rows at a 66 x 26 pitch) and
// 1,000 cords between neighbouring rows, shown by a canvas of 1600 x 1000 at
// zoom 1, off the desktop:
//   - BM_Canvas_FullRepaint: the whole canvas painted into an image (the
//     cord layer's image dropped first, so every visible cord is drawn);
//   - BM_Canvas_ScrollRepaint: the canvas scrolled sideways by 50 pixels and
//     painted again, the cord layer's image shifted and patched;
//   - BM_Yardstick_Straight: the same rounded rectangles, texts and lines
//     drawn straight with juce::Graphics into an image of the same size.
// Targets: full <= 3x, after the scroll <= 2x the yardstick.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "editor/patchercomponent.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherview.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "app/startup.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "obex/json_internal.h"

namespace {

constexpr int k_cols = 25, k_rows = 40, k_w = 60, k_h = 22, k_px = 66, k_py = 26;

std::string document()
{
    std::string boxes, lines;
    for (int r = 0; r < k_rows; r++)
        for (int c = 0; c < k_cols; c++) {
            const int id = r * k_cols + c + 1;
            boxes += std::string(boxes.empty() ? "" : ",") + "{\"box\":{\"id\":\"obj-" + std::to_string(id) +
                     "\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
                     "\"patching_rect\":[" + std::to_string(c * k_px) + "," + std::to_string(r * k_py) + "," +
                     std::to_string(k_w) + "," + std::to_string(k_h) + "]}}";
        }
    for (int id = 1; id <= 1000; id++) {
        const int to = id + k_cols <= k_cols * k_rows ? id + k_cols : id - k_cols;
        lines += std::string(lines.empty() ? "" : ",") + "{\"patchline\":{\"source\":[\"obj-" + std::to_string(id) +
                 "\",0],\"destination\":[\"obj-" + std::to_string(to) + "\",0]}}";
    }
    return "{\"patcher\":{\"fileversion\":1,\"boxes\":[" + boxes + "],\"lines\":[" + lines + "]}}";
}

struct Scene {
    juce::ScopedJuceInitialiser_GUI toolkit;
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
    PatcherComponent *canvas = nullptr;

    Scene()
    {
        kro_startup_kernel();
        jpatcher_api_init();
        t_jsonreader *r = jsonreader_new();
        t_atom result;
        atom_setobj(&result, nullptr);
        jsonreader_parse(r, document().c_str(), &result);
        jsonreader_free(r);
        auto *d = reinterpret_cast<t_dictionary *>(result.a_w.w_obj);
        t_object *pd = nullptr;
        dictionary_getdictionary(d, gensym("patcher"), &pd);
        t_atom a;
        atom_setobj(&a, pd);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        object_free(d);
        view = jpatcher_makeview(patcher);
        canvas = static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(view)->patchercomponent);
        canvas->setSize(1600, 1000);
    }
};

Scene &scene()
{
    static Scene *s = new Scene;  // kept for the run
    return *s;
}

void paint(juce::Component &c, juce::Image &image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
}

void BM_Canvas_FullRepaint(benchmark::State &state)
{
    Scene &s = scene();
    juce::Image image(juce::Image::ARGB, 1600, 1000, true);
    for (auto _ : state) {
        s.canvas->getCordLayer()->invalidateBufferedImage();
        s.canvas->getCordLayer()->markDirty();
        paint(*s.canvas, image);
    }
}
BENCHMARK(BM_Canvas_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_Canvas_ScrollRepaint(benchmark::State &state)
{
    Scene &s = scene();
    juce::Image image(juce::Image::ARGB, 1600, 1000, true);
    PatcherViewport *vp = s.canvas->getViewport();
    vp->setViewPosition(0, 0, 0);
    paint(*s.canvas, image);
    int dx = 50;  // the content is 1650 wide: sideways by 50 and back
    for (auto _ : state) {
        vp->setViewPosition(vp->getViewPositionX() + dx, 0, 0);
        paint(*s.canvas, image);
        dx = -dx;
    }
}
BENCHMARK(BM_Canvas_ScrollRepaint)->Unit(benchmark::kMillisecond);

void BM_Yardstick_Straight(benchmark::State &state)
{
    scene();
    juce::Image image(juce::Image::ARGB, 1600, 1000, true);
    const juce::Font font("Arial", 12.0f, juce::Font::plain);
    for (auto _ : state) {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        for (int r = 0; r < k_rows; r++)
            for (int c = 0; c < k_cols; c++) {
                const juce::Rectangle<float> box(float(c * k_px), float(r * k_py), float(k_w), float(k_h));
                g.setColour(juce::Colour::fromFloatRGBA(0.8f, 0.84f, 0.71f, 1.0f));
                g.fillRoundedRectangle(box, 4.0f);
                g.setColour(juce::Colours::grey);
                g.drawRoundedRectangle(box, 4.0f, 1.0f);
                g.setColour(juce::Colours::black);
                g.setFont(font);
                g.drawText("t b", box.reduced(4, 2), juce::Justification::centredLeft);
            }
        g.setColour(juce::Colours::black);
        for (int id = 0; id < 1000; id++) {
            const int c = id % k_cols, r = id / k_cols;
            const float x = float(c * k_px + 2), y0 = float(r * k_py + k_h), y1 = float((r + 1) * k_py);
            g.drawLine(x, y0, x, y1, 1.0f);
        }
    }
}
BENCHMARK(BM_Yardstick_Straight)->Unit(benchmark::kMillisecond);

}  // namespace
