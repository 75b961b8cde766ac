// fileformat.cpp - file kinds: the suffix table, content tests, and the
// object names that plug-in files define.
//
// Invariants: s_fileformat_list holds the suffix entries in registration
// order and never two entries of the same suffix (ignoring case) and type;
// every entry of a suffix that has more than one entry is marked ambiguous.
// s_fileformat_sniffers holds at most one content test per type. Lookups by
// suffix take the first entry in table order. Neither list ever loses an
// entry; both are read without locking (main thread).
//
// The object-file tables map an object name to its entry (the name table
// holds plain data) and a file's base name (without suffix) to the list of
// its entries in registration order (the list owns them).
#include "kro/fileformat.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include <unordered_map>
#include <vector>

#include "kernel/pathhooks.h"
#include "kro/classic.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kernel/settingsupcalls.h"
#include "kernel/fileformat_internal.h"
#include "obex/class_internal.h"
#include "kernel/linklist_internal.h"

namespace {

// One suffix entry of the table.
struct t_filemap {
    t_symbol *suffix;       // the suffix with its dot, as registered; compared ignoring case
    t_fourcc type;          // file type of the suffix
    kro_int nosub;          // 1: stripping leaves this suffix on names unless forced
    t_symbol *description;  // display description, or null
    int16_t ambiguous;      // 1 when the suffix has more than one entry
};

// One content test.
struct t_sniffer {
    t_fourcc type;            // the type the test recognises
    kro_int length;           // leading bytes it looks at (at most FILEFORMAT_SNIFF_MAX)
    t_fileformat_sniffer fn;  // the test
    void *data;               // handed to the test; not owned (patterns of "definesniffer" live forever)
};

// One object-file entry: an object name defined by a file.
struct t_objectentry {
    t_symbol *objectname;  // the object (class) name
    t_symbol *filename;    // the file that defines it, as registered
    t_symbol *helpname;    // the name its help lives under
};

// One built-in suffix entry.
struct t_builtin_format {
    const char *suffix;       // with its dot
    const char *type;         // the type's four characters
    kro_int nosub;            // 1: kept on names unless forced
    const char *description;  // or null
    const char *kind;         // file kind name
};

// One built-in content test.
struct t_builtin_sniffer {
    t_fourcc type;            // the type it recognises
    kro_int length;           // leading bytes it looks at
    t_fileformat_sniffer fn;  // the test
    const uint16_t *pattern;  // for the pattern test, else null
};

constexpr uint16_t ANY = 0xFFFF;  // pattern element that matches any byte
constexpr int kMaxAmbiguousTypes = 16;

constexpr t_fourcc kFolderType = KRO_FOURCC('f', 'o', 'l', 'd');
constexpr t_fourcc kApplicationType = KRO_FOURCC('A', 'P', 'P', 'L');

// Types whose suffixes nametab_objectname strips from a file name, in order.
const t_fourcc kObjectFileTypes[] = {KRO_FOURCC('?', '?', '?', '?'), KRO_FOURCC('i', 'L', 'a', 'F'),
                                     KRO_FOURCC('k', 'r', 'o', 'b'), KRO_FOURCC('T', 'E', 'X', 'T'),
                                     KRO_FOURCC('i', 'L', 'a', 'X')};

const t_builtin_format kBuiltinFormats[] = {
    {".txt", "TEXT", 0, nullptr, "textfile"},
#ifdef _WIN32
    {".qze", "iLaX", 0, nullptr, "object"},  // externals are DLLs of their own suffix here
#endif
    {".qzo", "iLaX", 0, nullptr, "object"},
    {".app", "APPL", 0, "Application", "application"},
    {".pat", "krob", 0, nullptr, "patcher"},
    {".qzb", "krob", 0, nullptr, "patcher"},
    {".pat", "TEXT", 0, nullptr, "patcher"},
    {".qzf", "qz@c", 0, "Collective", "collective"},
    {".help", "krob", 1, nullptr, "helpfile"},
    {".help", "TEXT", 1, nullptr, "helpfile"},
    {".kropat", "JSON", 0, nullptr, "patcher"},
    {".krohelp", "JSON", 1, nullptr, "helpfile"},
    {".kropresets", "JSON", 0, nullptr, "presets"},
    {".mid", "Midi", 0, nullptr, "midifile"},
    {".midi", "Midi", 0, nullptr, "midifile"},
};

const uint16_t kAiffPattern[] = {'F', 'O', 'R', 'M', ANY, ANY, ANY, ANY, 'A', 'I', 'F'};
const uint16_t kSndPattern[] = {'.', 's', 'n', 'd'};
const uint16_t kWavePattern[] = {'R', 'I', 'F', 'F', ANY, ANY, ANY, ANY, 'W', 'A', 'V', 'E'};
const uint16_t kMidiPattern[] = {'M', 'T', 'h', 'd'};
const uint16_t kGifPattern[] = {'G', 'I', 'F'};
// Every JPEG stream opens with the start-of-image marker FF D8 followed by
// the marker byte FF of its first segment (JFIF, Exif or bare tables alike).
const uint16_t kJpegPattern[] = {0xFF, 0xD8, 0xFF, ANY, ANY, ANY, ANY, ANY, ANY, ANY};
const uint16_t kMoovPattern[] = {ANY, ANY, ANY, ANY, 'm', 'o', 'o', 'v'};

}  // namespace

