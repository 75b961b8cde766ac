// bench_gensym.cpp - gensym of existing names against a std::unordered_map lookup.
//
// Both look up the same 10,000 distinct names of 8-16 characters, given as C
// strings (the map side builds a std::string from each, as a caller holding a
// C string would). Two name sets: random letters and digits, and names that
// share their first 8 bytes (the worst case of an 8-byte hash).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kro/symbol.h"
#include "kernel/symbol_internal.h"

namespace {

constexpr int k_name_count = 10000;

enum name_set { k_random = 0, k_shared_prefix = 1 };

std::vector<std::string> make_names(name_set kind)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    std::mt19937 rng(kind == k_random ? 1234 : 5678);
    std::uniform_int_distribution<int> length(8, 16), letter(0, sizeof alphabet - 2);
    std::set<std::string> names;
    while (names.size() < k_name_count) {
        std::string name = kind == k_shared_prefix ? "bench_p_" : "";
        int n = length(rng);
        while (static_cast<int>(name.size()) < n || name.size() < 9)
            name += alphabet[letter(rng)];
        names.insert(name);
    }
    std::vector<std::string> shuffled(names.begin(), names.end());
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    return shuffled;
}

const std::vector<std::string> &names(name_set kind)
{
    static const std::vector<std::string> sets[2] = {make_names(k_random), make_names(k_shared_prefix)};
    return sets[kind];
}

std::vector<const char *> c_strings(const std::vector<std::string> &v)
{
    std::vector<const char *> out;
    for (const std::string &s : v)
        out.push_back(s.c_str());
    return out;
}

void BM_GensymExisting(benchmark::State &state)
{
    mess_init();
    const std::vector<std::string> &v = names(static_cast<name_set>(state.range(0)));
    std::vector<const char *> texts = c_strings(v);
    for (const char *t : texts)
        gensym(t);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gensym(texts[i]));
        if (++i == texts.size())
            i = 0;
    }
}

void BM_GensymUnorderedMap(benchmark::State &state)
{
    const std::vector<std::string> &v = names(static_cast<name_set>(state.range(0)));
    std::vector<const char *> texts = c_strings(v);
    std::unordered_map<std::string, void *> map;
    for (const std::string &s : v)
        map.emplace(s, const_cast<std::string *>(&s));
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(std::string(texts[i]));
        benchmark::DoNotOptimize(it->second);
        if (++i == texts.size())
            i = 0;
    }
}

// Argument: 0 random names, 1 names sharing their first 8 bytes.
BENCHMARK(BM_GensymExisting)->Arg(k_random)->Arg(k_shared_prefix);
BENCHMARK(BM_GensymUnorderedMap)->Arg(k_random)->Arg(k_shared_prefix);

}  // namespace
