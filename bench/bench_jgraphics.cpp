// bench_jgraphics.cpp - drawing through the drawing layer beside the same
// drawing done with juce::Graphics directly, into a 1024 x 768 image:
// 10,000 filled rounded rectangles, 10,000 stroked polylines (half under a
// scale of 1.5), 100,000 fast rectangle fills; and a 1024 x 768 image written
// as a PNG file and read back, beside juce::PNGImageFormat on the same image.
//
// BM_Callgrind/<case> draws one round of a case between callgrind's marks,
// for instruction counts that other work on the machine does not disturb:
//
//  valgrind --tool=callgrind --instr-atstart=no build/run/kro_bench --benchmark_filter=BM_Callgrind/jgraphics_polylines
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "app/startup.h"
#include "callgrind.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/path.h"
#include "files/path_internal.h"
#include "graphics/jgraphics_internal.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

struct Shape {
    float x, y, w, h, corner; /* rectangle and corner radius; polylines use x, y as start */
    float points[8];          /* four more polyline points, x y pairs */
    float line_width;
    float r, g, b, a;
    bool scaled; /* drawn under a scale of 1.5 */
};

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all = [] {
        std::mt19937 rng(24);
        std::uniform_real_distribution<float> u(0, 1);
        std::vector<Shape> v(10000);
        for (size_t i = 0; i < v.size(); ++i) {
            Shape &s = v[i];
            s.w = 8 + 60 * u(rng);
            s.h = 8 + 40 * u(rng);
            s.x = u(rng) * (kWidth - s.w);
            s.y = u(rng) * (kHeight - s.h);
            s.corner = 2 + 6 * u(rng);
            for (float &p : s.points)
                p = 40 * u(rng) - 20;
            s.line_width = 0.5f + 2.5f * u(rng);
            s.r = u(rng), s.g = u(rng), s.b = u(rng), s.a = 0.5f + 0.5f * u(rng);
            s.scaled = i % 2 == 1;
        }
        return v;
    }();
    return all;
}

juce::Colour colour_of(const Shape &s) { return juce::Colour::fromFloatRGBA(s.r, s.g, s.b, s.a); }

// ==== One round of each case ================================================

void jgraphics_rounded_rects(t_jgraphics *g)
{
    for (const Shape &s : shapes()) {
        jgraphics_set_source_rgba(g, s.r, s.g, s.b, s.a);
        jgraphics_rectangle_rounded(g, s.x, s.y, s.w, s.h, 2 * s.corner, 2 * s.corner);
        jgraphics_fill(g);
    }
}

void juce_rounded_rects(juce::Graphics &g)
{
    for (const Shape &s : shapes()) {
        g.setColour(colour_of(s));
        g.fillRoundedRectangle(s.x, s.y, s.w, s.h, s.corner);
    }
}

void jgraphics_polylines(t_jgraphics *g)
{
    for (const Shape &s : shapes()) {
        if (s.scaled) {
            jgraphics_save(g);
            jgraphics_scale(g, 1.5, 1.5);
        }
        const float k = s.scaled ? 1 / 1.5f : 1;
        jgraphics_set_source_rgba(g, s.r, s.g, s.b, s.a);
        jgraphics_set_line_width(g, s.line_width);
        float x = s.x * k, y = s.y * k;
        jgraphics_move_to(g, x, y);
        for (int p = 0; p < 8; p += 2)
            jgraphics_line_to(g, x += s.points[p], y += s.points[p + 1]);
        jgraphics_stroke(g);
        if (s.scaled)
            jgraphics_restore(g);
    }
}

void juce_polylines(juce::Graphics &g)
{
    for (const Shape &s : shapes()) {
        const float k = s.scaled ? 1 / 1.5f : 1;
        juce::Path p;
        juce::Point<float> at(s.x * k, s.y * k);
        p.startNewSubPath(at);
        for (int i = 0; i < 8; i += 2)
            p.lineTo(at += juce::Point<float>(s.points[i], s.points[i + 1]));
        g.setColour(colour_of(s));
        if (s.scaled)
            g.strokePath(p, juce::PathStrokeType(s.line_width * 1.5f), juce::AffineTransform::scale(1.5f));
        else
            g.strokePath(p, juce::PathStrokeType(s.line_width));
    }
}

