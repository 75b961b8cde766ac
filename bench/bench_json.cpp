// bench_json.cpp - reading a 5 MB patcher-like JSON text: our reader, which
// builds dictionaries, atom arrays and strings, beside RapidJSON's DOM parse
// of the same bytes, each alone and together with freeing what it built.
// Writing it back is measured too. Under
// `valgrind --tool=callgrind --instr-atstart=no` only the measured spans are
// counted: run one benchmark at a time with --benchmark_min_time=0.001 for
// the instructions of one pass.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <rapidjson/document.h>

#include "app/startup.h"
#include "callgrind.h"
#include "kro/atomarray.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "obex/json_internal.h"

namespace {

// One box of a patcher as the writer lays it out.
std::string box_text(int i, std::mt19937 &rng)
{
    std::string s = "\t\t\t{\n\t\t\t\t\"box\" : \t\t\t\t{\n";
    s += "\t\t\t\t\t\"id\" : \"obj-" + std::to_string(i) + "\",\n";
    s += "\t\t\t\t\t\"maxclass\" : \"newobj\",\n";
    s += "\t\t\t\t\t\"numinlets\" : " + std::to_string(rng() % 4) + ",\n";
    s += "\t\t\t\t\t\"numoutlets\" : " + std::to_string(rng() % 4) + ",\n";
    s += "\t\t\t\t\t\"outlettype\" : [ \"\", \"int\", \"bang\" ],\n";
    s += "\t\t\t\t\t\"patching_rect\" : [ " + std::to_string(rng() % 900) + ".5, " +
         std::to_string(rng() % 700) + ".0, 61.0, 22.0 ],\n";
    s += "\t\t\t\t\t\"text\" : \"metro " + std::to_string(rng() % 1000) + " @active 1\"\n";
    return s + "\t\t\t\t}\n\n\t\t\t}\n";
}

const std::string &patcher_text()
{
    kro_startup_kernel();  // runs its steps once
    static const std::string text = [] {
        std::mt19937 rng(42);
        std::string s = "{\n\t\"patcher\" : \t{\n\t\t\"fileversion\" : 1,\n\t\t\"boxes\" : [ ";
        for (int i = 0; s.size() < 5 * 1024 * 1024; ++i)
            s += (i ? ", " : "") + box_text(i, rng);
        return s + " ]\n\t}\n\n}\n";
    }();
    return text;
}

// Reading alone: the dictionaries are freed outside the measured span.
void BM_JsonReaderParse(benchmark::State &state)
{
    const std::string &text = patcher_text();
    t_jsonreader *reader = jsonreader_new();
    for (auto _ : state) {
        t_atom result;
        CALLGRIND_START_INSTRUMENTATION;
        kro_int err = jsonreader_parse_len(reader, text.data(), static_cast<kro_int>(text.size()), &result);
        CALLGRIND_STOP_INSTRUMENTATION;
        if (err != 0) {
            state.SkipWithError("parse failed");
            break;
        }
        state.PauseTiming();
        object_free(result.a_w.w_obj);
        state.ResumeTiming();
    }
    object_free(reader);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReaderParse)->Unit(benchmark::kMillisecond);

// Reading and freeing the result, the whole life of a read document.
void BM_JsonReaderParseAndFree(benchmark::State &state)
{
    const std::string &text = patcher_text();
    t_jsonreader *reader = jsonreader_new();
    for (auto _ : state) {
        t_atom result;
        CALLGRIND_START_INSTRUMENTATION;
        if (jsonreader_parse_len(reader, text.data(), static_cast<kro_int>(text.size()), &result) != 0) {
            CALLGRIND_STOP_INSTRUMENTATION;
            state.SkipWithError("parse failed");
            break;
        }
        object_free(result.a_w.w_obj);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    object_free(reader);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReaderParseAndFree)->Unit(benchmark::kMillisecond);

// The DOM parse alone: the document is made and destroyed outside the measured span.
void BM_RapidJsonDomParse(benchmark::State &state)
{
    const std::string &text = patcher_text();
    for (auto _ : state) {
        state.PauseTiming();
        auto *doc = new rapidjson::Document;
        state.ResumeTiming();
        CALLGRIND_START_INSTRUMENTATION;
        doc->Parse(text.data(), text.size());
        CALLGRIND_STOP_INSTRUMENTATION;
        benchmark::DoNotOptimize(doc->IsObject());
        state.PauseTiming();
        delete doc;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond);

// The DOM parse and the document's destruction.
void BM_RapidJsonDomParseAndFree(benchmark::State &state)
{
    const std::string &text = patcher_text();
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        {
            rapidjson::Document doc;
            doc.Parse(text.data(), text.size());
            benchmark::DoNotOptimize(doc.IsObject());
        }
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDomParseAndFree)->Unit(benchmark::kMillisecond);

void BM_JsonWriterWrite(benchmark::State &state)
{
    const std::string &text = patcher_text();
    t_jsonreader *reader = jsonreader_new();
    t_atom result;
    jsonreader_parse_len(reader, text.data(), static_cast<kro_int>(text.size()), &result);
    object_free(reader);
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        t_jsonwriter *writer = jsonwriter_new();
        jsonwriter_writedictionary(writer, reinterpret_cast<t_dictionary *>(result.a_w.w_obj));
        object_free(writer);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    object_free(result.a_w.w_obj);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonWriterWrite)->Unit(benchmark::kMillisecond);

}  // namespace
