// bench_patcherload.cpp - opening a generated patcher document as users do:
// the file read, parsed, every box and cord made, the load bangs run, then
// the patcher freed.
//
// The document holds n object boxes "+ 1" in a chain (each outlet 0 to the
// next box's inlet 0, and the last back to the first box's right inlet), and
// after every 100th box a "loadbang" wired to a "+ 1" of its own, so the load
// ends with a real loadbang pass. It is written once per size into a private
// folder and opened through the document loader (fileload) per iteration.
// Sizes 2,500, 5,000 and 10,000 show the growth: the goal is 10,000 within
// 2.2 times 5,000 (bench/peers compares the whole program with its yardstick).
//
// BM_LongTextBox: an object box whose text is 2,000 characters long, made
// from its record in a patcher and asked for its size (which measures its
// text), then freed; two texts take turns, so that no measurement finds the
// text it measures laid out already. Goal: under 1 ms.
//
// BM_BoxHeap: the memory that 5,000 object boxes "+ 1" made from their
// records in a patcher hold while they live (no view), per box
// ("bytes_per_box"), that of a cord joining each box to the next
// ("bytes_per_cord"), and beside them that of one text field made alone
// ("textfield_bytes"): the system allocator's bytes in use less the free
// blocks kept by the program's small-block heaps (the large blocks those
// carve up are counted whole, which blurs the figure by up to a few hundred
// kilobytes in all).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "kernel/memheap.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/linklist.h"
#include "kro/loader.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherdoc_internal.h"

namespace {

// One box record of the document; i counts from 1.
std::string box(int i, const std::string &text)
{
    return "{\"box\": {\"kroclass\": \"newobj\", \"text\": \"" + text + "\", \"id\": \"obj-" + std::to_string(i) +
           "\", \"patching_rect\": [" + std::to_string(20 + (i % 50) * 60) + ", " + std::to_string(20 + (i / 50) * 30) +
           ", 50, 22]}}";
}

std::string cord(int from, int to, int inlet)
{
    return "{\"patchline\": {\"source\": [\"obj-" + std::to_string(from) + "\", 0], \"destination\": [\"obj-" +
           std::to_string(to) + "\", " + std::to_string(inlet) + "]}}";
}

// The JSON text of the generated document with n chained boxes.
std::string generated_document(int n)
{
    std::string boxes, lines;
    auto add = [](std::string &list, const std::string &item) { list += (list.empty() ? "" : ", ") + item; };
    int id = 0, previous = 0;
    for (int i = 0; i < n; i++) {
        add(boxes, box(++id, "+ 1"));
        if (previous)
            add(lines, cord(previous, id, 0));
        previous = id;
        if (i % 100 == 99) {
            add(boxes, box(++id, "loadbang"));
            add(boxes, box(++id, "+ 1"));
            add(lines, cord(id - 1, id, 0));
        }
    }
    add(lines, cord(previous, 1, 1));
    return "{\"patcher\": {\"fileversion\": 1, \"rect\": [0, 0, 800, 600], \"boxes\": [" + boxes + "], \"lines\": [" +
           lines + "]}}";
}

// A private folder for the documents, removed when the program ends.
struct t_docfolder {
    t_docfolder()
    {
        kro_startup_kernel();
        jpatcher_api_init();
        std::string name = (std::filesystem::temp_directory_path() / "kro_bench_load_XXXXXX").string();
        if (mkdtemp(name.data())) {
            native = name;
            id = path_fromfsref(name.c_str());
        }
    }
    ~t_docfolder()
    {
        if (!native.empty())
            std::filesystem::remove_all(native);
    }
    std::string native;  // its name on disk, or empty
    int16_t id = 0;      // its path id, or 0
};

// The folder (the kernel and the patcher library started with it); made once.
const t_docfolder &document_folder()
{
    static const t_docfolder folder;
    return folder;
}

void BM_PatcherOpenFile(benchmark::State &state)
{
    const int n = int(state.range(0));
    const t_docfolder &folder = document_folder();
    if (!folder.id) {
        state.SkipWithError("no folder for the documents");
        return;
    }
    const std::string name = "load" + std::to_string(n) + ".kropat";
    std::ofstream(folder.native + "/" + name) << generated_document(n);
    kro_int boxes = 0, lines = 0;
    for (auto _ : state) {
        auto *p = static_cast<t_jpatcher *>(fileload(name.c_str(), folder.id));
        if (!p) {
            state.SkipWithError("the document did not open");
            break;
        }
        boxes = linklist_getsize(p->boxes);
        lines = linklist_getsize(p->lines);
        object_free(p);
    }
    state.counters["boxes"] = double(boxes);
    state.counters["cords"] = double(lines);
}

BENCHMARK(BM_PatcherOpenFile)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A box record of an object box whose text is "t b " and a word of the
// letter, 2,000 characters in all.
t_dictionary *long_text_record(char letter)
{
    t_dictionary *d = dictionary_new();
    t_dictionary *b = dictionary_new();
    dictionary_appendsym(b, _common_symbols->s_kroclass, gensym("newobj"));
    dictionary_appendstring(b, _common_symbols->s_text, ("t b " + std::string(1996, letter)).c_str());
    t_rect r{20, 20, 100, 22};
    dictionary_appendtrect(b, _common_symbols->s_patching_rect, &r);
    dictionary_appenddictionary(d, _common_symbols->s_box, reinterpret_cast<t_object *>(b));
    return d;
}

void BM_LongTextBox(benchmark::State &state)
{
    document_folder();  // the kernel and the patcher library
    auto *p = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    t_dictionary *records[2] = {long_text_record('m'), long_text_record('w')};
    int turn = 0;
    double width = 0;
    for (auto _ : state) {
        t_atom a, rv;
        atom_setobj(&a, records[turn ^= 1]);
        jpatcher_newobject(p, _common_symbols->s_newobject, 1, &a, &rv);
        auto *b = static_cast<t_object *>(atom_getobj(&rv));
        double size[2] = {0, 0};
        if (!b || object_attr_getdouble_array(b, gensym("patching_size"), 2, size) != 2) {
            state.SkipWithError("no box came");
            break;
        }
        width = size[0];
        object_free(b);
    }
    state.counters["width"] = width;
    object_free(records[0]);
    object_free(records[1]);
    object_free(p);
}

BENCHMARK(BM_LongTextBox)->Unit(benchmark::kMicrosecond);

// Bytes of memory in use (see BM_BoxHeap).
double heap_in_use()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) - double(freelist_total());
#else
    return 0;