void jgraphics_fill_fast(t_jgraphics *g)
{
    for (int i = 0; i < 10; ++i)
        for (const Shape &s : shapes()) {
            jgraphics_set_source_rgba(g, s.r, s.g, s.b, 1);
            jgraphics_rectangle_fill_fast(g, s.x, s.y, s.w, s.h);
        }
}

void juce_fill_rect(juce::Graphics &g)
{
    for (int i = 0; i < 10; ++i)
        for (const Shape &s : shapes()) {
            g.setColour(juce::Colour::fromFloatRGBA(s.r, s.g, s.b, 1));
            g.fillRect(juce::roundToInt(s.x), juce::roundToInt(s.y), juce::roundToInt(s.w), juce::roundToInt(s.h));
        }
}

// ==== Timed =================================================================

// Rounds of draw through a context on a 1024 x 768 surface.
void BM_JGraphics(benchmark::State &state, void (*draw)(t_jgraphics *))
{
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kWidth, kHeight);
    shapes();
    for (auto _ : state) {
        t_jgraphics *g = jgraphics_create(surface);
        draw(g);
        jgraphics_destroy(g);
    }
    jgraphics_surface_destroy(surface);
}

// Rounds of draw through a juce::Graphics on a 1024 x 768 image.
void BM_Juce(benchmark::State &state, void (*draw)(juce::Graphics &))
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
    shapes();
    for (auto _ : state) {
        juce::Graphics g(image);
        draw(g);
    }
}

BENCHMARK_CAPTURE(BM_JGraphics, rounded_rects, jgraphics_rounded_rects)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Juce, rounded_rects, juce_rounded_rects)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JGraphics, polylines, jgraphics_polylines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Juce, polylines, juce_polylines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JGraphics, fill_fast, jgraphics_fill_fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Juce, fill_rect, juce_fill_rect)->Unit(benchmark::kMillisecond);

// ==== Side by side ==========================================================

// Alternates a round of ours and a round of the toolkit's in each iteration
// and reports the ratio of their summed times, so that load from elsewhere on
// the machine falls on both alike.
void BM_Paired(benchmark::State &state, void (*jg)(t_jgraphics *), void (*jc)(juce::Graphics &))
{
    using clock = std::chrono::steady_clock;
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kWidth, kHeight);
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
    shapes();
    clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        t_jgraphics *g = jgraphics_create(surface);
        jg(g);
        jgraphics_destroy(g);
        const auto t1 = clock::now();
        {
            juce::Graphics graphics(image);
            jc(graphics);
        }
        theirs += clock::now() - t1;
        ours += t1 - t0;
    }
    state.counters["ratio"] = double(ours.count()) / double(theirs.count());
    jgraphics_surface_destroy(surface);
}

BENCHMARK_CAPTURE(BM_Paired, rounded_rects, jgraphics_rounded_rects, juce_rounded_rects)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paired, polylines, jgraphics_polylines, juce_polylines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paired, fill_fast, jgraphics_fill_fast, juce_fill_rect)->Unit(benchmark::kMillisecond);

// ==== Counted by callgrind ==================================================

void BM_Callgrind(benchmark::State &state, void (*jg)(t_jgraphics *), void (*jc)(juce::Graphics &))
{
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kWidth, kHeight);
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
    shapes();
    for (auto _ : state) {
        t_jgraphics *g = jgraphics_create(surface);
        juce::Graphics jg_graphics(image);
        CALLGRIND_START_INSTRUMENTATION;
        if (jg)
            jg(g);
        else
            jc(jg_graphics);
        CALLGRIND_STOP_INSTRUMENTATION;
        jgraphics_destroy(g);
    }
    jgraphics_surface_destroy(surface);
}