static t_linklist *s_fileformat_list = nullptr;      // t_filemap blocks in registration order; owned; main thread
static t_linklist *s_fileformat_sniffers = nullptr;  // t_sniffer blocks; owned; main thread
// The blocks of s_fileformat_list again, for reading by index in constant time
// (every file lookup walks the table several times); appended with it.
static std::vector<t_filemap *> s_fileformat_entries;
static t_hashtab *s_objectname_to_objectentry = nullptr;  // object name -> t_objectentry (plain data)
static t_hashtab *s_filename_to_objectlist = nullptr;     // base file name -> t_linklist of entries (owned)

//==============================================================================
// Codes and names.

void fileformat_symtofiletype(t_symbol *s, t_fourcc *type)
{
    if (!type)
        return;
    const char *text = s ? s->s_name : "";
    unsigned char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i]; i++)
        c[i] = static_cast<unsigned char>(text[i]);
    *type = KRO_FOURCC(c[0], c[1], c[2], c[3]);
}

void fileformat_typetostring(t_fourcc type, char *out)
{
    if (!out)
        return;
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
    out[4] = 0;
}

void fileformat_filetypetosym(t_fourcc type, t_symbol **s)
{
    if (!s)
        return;
    char text[5];
    fileformat_typetostring(type, text);
    for (int i = 3; i >= 0 && text[i] == ' '; i--)
        text[i] = 0;
    *s = gensym(text);
}

// Copies the text from `from` on into suffix (FILEFORMAT_SUFFIX_MAX bytes), or
// makes suffix empty for a null `from`.
static void copy_suffix(char *suffix, const char *from)
{
    strncpy_zero(suffix, from ? from : "", FILEFORMAT_SUFFIX_MAX);
}

void fileformat_suffix(const char *name, char *suffix)
{
    if (!suffix)
        return;
    copy_suffix(suffix, name ? std::strrchr(name, '.') : nullptr);
}

void fileformat_suffix2(const char *name, char *suffix)
{
    if (!suffix)
        return;
    const char *last = name ? std::strrchr(name, '.') : nullptr;
    const char *second = nullptr;
    for (const char *p = name; last && p < last; p++)
        if (*p == '.')
            second = p;
    copy_suffix(suffix, second);
}

//==============================================================================
// The suffix table.

// The entry at index, or null past the end.
static t_filemap *map_at(kro_int index)
{
    return index >= 0 && size_t(index) < s_fileformat_entries.size() ? s_fileformat_entries[size_t(index)] : nullptr;
}

static t_sniffer *sniffer_at(kro_int index)
{
    return static_cast<t_sniffer *>(linklist_getindex(s_fileformat_sniffers, index));
}

static bool same_suffix(const t_filemap *m, const char *suffix)
{
    return strcasecmp(m->suffix->s_name, suffix) == 0;
}

// The first entry of the suffix, or null.
static t_filemap *first_entry(const char *suffix)
{
    if (!suffix || !*suffix)
        return nullptr;
    for (kro_int i = 0; t_filemap *m = map_at(i); i++)
        if (same_suffix(m, suffix))
            return m;
    return nullptr;
}

static kro_int entry_count(const char *suffix)
{
    kro_int n = 0;
    for (kro_int i = 0; t_filemap *m = map_at(i); i++)
        n += same_suffix(m, suffix);
    return n;
}

