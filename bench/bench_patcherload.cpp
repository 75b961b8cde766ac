// bench_patcherload.cpp - loading and freeing a generated patcher.
//
// The document holds n object boxes "+ 1" in a chain, each connected from its
// outlet 0 to the next box's inlet 0 (n - 1 cords, plus one cord back to the
// first box's right inlet: n cords in all). Its JSON text is parsed into a
// dictionary once per size, outside the timing; each iteration makes the
// patcher from that dictionary (every box, every cord) and frees it again.
// Sizes 2,500, 5,000 and 10,000 show the growth: the goal is under 0.5 s at
// 10,000 and 10,000 within 2.5 times 5,000.
#include <benchmark/benchmark.h>

#include <string>

#include "app/startup.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/json.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/symbol.h"

namespace {

// The JSON text of the generated document with n boxes and n cords.
std::string generated_document(int n)
{
    std::string text = "{\"patcher\": {\"fileversion\": 1, \"rect\": [0, 0, 800, 600], \"boxes\": [";
    for (int i = 0; i < n; i++) {
        text += i ? ", " : "";
        text += "{\"box\": {\"kroclass\": \"newobj\", \"text\": \"+ 1\", \"id\": \"obj-" + std::to_string(i + 1) +
                "\", \"numinlets\": 2, \"numoutlets\": 1, \"outlettype\": [\"int\"], \"patching_rect\": [" +
                std::to_string(20 + (i % 50) * 60) + ", " + std::to_string(20 + (i / 50) * 30) + ", 50, 22]}}";
    }
    text += "], \"lines\": [";
    for (int i = 0; i < n; i++) {
        int to = (i + 1) % n;
        text += i ? ", " : "";
        text += "{\"patchline\": {\"source\": [\"obj-" + std::to_string(i + 1) + "\", 0], \"destination\": [\"obj-" +
                std::to_string(to + 1) + "\", " + (to == 0 ? "1" : "0") + "]}}";
    }
    text += "]}}";
    return text;
}

// The document's "patcher" dictionary (owned by the returned document).
t_dictionary *parse(const std::string &text, t_dictionary **patcher)
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setobj(&result, nullptr);
    jsonreader_parse(r, text.c_str(), &result);
    jsonreader_free(r);
    auto *doc = reinterpret_cast<t_dictionary *>(result.a_w.w_obj);
    t_object *sub = nullptr;
    if (doc)
        dictionary_getdictionary(doc, _common_symbols->s_patcher, &sub);
    *patcher = reinterpret_cast<t_dictionary *>(sub);
    return doc;
}

void BM_PatcherLoadAndFree(benchmark::State &state)
{
    kro_startup_kernel();
    jpatcher_api_init();
    const int n = int(state.range(0));
    t_dictionary *patcher = nullptr;
    t_dictionary *doc = parse(generated_document(n), &patcher);
    if (!patcher) {
        state.SkipWithError("the generated document did not parse");
        return;
    }
    kro_int boxes = 0, lines = 0;
    for (auto _ : state) {
        t_atom a;
        atom_setobj(&a, patcher);
        auto *p = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
        if (!p) {
            state.SkipWithError("no patcher was made");
            break;
        }
        boxes = linklist_getsize(p->boxes);
        lines = linklist_getsize(p->lines);
        object_free(p);
    }
    state.counters["boxes"] = double(boxes);
    state.counters["cords"] = double(lines);
    object_free(doc);
}

BENCHMARK(BM_PatcherLoadAndFree)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
