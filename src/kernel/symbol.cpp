// symbol.cpp - the symbol table: gensym, the built-in symbols and the local-name context.
//
// Invariant: every text, cut to 32,767 bytes, has at most one record. A text is
// looked up first among the 532 built-in symbols (the static table: open
// addressing over 1973 slots by `rawhash`, which reads at most 8 bytes), then
// among the symbols made at run time (the dynamic table: chains by a hash of
// the whole text, growing with the number of symbols). A bit filter over the
// built-in names' full hashes lets most texts skip the static table. Records are only ever
// added, to the dynamic table, and every lookup-or-create runs under
// s_symtab_mutex, so two threads interning one text get one record. Records
// and names are carved from large blocks; nothing is freed before mess_free.
//
// The dynamic table is private to this file: its hash and size are free to
// change. The static table keeps its fixed probing rule.
#include "kro/symbol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kernel/lightlock.h"
#include "kernel/console_internal.h"
#include "kernel/symbol_internal.h"
#include "obex/commonsyms_internal.h"

namespace {

constexpr std::size_t k_name_max = 32767;             // longest name, in bytes
constexpr std::size_t k_static_slots = 1973;          // slots of the static table
constexpr std::size_t k_first_buckets = 32768;        // chains of a new dynamic table (a power of 2)
constexpr std::size_t k_chains_per_growth = 2;        // grow when symbols exceed this many per chain
constexpr std::size_t k_records_per_block = 160;      // symbol records per record block
constexpr std::size_t k_string_block_bytes = 32768;   // name bytes per string block
constexpr std::size_t k_context_bytes = 32768;        // the context buffer: digits, rest of the text, NUL
constexpr std::size_t k_filter_bits = 16384;          // bits of the built-in name filter (a power of 2)

// ==== The built-in symbols ====================================================

constexpr const char *k_builtin_names[] = {
#include "kernel/builtin_symbols.inc"
};
static_assert(std::size(k_builtin_names) == KRO_BUILTIN_SYMBOL_COUNT);
static_assert(std::has_single_bit(k_filter_bits) && std::has_single_bit(k_first_buckets));

template <std::size_t... I>
constexpr std::array<t_symbol, sizeof...(I)> make_builtins(std::index_sequence<I...>)
{
    return {{{k_builtin_names[I], nullptr}...}};
}

// The built-in (name, thing) pairs, in table order; constant-initialised, so
// the ps_ globals may point here before the table exists. Things are bound by
// whoever owns the name (main thread).
constinit std::array<t_symbol, KRO_BUILTIN_SYMBOL_COUNT> s_builtin =
    make_builtins(std::make_index_sequence<KRO_BUILTIN_SYMBOL_COUNT>{});

// Index of the first built-in name equal to text; fails to compile otherwise.
consteval std::size_t builtin_index(std::string_view text)
{
    for (std::size_t i = 0; i < std::size(k_builtin_names); i++)
        if (text == k_builtin_names[i])
            return i;
    throw "not a built-in symbol";
}

// A ps_ global and the built-in symbol it points at.
struct selector_global {
    t_symbol **global;  // the global to set; static storage
    std::size_t index;  // index into s_builtin
};

const selector_global k_selector_globals[] = {
    {&ps_int, builtin_index("int")},
    {&ps_bang, builtin_index("bang")},
    {&ps_float, builtin_index("float")},
    {&ps_list, builtin_index("list")},
    {&ps_set, builtin_index("set")},
    {&ps_in1, builtin_index("in1")},
    {&ps_in2, builtin_index("in2")},
    {&ps_ft1, builtin_index("ft1")},
    {&ps_ft2, builtin_index("ft2")},
    {&ps_assist, builtin_index("assist")},
    {&ps_anything, builtin_index("anything")},
    {&ps_dblclick, builtin_index("dblclick")},
    {&ps_click, builtin_index("click")},
    {&ps_enable, builtin_index("enable")},
    {&ps_update, builtin_index("update")},
    {&ps_, builtin_index("")},
    {&ps_symbol, builtin_index("symbol")},
    {&ps_monitor, builtin_index("monitor")},
};

const std::size_t k_port_indexes[6] = {
    builtin_index("a"), builtin_index("b"), builtin_index("c"),
    builtin_index("d"), builtin_index("e"), builtin_index("f"),
};

t_symbol *empty_symbol()
{
    return &s_builtin[builtin_index("")];
}

// ==== Table state (all under s_symtab_mutex) ==================================

// A symbol made at run time.
struct symrec {
    t_symbol sym;     // the record handed out: name (in a string block) and thing
    symrec *link;     // next record of the same chain, or null
    uint32_t hash;    // text_hash of the name
    uint32_t length;  // bytes of the name without its NUL, at most k_name_max
};

// Records are taken in order from these blocks.
struct record_block {
    record_block *next;                     // the block filled before this one; owned
    symrec records[k_records_per_block];  // carved in order
};

// Names are copied into these blocks; a block's unused tail is abandoned.
struct string_block {
    string_block *next;                   // the block filled before this one; owned
    char bytes[k_string_block_bytes];     // NUL-terminated names, back to back
};

// All of the table's state; one instance, s_tab, guarded by s_symtab_mutex.
struct symtab {
    symrec **buckets = nullptr;            // chain heads, bucket_count of them; owned; null until built
    std::size_t bucket_count = 0;          // a power of 2
    std::size_t count = 0;                 // symbols made at run time
    record_block *records = nullptr;       // the block records are taken from (newest first); owned
    std::size_t records_used = 0;          // records taken from that block
    string_block *strings = nullptr;       // the block names go to (newest first); owned
    std::size_t strings_used = 0;          // bytes taken from that block
    t_symbol *static_slots[k_static_slots] = {};  // the built-in symbols by rawhash; not owned
    uint64_t static_filter[k_filter_bits / 64] = {};  // bit of text_hash set for every built-in name
    bool context_on = false;               // the local-name context rule is in use
    char context_digits[3] = {'0', '0', '0'};     // the three context digits
    char context_text[k_context_bytes] = {};      // scratch: digits and the rest of a "---" text
};

// The symbol-table lock; guards s_tab. Never held while posting.
t_lightlock s_symtab_mutex;
symtab s_tab;

// ==== Hashes ==================================================================

// The static table's hash: at most the first 8 bytes, as signed bytes, 32-bit wrapping.
uint32_t rawhash(const char *text, std::size_t length)
{
    uint32_t h = 1;
    for (std::size_t i = 0; i < length && i < 8; i++) {
        uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
        h = (h + c) * c;
    }
    return h;
}

uint64_t hash_mix(uint64_t a, uint64_t b)
{
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

// The dynamic table's hash: every byte, 8 at a time.
uint32_t text_hash(const char *text, std::size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    for (; length >= 8; text += 8, length -= 8) {
        uint64_t word;
        std::memcpy(&word, text, 8);
        h = hash_mix(h ^ word, 0xBF58476D1CE4E5B9ull);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text, length);
    h = hash_mix(h ^ tail, 0x94D049BB133111EBull);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// ==== Static table ============================================================

// Whether a NUL-terminated name equals the first length bytes of text.
bool name_equals(const char *name, const char *text, std::size_t length)
{
    return std::strncmp(name, text, length) == 0 && name[length] == '\0';
}

void static_insert(t_symbol *sym)
{
    std::size_t slot = rawhash(sym->s_name, std::strlen(sym->s_name)) % k_static_slots;
    while (s_tab.static_slots[slot])
        slot = (slot + 1) % k_static_slots;
    s_tab.static_slots[slot] = sym;
}

t_symbol *static_find(const char *text, std::size_t length)
{
    std::size_t slot = rawhash(text, length) % k_static_slots;
    for (t_symbol *sym; (sym = s_tab.static_slots[slot]); slot = (slot + 1) % k_static_slots)
        if (name_equals(sym->s_name, text, length))
            return sym;
    return nullptr;
}

// The filter bit of a text_hash. The filter answers "surely not built in" for
// most texts, which then skip the static table and its byte-by-byte rawhash.
std::size_t filter_bit(uint32_t hash)
{
    return hash >> (32 - std::countr_zero(k_filter_bits));
}

void filter_add(uint32_t hash)
{
    std::size_t bit = filter_bit(hash);
    s_tab.static_filter[bit / 64] |= uint64_t{1} << (bit % 64);
}

bool maybe_builtin(uint32_t hash)
{
    std::size_t bit = filter_bit(hash);
    return (s_tab.static_filter[bit / 64] >> (bit % 64)) & 1;
}

// Fills the static table with the built-in symbols in array order; sets g_kro_ports.
void hashstatics()
{
    symbols_init();
    std::fill(std::begin(s_tab.static_slots), std::end(s_tab.static_slots), nullptr);
    std::fill(std::begin(s_tab.static_filter), std::end(s_tab.static_filter), 0);
    for (t_symbol &sym : s_builtin) {
        static_insert(&sym);
        filter_add(text_hash(sym.s_name, std::strlen(sym.s_name)));
    }
    for (std::size_t i = 0; i < 6; i++)
        g_kro_ports[i] = &s_builtin[k_port_indexes[i]];
}

// ==== Dynamic table ===========================================================

symrec *dynamic_find(const char *text, std::size_t length, uint32_t hash)
{
    for (symrec *r = s_tab.buckets[hash & (s_tab.bucket_count - 1)]; r; r = r->link)
        if (r->hash == hash && r->length == length && std::memcmp(r->sym.s_name, text, length) == 0)
            return r;
    return nullptr;
}

void chain_insert(symrec **buckets, std::size_t bucket_count, symrec *r)
{
    symrec **head = &buckets[r->hash & (bucket_count - 1)];
    r->link = *head;
    *head = r;
}

// Doubles the chains once they hold too many symbols; keeps the old ones when memory is short.
void maybe_grow()
{
    if (s_tab.count < s_tab.bucket_count * k_chains_per_growth)
        return;
    std::size_t new_count = s_tab.bucket_count * 2;
    auto **fresh = static_cast<symrec **>(std::calloc(new_count, sizeof(symrec *)));
    if (!fresh)
        return;
    for (std::size_t i = 0; i < s_tab.bucket_count; i++) {
        for (symrec *r = s_tab.buckets[i], *next; r; r = next) {
            next = r->link;
            chain_insert(fresh, new_count, r);
        }
    }
    std::free(s_tab.buckets);
    s_tab.buckets = fresh;
    s_tab.bucket_count = new_count;
}

bool add_record_block()
{
    auto *block = static_cast<record_block *>(std::malloc(sizeof(record_block)));
    if (!block)
        return false;
    block->next = s_tab.records;
    s_tab.records = block;
    s_tab.records_used = 0;
    return true;
}

bool add_string_block()
{
    auto *block = static_cast<string_block *>(std::malloc(sizeof(string_block)));
    if (!block)
        return false;
    block->next = s_tab.strings;
    s_tab.strings = block;
    s_tab.strings_used = 0;
    return true;
}

// Makes the record of a text not yet in the table; null with *failure set when memory is short.
t_symbol *newsym(const char *text, std::size_t length, uint32_t hash, const char **failure)
{
    if (s_tab.records_used == k_records_per_block && !add_record_block()) {
        *failure = "no space for new symbol";
        return nullptr;
    }
    if (k_string_block_bytes - s_tab.strings_used < length + 1 && !add_string_block()) {
        *failure = "no space for new string";
        return nullptr;
    }
    char *name = s_tab.strings->bytes + s_tab.strings_used;
    std::memcpy(name, text, length);
    name[length] = '\0';
    s_tab.strings_used += length + 1;
    symrec *r = &s_tab.records->records[s_tab.records_used++];
    r->sym = {name, nullptr};
    r->hash = hash;
    r->length = static_cast<uint32_t>(length);
    chain_insert(s_tab.buckets, s_tab.bucket_count, r);
    s_tab.count++;
    maybe_grow();
    return &r->sym;
}

// ==== Building and freeing ====================================================

void free_blocks()
{
    while (record_block *b = s_tab.records) {
        s_tab.records = b->next;
        std::free(b);
    }
    while (string_block *b = s_tab.strings) {
        s_tab.strings = b->next;
        std::free(b);
    }
    std::free(s_tab.buckets);
    s_tab.buckets = nullptr;
    s_tab.bucket_count = 0;
    s_tab.count = 0;
    s_tab.records_used = 0;
    s_tab.strings_used = 0;
    std::fill(std::begin(s_tab.static_slots), std::end(s_tab.static_slots), nullptr);
    std::fill(std::begin(s_tab.static_filter), std::end(s_tab.static_filter), 0);
}

// Allocates the first blocks and the chains and fills the static table. On
// failure frees what it took, sets *failure and returns false.
bool table_build_locked(const char **failure)
{
    if (!add_string_block())
        *failure = "no space for symtab";
    else if (!add_record_block())
        *failure = "no space for symtab 2";
    else if (!(s_tab.buckets = static_cast<symrec **>(std::calloc(k_first_buckets, sizeof(symrec *)))))
        *failure = "no space for symtab 3";
    if (*failure) {
        free_blocks();
        return false;
    }
    s_tab.bucket_count = k_first_buckets;
    hashstatics();
    return true;
}

// ==== Lookup ==================================================================

// The text a "---rest" text stands for under the context rule (in context_text), or text itself.
const char *apply_context(const char *text)
{
    if (!s_tab.context_on || std::strncmp(text, "---", 3) != 0 || text[3] == '-')
        return text;
    std::size_t rest = strnlen(text + 3, k_context_bytes - 4);
    std::memcpy(s_tab.context_text, s_tab.context_digits, 3);
    std::memcpy(s_tab.context_text + 3, text + 3, rest);
    s_tab.context_text[3 + rest] = '\0';
    return s_tab.context_text;
}

t_symbol *intern_locked(const char *text, const char **failure)
{
    if (!s_tab.buckets && !table_build_locked(failure))
        return nullptr;
    text = apply_context(text);
    std::size_t length = strnlen(text, k_name_max + 1);
    length = std::min(length, k_name_max);
    uint32_t hash = text_hash(text, length);
    if (maybe_builtin(hash))
        if (t_symbol *sym = static_find(text, length))
            return sym;
    if (symrec *r = dynamic_find(text, length, hash))
        return &r->sym;
    return newsym(text, length, hash, failure);
}

// ==== Statistics ==============================================================

struct chain_stats {
    std::size_t symbols = 0;     // symbols made at run time
    std::size_t chains = 0;      // number of chains
    std::size_t min_len = 0;     // shortest non-empty chain (0 when all are empty)
    std::size_t max_len = 0;     // longest chain
    long long first = -1;        // first non-empty chain, or -1
    long long last = -1;         // last non-empty chain, or -1
    std::size_t empty = 0;       // chains of length 0
    std::size_t small = 0;       // 0 < length < small limit
    std::size_t medium = 0;      // small limit <= length <= medium limit
    std::size_t large = 0;       // length > medium limit
};

chain_stats count_chains(const std::vector<uint32_t> &lengths, kro_int small, kro_int medium)
{
    chain_stats st;
    st.chains = lengths.size();
    for (std::size_t i = 0; i < lengths.size(); i++) {
        std::size_t len = lengths[i];
        st.symbols += len;
        if (len == 0) {
            st.empty++;
            continue;
        }
        st.min_len = st.min_len ? std::min(st.min_len, len) : len;
        st.max_len = std::max(st.max_len, len);
        st.first = st.first < 0 ? static_cast<long long>(i) : st.first;
        st.last = static_cast<long long>(i);
        if (len < static_cast<std::size_t>(small))
            st.small++;
        else if (len <= static_cast<std::size_t>(medium))
            st.medium++;
        else
            st.large++;
    }
    return st;
}

std::vector<uint32_t> chain_lengths()
{
    std::lock_guard<t_lightlock> lock(s_symtab_mutex);
    std::vector<uint32_t> lengths(s_tab.bucket_count);
    for (std::size_t i = 0; i < s_tab.bucket_count; i++)
        for (symrec *r = s_tab.buckets[i]; r; r = r->link)
            lengths[i]++;
    return lengths;
}

void post_stats(const chain_stats &st, kro_int small, kro_int medium)
{
    double chains = st.chains ? static_cast<double>(st.chains) : 1.0;
    cpost("total symbols:%d\n", static_cast<int>(st.symbols));
    cpost("min slot len:%d\n", static_cast<int>(st.min_len));
    cpost("max slot len:%d\n", static_cast<int>(st.max_len));
    cpost("average slot len:%f\n", static_cast<double>(st.symbols) / chains);
    cpost("first non-empty slot:%d\n", static_cast<int>(st.first));
    cpost("last non-empty slot:%d\n", static_cast<int>(st.last));
    cpost("total empty slots:%d\n", static_cast<int>(st.empty));
    cpost("total small (<%d) slots:%d\n", small, static_cast<int>(st.small));
    cpost("total medium (>%d,<%d) slots:%d\n", small, medium, static_cast<int>(st.medium));
    cpost("total large (>%d) slots:%d\n", medium, static_cast<int>(st.large));
    cpost("percent: empty=%f; small=%f; medium=%f; large=%f\n", st.empty / chains, st.small / chains,
          st.medium / chains, st.large / chains);
}

}  // namespace

// ==== The C interface =========================================================

t_symbol *ps_int, *ps_bang, *ps_float, *ps_list, *ps_set, *ps_in1, *ps_in2, *ps_ft1, *ps_ft2;
t_symbol *ps_assist, *ps_anything, *ps_dblclick, *ps_click, *ps_enable, *ps_update, *ps_;
t_symbol *ps_symbol, *ps_monitor;
t_symbol *g_kro_ports[6];

static std::atomic<bool> s_starved{false};  // a name was lost for want of memory

t_symbol *gensym(const char *s)
{
    if (!s) {
        error("gensym: no text given; the empty symbol is used");
        return empty_symbol();
    }
    const char *failure = nullptr;
    t_symbol *sym;
    {
        std::lock_guard<t_lightlock> lock(s_symtab_mutex);
        sym = intern_locked(s, &failure);
    }
    if (failure) {
        // No memory for the name: the empty symbol stands in for it, so that
        // no caller meets a null symbol, and the loss is remembered.
        s_starved.store(true);
        hate(failure);
        return empty_symbol();
    }
    return sym;
}

kro_int symbol_starved(void) { return s_starved.load() ? 1 : 0; }

void utils_setcontext(void *ignored, kro_int n)
{
    int value = n % 1000;
    if (value < 0)
        value += 1000;
    std::lock_guard<t_lightlock> lock(s_symtab_mutex);
    s_tab.context_digits[0] = static_cast<char>('0' + value / 100);
    s_tab.context_digits[1] = static_cast<char>('0' + value / 10 % 10);
    s_tab.context_digits[2] = static_cast<char>('0' + value % 10);
}

kro_int utils_usecontext(kro_int flag)
{
    std::lock_guard<t_lightlock> lock(s_symtab_mutex);
    bool was = s_tab.context_on;
    s_tab.context_on = flag != 0;
    return was ? 1 : 0;
}

void symbols_init(void)
{
    for (const selector_global &g : k_selector_globals)
        *g.global = &s_builtin[g.index];
}

void mess_init(void)
{
    const char *failure = nullptr;
    {
        std::lock_guard<t_lightlock> lock(s_symtab_mutex);
        if (!s_tab.buckets)
            table_build_locked(&failure);
    }
    if (failure) {
        hate(failure);
        return;
    }
    common_symbols_init();
}

void mess_free(void)
{
    common_symbols_free();
    std::lock_guard<t_lightlock> lock(s_symtab_mutex);
    free_blocks();
}

kro_int symtab_total(void)
{
    std::size_t made;
    {
        std::lock_guard<t_lightlock> lock(s_symtab_mutex);
        made = s_tab.count;
    }
    post("%d static symbols", KRO_BUILTIN_SYMBOL_COUNT);
    std::size_t total = std::min<std::size_t>(made + KRO_BUILTIN_SYMBOL_COUNT, INT32_MAX);
    return static_cast<kro_int>(total);
}

void sym_hash_stats(kro_int small, kro_int medium, kro_int listSlots)
{
    static const char banner[] = "____________SYS_HASH_STATS____________\n";
    small = small > 0 ? small : 16;
    medium = medium > 0 ? medium : 256;
    medium = medium < small ? (small < INT32_MAX ? small + 1 : small) : medium;
    try {
        std::vector<uint32_t> lengths = chain_lengths();
        cpost("%s", banner);
        for (std::size_t i = 0; listSlots && i < lengths.size(); i++)
            cpost("sym_hash[%d] len:%d\n", static_cast<int>(i), static_cast<int>(lengths[i]));
        cpost("%s", banner);
        post_stats(count_chains(lengths, small, medium), small, medium);
    } catch (...) {
        cpost("sym_hash_stats: no memory for the statistics\n");
    }
}