BENCHMARK_CAPTURE(BM_Callgrind, jgraphics_rounded_rects, jgraphics_rounded_rects, nullptr)->Iterations(1);
BENCHMARK_CAPTURE(BM_Callgrind, juce_rounded_rects, nullptr, juce_rounded_rects)->Iterations(1);
BENCHMARK_CAPTURE(BM_Callgrind, jgraphics_polylines, jgraphics_polylines, nullptr)->Iterations(1);
BENCHMARK_CAPTURE(BM_Callgrind, juce_polylines, nullptr, juce_polylines)->Iterations(1);
BENCHMARK_CAPTURE(BM_Callgrind, jgraphics_fill_fast, jgraphics_fill_fast, nullptr)->Iterations(1);
BENCHMARK_CAPTURE(BM_Callgrind, juce_fill_rect, nullptr, juce_fill_rect)->Iterations(1);

// ==== PNG files =============================================================

// The 1024 x 768 picture both PNG benchmarks write: the rounded rectangles.
juce::Image &picture()
{
    static juce::Image image = [] {
        juce::Image im(juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
        juce::Graphics g(im);
        for (const Shape &s : shapes()) {
            g.setColour(colour_of(s));
            g.fillRoundedRectangle(s.x, s.y, s.w, s.h, s.corner);
        }
        return im;
    }();
    return image;
}

// One PNG round of ours: written by name into the temporary folder, read back.
bool jgraphics_png_round(t_jsurface *s, int16_t folder)
{
    if (jgraphics_image_surface_writepng(s, "bench.png", folder) != 0)
        return false;
    t_jsurface *back = jgraphics_image_surface_create_from_file("bench.png", folder);
    benchmark::DoNotOptimize(back);
    jgraphics_surface_destroy(back);
    return back != nullptr;
}

// One PNG round of the toolkit's format on the same picture and folder.
void juce_png_round(const juce::File &file)
{
    juce::PNGImageFormat png;
    {
        file.deleteFile();
        juce::FileOutputStream out(file);
        png.writeImageToStream(picture(), out);
    }
    juce::FileInputStream in(file);
    juce::Image back = png.decodeImage(in);
    benchmark::DoNotOptimize(back);
}

juce::File juce_png_file()
{
    char native[KRO_PATH_MAX];
    path_tonativename(path_tempfolder(), "juce.png", native);
    return juce::File(native);
}

void BM_JGraphics_PngRoundTrip(benchmark::State &state)
{
    kro_startup_kernel();
    t_jsurface *s = jgraphics_image_surface_create_from_juce_image(&picture());
    for (auto _ : state)
        if (!jgraphics_png_round(s, path_tempfolder())) {
            state.SkipWithError("write or read failed");
            break;
        }
    jgraphics_surface_destroy(s);
}
BENCHMARK(BM_JGraphics_PngRoundTrip)->Unit(benchmark::kMillisecond);

void BM_Juce_PngRoundTrip(benchmark::State &state)
{
    kro_startup_kernel();
    const juce::File file = juce_png_file();
    for (auto _ : state)
        juce_png_round(file);
    file.deleteFile();
}
BENCHMARK(BM_Juce_PngRoundTrip)->Unit(benchmark::kMillisecond);

// Both rounds alternately, as BM_Paired does for drawing.
void BM_PairedPng(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    kro_startup_kernel();
    t_jsurface *s = jgraphics_image_surface_create_from_juce_image(&picture());
    const juce::File file = juce_png_file();
    clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        jgraphics_png_round(s, path_tempfolder());
        const auto t1 = clock::now();
        juce_png_round(file);
        theirs += clock::now() - t1;
        ours += t1 - t0;
    }
    state.counters["ratio"] = double(ours.count()) / double(theirs.count());
    file.deleteFile();
    jgraphics_surface_destroy(s);
}
BENCHMARK(BM_PairedPng)->Unit(benchmark::kMillisecond);

}  // namespace