static bool type_in(t_fourcc type, const t_fourcc *types, int16_t count)
{
    for (int16_t i = 0; types && i < count; i++)
        if (types[i] == type)
            return true;
    return false;
}

// Whether any entry of the suffix has one of the types.
static bool registered_for(const char *suffix, const t_fourcc *types, int16_t count)
{
    for (kro_int i = 0; t_filemap *m = map_at(i); i++)
        if (same_suffix(m, suffix) && type_in(m->type, types, count))
            return true;
    return false;
}

static void mark_ambiguous(const char *suffix)
{
    if (entry_count(suffix) < 2)
        return;
    for (kro_int i = 0; t_filemap *m = map_at(i); i++)
        if (same_suffix(m, suffix))
            m->ambiguous = 1;
}

// Makes both lists when missing. 0, or -1 when memory runs out.
static kro_int make_lists(void)
{
    if (!s_fileformat_list) {
        s_fileformat_list = linklist_new();
        linklist_flags(s_fileformat_list, LINKLIST_FLAG_MEMORY);
        linklist_readonly(s_fileformat_list, 1);
    }
    if (!s_fileformat_sniffers) {
        s_fileformat_sniffers = linklist_new();
        linklist_flags(s_fileformat_sniffers, LINKLIST_FLAG_MEMORY);
        linklist_readonly(s_fileformat_sniffers, 1);
    }
    return s_fileformat_list && s_fileformat_sniffers ? KRO_ERR_NONE : KRO_ERR_GENERIC;
}

static bool is_empty_symbol(t_symbol *s)
{
    return !s || !s->s_name[0];
}

// Appends the entry unless an equal one exists. 0, 1 when present, -1 when
// memory runs out.
static kro_int add_entry(t_symbol *suffix, t_fourcc type, kro_int nosub, t_symbol *description)
{
    for (kro_int i = 0; t_filemap *m = map_at(i); i++)
        if (same_suffix(m, suffix->s_name) && m->type == type)
            return 1;
    auto *m = static_cast<t_filemap *>(sysmem_newptrclear(sizeof(t_filemap)));
    if (!m)
        return KRO_ERR_GENERIC;
    *m = {suffix, type, nosub, is_empty_symbol(description) ? nullptr : description, 0};
    if (linklist_append(s_fileformat_list, m) < 0) {
        sysmem_freeptr(m);
        return KRO_ERR_GENERIC;
    }
    s_fileformat_entries.push_back(m);
    mark_ambiguous(suffix->s_name);
    return KRO_ERR_NONE;
}

