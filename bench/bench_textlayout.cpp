// bench_textlayout.cpp - laying out and measuring box texts through text
// layouts (jtextlayout_set and jtextlayout_measure), with native text
// rendering off (the toolkit's glyphs) and on (whole native lines), beside
// the toolkit's own juce::GlyphArrangement::addJustifiedText and
// getBoundingBox on the same texts: 10,000 texts of 20 to 40 characters in
// "Arial" 12, wrapped at 120 pixels.
//
// BM_PairedText/<mode> alternates a round of ours and a round of the
// toolkit's in each iteration and reports the ratio of the summed times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "app/startup.h"
#include "kro/jgraphics.h"
#include "graphics/jgraphics_internal.h"

namespace {

constexpr double kWrap = 120;

// 10,000 box texts of 20 to 40 characters: words of 1 to 9 letters, digits
// and a few symbols, as object boxes hold them.
const std::vector<std::string> &texts()
{
    static const std::vector<std::string> all = [] {
        std::mt19937 rng(25);
        const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$.-_";
        std::uniform_int_distribution<size_t> letter(0, letters.size() - 1), word(1, 9), length(20, 40);
        std::vector<std::string> v(10000);
        for (std::string &t : v) {
            const size_t n = length(rng);
            while (t.size() < n) {
                if (!t.empty())
                    t += ' ';
                for (size_t k = word(rng); k > 0 && t.size() < n; --k)
                    t += letters[letter(rng)];
            }
        }
        return v;
    }();
    return all;
}

// The font of every round (made once; the drawing layer is started first).
t_jfont *font()
{
    static t_jfont *f = [] {
        kro_startup_kernel();
        return jfont_create("Arial", 0, 0, 12);
    }();
    return f;
}

// One round through a text layout; the sum of the measures keeps the work.
double layout_round(bool native)
{
    jgraphics_setnativetextrendering(native ? 1 : 0);
    t_jtextlayout *layout = jtextlayout_create();
    jgraphics_setnativetextrendering(0);
    double sum = 0;
    for (const std::string &text : texts()) {
        jtextlayout_set(layout, text.c_str(), font(), 0, 0, kWrap, 100, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
        double w = 0, h = 0;
        kro_int lines = 0;
        jtextlayout_measure(layout, 0, -1, 0, &w, &h, &lines);
        sum += w + h + lines;
    }
    jtextlayout_destroy(layout);
    return sum;
}

// One round through the toolkit's arrangement, as a caller holding UTF-8
// texts and a font would write it.
double toolkit_round()
{
    const juce::Font &f = *jfont_get_juce_font(font());
    const float baseline = std::floor(f.getAscent() + 0.5f);
    juce::GlyphArrangement glyphs;
    double sum = 0;
    for (const std::string &text : texts()) {
        glyphs.clear();
        glyphs.addJustifiedText(f, juce::String::fromUTF8(text.c_str()), 0, baseline, float(kWrap),
                                juce::Justification::left);
        const juce::Rectangle<float> box = glyphs.getBoundingBox(0, -1, true);
        sum += box.getWidth() + box.getHeight();
    }
    return sum;
}

void BM_TextLayout(benchmark::State &state, bool native)
{
    texts();
    font();
    for (auto _ : state)
        benchmark::DoNotOptimize(layout_round(native));
}

void BM_ToolkitText(benchmark::State &state)
{
    texts();
    font();
    for (auto _ : state)
        benchmark::DoNotOptimize(toolkit_round());
}

BENCHMARK_CAPTURE(BM_TextLayout, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextLayout, native, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitText)->Unit(benchmark::kMillisecond);

// Alternates a round of ours and a round of the toolkit's in each iteration,
// so that load from elsewhere on the machine falls on both alike.
void BM_PairedText(benchmark::State &state, bool native)
{
    using clock = std::chrono::steady_clock;
    texts();
    font();
    clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(layout_round(native));
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(toolkit_round());
        theirs += clock::now() - t1;
        ours += t1 - t0;
    }
    state.counters["ratio"] = double(ours.count()) / double(theirs.count());
}

BENCHMARK_CAPTURE(BM_PairedText, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PairedText, native, true)->Unit(benchmark::kMillisecond);

}  // namespace