#endif
}

// A box record of an object box "+ 1".
t_dictionary *plus_record(int i)
{
    t_dictionary *d = dictionary_new();
    t_dictionary *b = dictionary_new();
    dictionary_appendsym(b, _common_symbols->s_kroclass, gensym("newobj"));
    dictionary_appendstring(b, _common_symbols->s_text, "+ 1");
    t_rect r{20.0 + (i % 50) * 60, 20.0 + (i / 50) * 30, 50, 22};
    dictionary_appendtrect(b, _common_symbols->s_patching_rect, &r);
    dictionary_appenddictionary(d, _common_symbols->s_box, reinterpret_cast<t_object *>(b));
    return d;
}

void BM_BoxHeap(benchmark::State &state)
{
    constexpr int k_boxes = 5000;
    document_folder();  // the kernel and the patcher library
    std::vector<t_dictionary *> records;
    for (int i = 0; i < k_boxes; i++)
        records.push_back(plus_record(i));
    double per_box = 0, per_cord = 0, per_field = 0;
    for (auto _ : state) {
        auto *p = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
        const double before = heap_in_use();
        for (t_dictionary *d : records) {
            t_atom a, rv;
            atom_setobj(&a, d);
            jpatcher_newobject(p, _common_symbols->s_newobject, 1, &a, &rv);
        }
        per_box = (heap_in_use() - before) / k_boxes;
        // A cord from each box into the next, as a chain of a document has.
        std::vector<t_object *> boxes;
        for (t_object *b = jpatcher_get_firstobject(reinterpret_cast<t_object *>(p)); b; b = jbox_get_nextobject(b))
            boxes.push_back(b);
        const double cords_before = heap_in_use();
        for (size_t i = 1; i < boxes.size(); i++) {
            t_atom av[5];
            atom_setobj(&av[0], p);
            atom_setobj(&av[1], boxes[i - 1]);
            atom_setlong(&av[2], 0);
            atom_setobj(&av[3], boxes[i]);
            atom_setlong(&av[4], 0);
            object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 5, av);
        }
        per_cord = boxes.size() > 1 ? (heap_in_use() - cords_before) / double(boxes.size() - 1) : 0;
        // One text field alone, owned by the first box (freed at once).
        t_object *first = jpatcher_get_firstobject(reinterpret_cast<t_object *>(p));
        t_atom owner;
        atom_setobj(&owner, first);
        const double fields_before = heap_in_use();
        std::vector<t_object *> fields;
        for (int i = 0; i < k_boxes; i++)
            fields.push_back(static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("textfield"), 1, &owner)));
        per_field = (heap_in_use() - fields_before) / k_boxes;
        for (t_object *f : fields)
            object_free(f);
        object_free(p);
    }
    state.counters["bytes_per_box"] = per_box;
    state.counters["bytes_per_cord"] = per_cord;
    state.counters["textfield_bytes"] = per_field;
    for (t_dictionary *d : records)
        object_free(d);
}

BENCHMARK(BM_BoxHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