kro_int fileformat_add(t_symbol *suffix, t_symbol *type, kro_int nosub, t_symbol *description, t_symbol *kind)
{
    if (!suffix || !type)
        return KRO_ERR_INVALID_PTR;
    if (!s_fileformat_list)
        fileformat_init();
    if (make_lists() != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    t_fourcc code = 0;
    fileformat_symtofiletype(type, &code);
    if (add_entry(suffix, code, nosub, description) < 0)
        return KRO_ERR_GENERIC;
    if (!is_empty_symbol(kind))
        kro_upcall(kro_settingsupcalls.filekind_add, kind, suffix, type,
                   description ? description : _common_symbols->s_empty);
    return KRO_ERR_NONE;
}

// The symbol of atom i, or null when it is missing or not a symbol.
static t_symbol *sym_arg(kro_int ac, const t_atom *av, kro_int i)
{
    return i < ac && av[i].a_type == A_SYM ? av[i].a_w.w_sym : nullptr;
}

void fileformat_addmess(void *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_symbol *suffix = av ? sym_arg(ac, av, 0) : nullptr;
    t_symbol *type = av ? sym_arg(ac, av, 1) : nullptr;
    if (!suffix || !type)
        return;
    kro_int nosub = ac > 2 && av[2].a_type == A_LONG ? av[2].a_w.w_long : 0;
    t_symbol *description = sym_arg(ac, av, 3);
    t_symbol *kind = sym_arg(ac, av, 4);
    fileformat_add(suffix, type, nosub, description ? description : _common_symbols->s_empty,
                   kind ? kind : _common_symbols->s_empty);
}

void fileformat_printlist(void)
{
    char type[5];
    for (kro_int i = 0; t_filemap *m = map_at(i); i++) {
        fileformat_typetostring(m->type, type);
        post("%s -> %s, nosub %ld, ambiguous %d", m->suffix->s_name, type, static_cast<long>(m->nosub),
             m->ambiguous);
    }
}

//==============================================================================
// Content tests.

static kro_int sniff_text(struct _filestruct *, const unsigned char *bytes, kro_int, kro_int available, int64_t,
                          void *)
{
    for (kro_int i = 0; i < available; i++) {
        unsigned char c = bytes[i];
        if (!((c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c <= 0x7E)))
            return 0;
    }
    return 1;
}

// The legacy binary patcher form opens with the little-endian version word 2.
static kro_int sniff_binary_patcher(struct _filestruct *, const unsigned char *bytes, kro_int, kro_int available,
                                    int64_t, void *)
{
    static const unsigned char kVersion[2] = {0x02, 0x00};
    for (kro_int i = 0; i < available && i < 2; i++)
        if (bytes[i] != kVersion[i])
            return 0;
    return 1;
}

// The pattern test: data is an array of 16-bit elements, ANY for any byte.
static kro_int sniff_pattern(struct _filestruct *, const unsigned char *bytes, kro_int, kro_int available, int64_t,
                             void *data)
{
    const auto *pattern = static_cast<const uint16_t *>(data);
    for (kro_int i = 0; pattern && i < available; i++)
        if (pattern[i] != ANY && pattern[i] != bytes[i])
            return 0;
    return 1;
}

static bool has_sniffer(t_fourcc type)
{
    for (kro_int i = 0; t_sniffer *s = sniffer_at(i); i++)
        if (s->type == type)
            return true;
    return false;
}

kro_int fileformat_installsniffer(t_fourcc type, t_fileformat_sniffer fn, kro_int length, void *data)
{
    if (!fn)
        return KRO_ERR_INVALID_PTR;
    if (!s_fileformat_list)
        fileformat_init();
    if (make_lists() != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    if (has_sniffer(type))
        return 1;
    auto *s = static_cast<t_sniffer *>(sysmem_newptrclear(sizeof(t_sniffer)));
    if (!s)
        return KRO_ERR_GENERIC;
    length = length < 0 ? 0 : length > FILEFORMAT_SNIFF_MAX ? FILEFORMAT_SNIFF_MAX : length;
    *s = {type, length, fn, data};
    if (linklist_append(s_fileformat_sniffers, s) < 0) {
        sysmem_freeptr(s);
        return KRO_ERR_GENERIC;
    }
    return KRO_ERR_NONE;
}

// One pattern element of "definesniffer".
static uint16_t pattern_element(const t_atom *a)
{
    if (a->a_type == A_SYM) {
        const char *text = a->a_w.w_sym->s_name;
        return std::strcmp(text, "*") == 0 ? ANY : static_cast<unsigned char>(text[0]);
    }
    if (a->a_type == A_LONG && a->a_w.w_long >= 0 && a->a_w.w_long <= 255)
        return static_cast<uint16_t>(a->a_w.w_long);
    return ANY;
}

void fileformat_definesniffer(void *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_symbol *typesym = av ? sym_arg(ac, av, 0) : nullptr;
    if (!typesym)
        return;
    kro_int n = ac - 1 > FILEFORMAT_SNIFF_MAX ? FILEFORMAT_SNIFF_MAX : ac - 1;
    t_fourcc type = 0;
    fileformat_symtofiletype(typesym, &type);
    if (has_sniffer(type))
        return;
    // The pattern lives as long as the test list: it is never freed.
    auto *pattern = static_cast<uint16_t *>(sysmem_newptr(kro_int(sizeof(uint16_t)) * (n > 0 ? n : 1)));
    if (!pattern)
        return;
    for (kro_int i = 0; i < n; i++)
        pattern[i] = pattern_element(&av[i + 1]);
    if (fileformat_installsniffer(type, sniff_pattern, n, pattern) != KRO_ERR_NONE)
        sysmem_freeptr(pattern);
}

namespace {

// The file under test: opened on the first test, its leading bytes read as
// the tests ask for them, closed at the end.
class SniffFile {
public:
    SniffFile(const char *name, int16_t path) : name_(name), path_(path) {}
    ~SniffFile()
    {
        if (file_)
            sysfile_close(file_);
    }
    SniffFile(const SniffFile &) = delete;
    SniffFile &operator=(const SniffFile &) = delete;

    // Opens the file once; false when it cannot be opened.
    bool open()
    {
        if (!tried_) {
            tried_ = true;
            t_filehandle f = nullptr;
            if (kro_upcall_or(-1, kro_pathhooks.path_opensysfile, name_, path_, &f, 1) == 0 && f) {
                file_ = f;
                t_filepos length = 0;
                if (sysfile_geteof(file_, &length) == 0)
                    length_ = length;
            }
        }
        return file_ != nullptr;
    }
    // Reads leading bytes until `want` are there or the file has no more.
    void ensure(kro_int want)
    {
        while (got_ < want && !ended_) {
            t_ptr_size count = want - got_;
            sysfile_read(file_, &count, bytes_ + got_);
            if (count <= 0)
                ended_ = true;
            got_ += kro_int(count);
        }
    }
    struct _filestruct *file() const { return file_; }
    const unsigned char *bytes() const { return bytes_; }
    kro_int got() const { return got_; }
    int64_t length() const { return length_; }

private:
    const char *name_;     // file name; not owned
    int16_t path_;         // its path id
    bool tried_ = false;   // the file was opened (or tried)
    bool ended_ = false;   // a read brought no bytes
    t_filehandle file_ = nullptr;  // the open file, or null; owned
    int64_t length_ = 0;   // the file's length in bytes
    kro_int got_ = 0;      // leading bytes read into bytes_
    unsigned char bytes_[FILEFORMAT_SNIFF_MAX] = {};
};

}  // namespace

// Runs the tests of `want` (every test for 0): 1 with the type on a match, 0
// when none matched, -1 when the file cannot be opened.
static kro_int sniff_pass(SniffFile &file, t_fourcc want, t_fourcc *type)
{
    for (kro_int i = 0; t_sniffer *s = sniffer_at(i); i++) {
        if (want && s->type != want)
            continue;
        if (!file.open())
            return -1;
        file.ensure(s->length);
        kro_int available = file.got() < s->length ? file.got() : s->length;
        if (s->fn(file.file(), file.bytes(), 0, available, file.length(), s->data)) {
            if (type)
                *type = s->type;
            return 1;
        }
    }
    return 0;
}

kro_int fileformat_sniff(const char *name, int16_t path, t_fourcc *type, const t_fourcc *types, int16_t count)
{
    if (!name || !s_fileformat_sniffers)
        return 0;
    SniffFile file(name, path);
    int16_t passes = count > 0 && types ? count : 1;
    for (int16_t p = 0; p < passes; p++) {
        kro_int r = sniff_pass(file, count > 0 && types ? types[p] : 0, type);
        if (r != 0)
            return r > 0 ? 1 : 0;
    }
    return 0;
}

//==============================================================================
// Start-up.

static void add_builtin_formats(void)
{
    for (const t_builtin_format &f : kBuiltinFormats)
        fileformat_add(gensym(f.suffix), gensym(f.type), f.nosub,
                       f.description ? gensym(f.description) : _common_symbols->s_empty, gensym(f.kind));
}

static void add_builtin_sniffers(void)
{
    const t_builtin_sniffer tests[] = {
        {KRO_FOURCC('T', 'E', 'X', 'T'), 16, sniff_text, nullptr},
        {KRO_FOURCC('k', 'r', 'o', 'b'), 16, sniff_binary_patcher, nullptr},
        {KRO_FOURCC('A', 'I', 'F', 'F'), 11, sniff_pattern, kAiffPattern},
        {KRO_FOURCC('N', 'x', 'T', 'S'), 4, sniff_pattern, kSndPattern},
        {KRO_FOURCC('W', 'A', 'V', 'E'), 12, sniff_pattern, kWavePattern},
        {KRO_FOURCC('M', 'i', 'd', 'i'), 4, sniff_pattern, kMidiPattern},
        {KRO_FOURCC('G', 'I', 'F', 'f'), 3, sniff_pattern, kGifPattern},
        {KRO_FOURCC('J', 'P', 'E', 'G'), 10, sniff_pattern, kJpegPattern},
        {KRO_FOURCC('M', 'o', 'o', 'V'), 8, sniff_pattern, kMoovPattern},
    };
    for (const t_builtin_sniffer &t : tests)
        fileformat_installsniffer(t.type, t.fn, t.length, const_cast<uint16_t *>(t.pattern));
}

void fileformat_init(void)
{
    if (s_fileformat_list)
        return;
    if (make_lists() != KRO_ERR_NONE)
        return;
    add_builtin_formats();
    add_builtin_sniffers();
}

//==============================================================================
// Lookups.

static const char *symbol_name_text(t_symbol *s)
{
    return s ? s->s_name : "";
}

t_fourcc fileformat_suffixtotype(t_symbol *suffix)
{
    t_filemap *m = first_entry(symbol_name_text(suffix));
    return m ? m->type : 0;
}

t_symbol *fileformat_suffixtodesc(t_symbol *suffix)
{
    t_filemap *m = first_entry(symbol_name_text(suffix));
    return m ? m->description : nullptr;
}

kro_int fileformat_subok(t_symbol *suffix)
{
    // Asked for each suffix a file lookup may append. The first entry of a
    // suffix stays the first (entries are only appended, never changed), so
    // each thread keeps those it found.
    thread_local std::unordered_map<t_symbol *, t_filemap *> firsts;
    auto known = firsts.find(suffix);
    t_filemap *m = known != firsts.end() ? known->second : first_entry(symbol_name_text(suffix));
    if (m && known == firsts.end())
        firsts.emplace(suffix, m);
    return m && m->nosub == 0;
}

kro_int fileformat_suffixambiguous(t_symbol *suffix)
{
    return suffix && entry_count(suffix->s_name) > 1 ? 1 : 0;
}

t_symbol *fileformat_typetodesc(t_fourcc type)
{
    for (kro_int i = 0; t_filemap *m = map_at(i); i++)
        if (m->type == type && m->description)
            return m->description;
    return nullptr;
}

kro_int fileformat_typetosuffix(t_fourcc type, t_symbol **suffixes, kro_int *count)
{
    if (!count)
        return 0;
    kro_int capacity = *count <= 0 || *count > FILEFORMAT_MAX_TYPESUFFIXES ? FILEFORMAT_MAX_TYPESUFFIXES : *count;
    kro_int n = 0;
    kro_int cut = 0;
    for (kro_int i = 0; t_filemap *m = map_at(i); i++) {
        if (m->type != type)
            continue;
        if (n < capacity && suffixes)
            suffixes[n++] = m->suffix;
        else
            cut = 1;
    }
    *count = n;
    return cut;
}

kro_int fileformat_suffixcouldmap(const char *name, t_fourcc type)
{
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(name, suffix);
    return !*suffix || registered_for(suffix, &type, 1);
}

void fileformat_typesuffix(const char *name, char *suffix, const t_fourcc *types, int16_t count)
{
    if (!suffix)
        return;
    *suffix = 0;
    if (!name || !types || count <= 0)
        return;
    char found[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(name, found);
    if (!*found || !registered_for(found, types, count))
        return;
    if (strcasecmp(found, ".xml") == 0) {
        char compound[FILEFORMAT_SUFFIX_MAX];
        fileformat_suffix2(name, compound);
        if (*compound && !registered_for(compound, types, count))
            return;
        if (*compound)
            strncpy_zero(found, compound, sizeof found);
    }
    lower_string(found);
    strncpy_zero(suffix, found, FILEFORMAT_SUFFIX_MAX);
}

void fileformat_stripsuffixnosub(char *name, const t_fourcc *types, int16_t count, kro_int force)
{
    if (!name)
        return;
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_typesuffix(name, suffix, types, count);
    if (!*suffix)
        return;
    t_filemap *m = first_entry(suffix);
    if (m && m->nosub && !force)
        return;
    size_t length = std::strlen(name);
    size_t suffixlength = std::strlen(suffix);
    if (suffixlength <= length)
        name[length - suffixlength] = 0;
}

void fileformat_stripsuffix(char *name, const t_fourcc *types, int16_t count)
{
    fileformat_stripsuffixnosub(name, types, count, 0);
}

kro_int fileformat_type(const char *name, t_fourcc *type)
{
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(name, suffix);
    if (!s_fileformat_list || !*suffix)
        return 0;
    t_filemap *m = first_entry(suffix);
    if (type)
        *type = m ? m->type : 0;
    return 1;
}

kro_int fileformat_match(const char *name, const t_fourcc *types, int16_t count, char *base, t_fourcc *type)
{
    if (type)
        *type = 0;
    if (!name)
        return 0;
    const char *dot = std::strrchr(name, '.');
    if (dot == name)
        dot = nullptr;
    size_t baselength = dot ? size_t(dot - name) : std::strlen(name);
    if (base) {
        std::memcpy(base, name, baselength);
        base[baselength] = 0;
    }
    t_filemap *m = dot ? first_entry(dot) : nullptr;
    for (int16_t i = count - 1; m && types && i >= 0; i--) {
        if (m->type == types[i]) {
            if (type)
                *type = m->type;
            return 1;
        }
    }
    return 0;
}

kro_int fileformat_strcmp(const char *a, const char *b, const t_fourcc *types, int16_t count)
{
    a = a ? a : "";
    b = b ? b : "";
    kro_int r = std::strcmp(a, b);
    if (r == 0 || !types || count <= 0)
        return r;
    char *stripped = newstr(a);
    if (!stripped)
        return r;
    fileformat_stripsuffix(stripped, types, count);
    r = std::strcmp(stripped, b);
    freestring(stripped);
    return r;
}

//==============================================================================
// Deciding a file's type.

kro_int fileformat_ispackage(const char *fullpath, char *extension, t_fourcc *type)
{
    if (extension)
        *extension = 0;
    if (type)
        *type = 0;
    return 0;
}

kro_int fileformat_ispkg(const char *name, int16_t path, char *suffix, t_fourcc *type)
{
    return fileformat_ispackage(name, suffix, type);
}

kro_int fileformat_specispkg(const void *filespec)
{
    return 0;
}

kro_int fileformat_typeisfolder(t_fourcc type)
{
    return type == kApplicationType;
}

// Whether the name in the path is a folder.
static bool names_folder(const char *name, int16_t path)
{
    return kro_upcall_or(-1, kro_pathhooks.path_itemkind, name, path) == 1;
}

// The type of a registered suffix: its first entry's, or, with content tests
// on and an ambiguous suffix, the type of the entry whose test the file passes.
static t_fourcc registered_type(const t_filemap *first, const char *name, int16_t path, kro_int sniff)
{
    if (!sniff || !first->ambiguous)
        return first->type;
    t_fourcc candidates[kMaxAmbiguousTypes];
    int16_t n = 0;
    for (kro_int i = 0; t_filemap *m = map_at(i); i++)
        if (n < kMaxAmbiguousTypes && same_suffix(m, first->suffix->s_name))
            candidates[n++] = m->type;
    t_fourcc found = 0;
    return fileformat_sniff(name, path, &found, candidates, n) ? found : first->type;
}

kro_int fileformat_filetype_foldertest(const char *name, int16_t path, t_fourcc *type, const t_fourcc *types,
                                       int16_t count, kro_int sniff, kro_int foldertest)
{
    if (!s_fileformat_list || !name || !type)
        return 0;
    char suffix[FILEFORMAT_SUFFIX_MAX] = "";
    t_fourcc packagetype = 0;
    bool package = false;
    if (foldertest && fileformat_ispkg(name, path, suffix, &packagetype)) {
        package = true;
        sniff = 0;
    } else if (foldertest && names_folder(name, path)) {
        *type = kFolderType;
        return 1;
    } else {
        fileformat_suffix(name, suffix);
    }
    if (!*suffix)
        return sniff ? fileformat_sniff(name, path, type, types, count) : 0;
    lower_string(suffix);
    if (t_filemap *m = first_entry(suffix)) {
        *type = registered_type(m, name, path, sniff);
        return 1;
    }
    if (sniff)
        return fileformat_sniff(name, path, type, types, count);
    *type = package ? packagetype : 0;
    return 1;
}

kro_int fileformat_filetype(const char *name, int16_t path, t_fourcc *type, const t_fourcc *types, int16_t count,
                            kro_int sniff)
{
    return fileformat_filetype_foldertest(name, path, type, types, count, sniff, 1);
}

//==============================================================================
// Object-file names.

void nametab_init(void)
{
    if (!s_objectname_to_objectentry) {
        s_objectname_to_objectentry = hashtab_new(0);
        hashtab_flags(s_objectname_to_objectentry, HASHTAB_FLAG_DATA | HASHTAB_FLAG_SILENT);
    }
    if (!s_filename_to_objectlist) {
        s_filename_to_objectlist = hashtab_new(0);
        hashtab_flags(s_filename_to_objectlist, HASHTAB_FLAG_SILENT);
    }
}

// The file name without a plug-in or patcher suffix, as a symbol.
static t_symbol *base_filename(const char *filename)
{
    char base[512];
    strncpy_zero(base, filename ? filename : "", sizeof base);
    fileformat_stripsuffix(base, kObjectFileTypes, int16_t(sizeof kObjectFileTypes / sizeof kObjectFileTypes[0]));
    return gensym(base);
}

// The entries of the file's base name, or null.
static t_linklist *object_list(t_symbol *base)
{
    t_object *list = nullptr;
    if (!s_filename_to_objectlist || hashtab_lookup(s_filename_to_objectlist, base, &list) != 0)
        return nullptr;
    return reinterpret_cast<t_linklist *>(list);
}

// The list of the base name, made on first use; null when memory runs out.
static t_linklist *object_list_make(t_symbol *base)
{
    if (t_linklist *list = object_list(base))
        return list;
    t_linklist *list = linklist_new();
    if (!list)
        return nullptr;
    linklist_flags(list, LINKLIST_FLAG_MEMORY);
    if (hashtab_store(s_filename_to_objectlist, base, reinterpret_cast<t_object *>(list)) != 0) {
        object_free(list);
        return nullptr;
    }
    return list;
}

static t_objectentry *lookup_entry(t_symbol *objectname)
{
    t_object *entry = nullptr;
    if (!s_objectname_to_objectentry || !objectname ||
        hashtab_lookup(s_objectname_to_objectentry, objectname, &entry) != 0)
        return nullptr;
    return reinterpret_cast<t_objectentry *>(entry);
}

kro_int nametab_add(t_symbol *objectname, t_symbol *filename, t_symbol *helpname)
{
    if (!objectname || !filename)
        return KRO_ERR_INVALID_PTR;
    nametab_init();
    if (!s_objectname_to_objectentry || !s_filename_to_objectlist)
        return KRO_ERR_GENERIC;
    t_linklist *list = object_list_make(base_filename(filename->s_name));
    auto *entry = static_cast<t_objectentry *>(sysmem_newptrclear(sizeof(t_objectentry)));
    if (!list || !entry) {
        sysmem_freeptr(entry);
        return KRO_ERR_GENERIC;
    }
    *entry = {objectname, filename, is_empty_symbol(helpname) ? filename : helpname};
    if (linklist_append(list, entry) < 0) {
        sysmem_freeptr(entry);
        return KRO_ERR_GENERIC;
    }
    // The list owns the entry; the name table only points at it.
    hashtab_storeflags(s_objectname_to_objectentry, objectname, reinterpret_cast<t_object *>(entry),
                       HASHTAB_FLAG_DATA);
    return KRO_ERR_NONE;
}

kro_int nametab_filename(char *out, t_symbol *objectname)
{
    t_objectentry *entry = lookup_entry(objectname);
    if (out)
        strncpy_zero(out, entry ? entry->filename->s_name : symbol_name_text(objectname), 512);
    return entry != nullptr;
}

kro_int nametab_helpname(char *out, t_symbol *objectname)
{
    t_objectentry *entry = lookup_entry(objectname);
    if (out)
        strncpy_zero(out, entry ? entry->helpname->s_name : "", 512);
    return entry != nullptr;
}

kro_int nametab_objectname(const char *filename, t_symbol **out)
{
    if (!out)
        return 0;
    t_symbol *base = base_filename(filename);
    t_linklist *list = object_list(base);
    auto *first = list ? static_cast<t_objectentry *>(linklist_getindex(list, 0)) : nullptr;
    *out = first ? first->objectname : base;
    return first != nullptr;
}

kro_int nametab_objectcount(const char *filename)
{
    return linklist_getsize(object_list(base_filename(filename))) + 1;
}

kro_int nametab_objectname_index(const char *filename, kro_int n, t_symbol **out)
{
    if (!out)
        return 0;
    t_symbol *base = base_filename(filename);
    t_linklist *list = object_list(base);
    kro_int registered = linklist_getsize(list);
    if (n >= 0 && n < registered) {
        *out = static_cast<t_objectentry *>(linklist_getindex(list, n))->objectname;
        return 1;
    }
    *out = base;
    return n == registered && n != 0;
}

kro_int nametab_makealiases(t_symbol *filename)
{
    t_linklist *list = filename ? object_list(base_filename(filename->s_name)) : nullptr;
    for (kro_int i = 0; list && i < linklist_getsize(list); i++) {
        auto *entry = static_cast<t_objectentry *>(linklist_getindex(list, i));
        if (entry && !class_getifloaded_casefree(_common_symbols->s_box, entry->objectname))
            alias(entry->objectname->s_name);
    }
    return 0;
}
