// bench_pathcache.cpp - the fast path cache: building it over a search list of
// 2,000 folders holding 20,000 files, and finding files by name in it, beside
// a std::unordered_map look-up of the same names.
//
// The tree is made once in a private temporary folder (mkdtemp) and removed at
// exit: 2,000 folders of 10 files "pNNNNN.kropat" each, all names distinct.
// Each look-up run asks 100,000 names drawn from the 20,000 in a fixed
// shuffled order. A cache look-up includes its one file-information call on
// the candidate (the disk check, also timed alone); the map look-up is memory
// only.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/startup.h"
#include "files/pathcache.h"
#include "kro/locatefile.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "files/pathlist_internal.h"

namespace {

constexpr int k_folders = 2000;
constexpr int k_files_per_folder = 10;
constexpr int k_lookups = 100000;

// The tree on disk and the search list over it; made once, removed at exit.
struct Tree {
    std::string root;                       // the temporary folder
    std::vector<std::string> names;         // every file name, "pNNNNN.kropat"
    std::vector<int16_t> folders;           // the folder of each name
    std::vector<std::string> asked;         // the k_lookups names asked, with their suffix
    std::vector<std::string> asked_bare;    // the same without the suffix

    Tree()
    {
        kro_startup_kernel();
        char pattern[] = "/tmp/kro_bench_pathcache_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        root = pattern;
        make_files();
        path_build(&g_path_pathlist_search, path_fromfsref(root.c_str()), 1);
        for (int f = 0; f < k_folders; f++) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "/d%04d", f);
            int16_t id = path_fromfsref((root + folder).c_str());
            folders.insert(folders.end(), k_files_per_folder, id);
        }
        choose_names();
    }

    ~Tree() { std::filesystem::remove_all(root); }

    void make_files()
    {
        for (int f = 0; f < k_folders; f++) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "/d%04d", f);
            std::filesystem::create_directory(root + folder);
            for (int i = 0; i < k_files_per_folder; i++) {
                char name[64];
                std::snprintf(name, sizeof name, "p%05d.kropat", f * k_files_per_folder + i);
                std::ofstream(root + folder + "/" + name) << "{}";
                names.push_back(name);
            }
        }
    }

    void choose_names()
    {
        std::mt19937 rng(2026);
        std::uniform_int_distribution<size_t> pick(0, names.size() - 1);
        for (int i = 0; i < k_lookups; i++) {
            const std::string &name = names[pick(rng)];
            asked.push_back(name);
            asked_bare.push_back(name.substr(0, name.size() - 7));
        }
    }
};

Tree &tree()
{
    static Tree t;
    return t;
}

// Time per look-up, from the number of look-ups of all iterations.
void per_lookup(benchmark::State &state)
{
    state.counters["per_lookup"] = benchmark::Counter(double(k_lookups) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PathBuildCache(benchmark::State &state)
{
    tree();
    for (auto _ : state) {
        path_buildcache();
        state.PauseTiming();
        pathcache_fast_free(pathcache_exchange_for_tests(nullptr));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PathBuildCache)->Unit(benchmark::kMillisecond);

// Look-ups in the cache; range 0: by the whole name, 1: by the name without
// its suffix (through the base-name table).
void BM_PathCacheLookup(benchmark::State &state)
{
    Tree &t = tree();
    path_buildcache();
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    const std::vector<std::string> &asked = state.range(0) == 0 ? t.asked : t.asked_bare;
    char name[KRO_FILENAME_MAX];
    int16_t path = 0;
    t_fourcc type = 0;
    for (auto _ : state)
        for (const std::string &n : asked) {
            std::memcpy(name, n.c_str(), n.size() + 1);
            if (pathcache_fast_locatefile(path_getcache(), name, &path, &type, types, count) != 0)
                state.SkipWithError("a name was not found");
            benchmark::DoNotOptimize(path);
        }
    per_lookup(state);
    pathcache_fast_free(pathcache_exchange_for_tests(nullptr));
}
BENCHMARK(BM_PathCacheLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The disk check alone: the one file-information call a cache look-up makes
// on its candidate, for the same names in their folders.
void BM_PathCacheCheckOnly(benchmark::State &state)
{
    Tree &t = tree();
    std::unordered_map<std::string, int16_t> folder_of;
    for (size_t i = 0; i < t.names.size(); i++)
        folder_of.emplace(t.names[i], t.folders[i]);
    std::vector<int16_t> folders;
    for (const std::string &n : t.asked)
        folders.push_back(folder_of[n]);
    t_fileinfo info;
    for (auto _ : state)
        for (size_t i = 0; i < t.asked.size(); i++)
            benchmark::DoNotOptimize(path_extendedfileinfo(t.asked[i].c_str(), folders[i], &info, nullptr, 0, 1));
    per_lookup(state);
}
BENCHMARK(BM_PathCacheCheckOnly)->Unit(benchmark::kMillisecond);

// The yardstick: the same names in a std::unordered_map from name to folder.
void BM_UnorderedMapLookup(benchmark::State &state)
{
    Tree &t = tree();
    std::unordered_map<std::string, int16_t> map;
    for (size_t i = 0; i < t.names.size(); i++)
        map.emplace(t.names[i], t.folders[i]);
    for (auto _ : state)
        for (const std::string &n : t.asked) {
            auto found = map.find(n);
            benchmark::DoNotOptimize(found);
        }
    per_lookup(state);
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond);

}  // namespace
