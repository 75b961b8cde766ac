// loadrecords.cpp - a JSON document's top patcher records kept as text while
// the document loads (see loadrecords.h).
//
// The split reads only the structure around the records: strings are
// skipped escape by escape, objects and arrays by their brackets, so that a
// record's place in the text is its exact extent. Whether the pieces are
// valid JSON is left to the reader, which reads each of them once before
// anything is made: a document splits and reads piece by piece exactly when
// it reads whole, and then to the same values, so a load of held records
// makes what a load of the whole document would.
//
// Main thread only (the held records are the loader's state).
#include "files/loadrecords.h"

#include <algorithm>
#include <new>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kernel/kroglobals.h"
#include "obex/jsonreader_internal.h"
#include "obex/json_internal.h"

namespace {

HeldRecords *s_held = nullptr;  // the innermost records held, or null; main thread

// The deepest record the split takes: the whole document puts three levels
// (the document, "patcher", the array) above a record, and the reader
// refuses to open a level at JSONREADER_MAXDEPTH.
constexpr int k_maxrecorddepth = JSONREADER_MAXDEPTH - 4;

// The bytes of cord records a piece of their copy holds (one record may make
// a piece larger): small enough that what the cords made so far no longer
// need is given back as they are made.
constexpr size_t k_piecebytes = 64 * 1024;

// A cursor over the text; every read answers false at anything unexpected.
struct Scan {
    std::string_view t;
    size_t i = 0;

    bool more() const { return i < t.size(); }
    char at() const { return t[i]; }
    void blanks()
    {
        while (more() && (at() == ' ' || at() == '\t' || at() == '\n' || at() == '\r'))
            i++;
    }
    bool take(char c)
    {
        if (!more() || at() != c)
            return false;
        i++;
        return true;
    }
    // A string, its text between the quotes as written into *raw.
    bool string(std::string_view *raw)
    {
        if (!take('"'))
            return false;
        size_t start = i;
        while (more() && at() != '"')
            i += at() == '\\' ? 2 : 1;
        if (!more())
            return false;
        *raw = t.substr(start, i - start);
        i++;
        return true;
    }
    // Any value; *depth gets its levels of objects and arrays.
    bool value(int *depth)
    {
        *depth = 0;
        if (!more())
            return false;
        std::string_view raw;
        if (at() == '"')
            return string(&raw);
        if (at() != '{' && at() != '[') {
            size_t start = i;
            while (more() && std::string_view(",]} \t\n\r").find(at()) == std::string_view::npos)
                i++;
            return i > start;
        }
        int level = 0;
        while (more()) {
            char c = at();
            if (c == '"') {
                if (!string(&raw))
                    return false;
                continue;
            }
            i++;
            if (c == '{' || c == '[') {
                level++;
                *depth = std::max(*depth, level);
            } else if ((c == '}' || c == ']') && --level == 0) {
                return true;
            }
        }
        return false;
    }
    // The members of an object, each handed to member(key) with the cursor
    // at its value, which member reads.
    template <class Member> bool members(Member member)
    {
        if (!take('{'))
            return false;
        blanks();
        if (take('}'))
            return true;
        for (;;) {
            std::string_view key;
            if (!string(&key) || key.find('\\') != std::string_view::npos)
                return false;
            blanks();
            if (!take(':'))
                return false;
            blanks();
            if (!member(key))
                return false;
            blanks();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
            blanks();
        }
    }
};

// The records of an array of objects into *records; *inside gets the extent
// of the text between the brackets.
bool read_records(Scan &s, std::vector<RecordPlace> *records, std::pair<size_t, size_t> *inside)
{
    if (!s.take('['))
        return false;
    size_t start = s.i;
    s.blanks();
    if (!s.take(']')) {
        for (;;) {
            if (!s.more() || s.at() != '{')
                return false;
            size_t at = s.i;
            int depth = 0;
            if (!s.value(&depth) || depth > k_maxrecorddepth)
                return false;
            records->emplace_back(uint32_t(at), uint32_t(s.i - at));  // the text is under 4 GB
            s.blanks();
            if (s.take(']'))
                break;
            if (!s.take(','))
                return false;
            s.blanks();
        }
    }
    *inside = {start, s.i - 1 - start};
    return true;
}

// A piece of JSON text read by reader: the dictionary made, or null.
t_object *read_piece(t_jsonreader *reader, const char *text, size_t length)
{
    if (!reader)
        return nullptr;
    t_atom parsed;
    atom_setobj(&parsed, nullptr);
    kro_int err = jsonreader_parse_len(reader, text, kro_int(length), &parsed);
    auto *o = static_cast<t_object *>(atom_getobj(&parsed));
    if (err != 0 || !o)
        return nullptr;
    if (object_classname(o) != _common_symbols->s_dictionary) {
        object_free(o);
        return nullptr;
    }
    return o;
}

t_dictionary *read_dictionary(t_jsonreader *reader, const char *text, size_t length)
{
    return reinterpret_cast<t_dictionary *>(read_piece(reader, text, length));
}

} // namespace

bool recordsplit(std::string_view text, RecordSplit *out)
{
    *out = RecordSplit{};
    if (text.size() > UINT32_MAX)
        return false;
    Scan s{text};
    bool patcher = false;
    std::pair<size_t, size_t> cut[2] = {{0, 0}, {0, 0}};  // inside the "boxes" and "lines" brackets
    bool found[2] = {false, false};
    s.blanks();
    bool ok = s.members([&](std::string_view key) {
        int depth = 0;
        if (key != "patcher")
            return s.value(&depth);
        if (patcher || !s.more() || s.at() != '{')
            return false;  // a second "patcher", or not an object: read whole, as the reader decides
        patcher = true;
        return s.members([&](std::string_view inner) {
            int which = inner == "boxes" ? 0 : inner == "lines" ? 1 : -1;
            if (inner == "patcher")
                return false;
            if (which < 0)
                return s.value(&depth);
            if (found[which])
                return false;
            found[which] = true;
            return read_records(s, which == 0 ? &out->boxes : &out->lines, &cut[which]);
        });
    });
    s.blanks();
    if (!ok || s.more() || !patcher || !found[0] || !found[1])
        return false;
    std::pair<size_t, size_t> first = cut[0], second = cut[1];
    if (second.first < first.first)
        std::swap(first, second);
    out->skeleton.reserve(text.size() - first.second - second.second);
    out->skeleton.append(text.substr(0, first.first));
    out->skeleton.append(text.substr(first.first + first.second, second.first - first.first - first.second));
    out->skeleton.append(text.substr(second.first + second.second));
    return true;
}

HeldRecords::~HeldRecords()
{
    if (active_)
        s_held = outer_;
    if (reader_)
        object_free(reader_);
    if (handle_)
        sysmem_freehandle(handle_);
}

void HeldRecords::take(t_handle h)
{
    if (h && !handle_)
        handle_ = h;
}

void HeldRecords::keep_lines_only()
{
    for (size_t k = 0; k < split_.lines.size(); k++) {
        RecordPlace &r = split_.lines[k];
        if (pieces_.empty() || pieces_.back().size() + r.second > k_piecebytes) {
            pieces_.emplace_back();
            pieces_.back().reserve(std::max<size_t>(k_piecebytes, r.second));
            piecefirst_.push_back(uint32_t(k));
        }
        std::string &piece = pieces_.back();
        size_t at = piece.size();
        piece.append(text_ + r.first, r.second);
        r.first = uint32_t(at);  // within the text's length: under 4 GB
    }
    sysmem_freehandle(handle_);
    handle_ = nullptr;
    text_ = nullptr;
    copied_ = true;
}

const char *HeldRecords::lines_text(size_t i)
{
    if (!copied_)
        return text_;
    size_t piece = size_t(std::upper_bound(piecefirst_.begin(), piecefirst_.end(), uint32_t(i)) - piecefirst_.begin()) - 1;
    if (piece < piecesgone_)
        return nullptr;
    for (; piecesgone_ < piece; piecesgone_++)
        std::string().swap(pieces_[piecesgone_]);
    return pieces_[piece].data();
}

t_dictionary *HeldRecords::read(const char *text, size_t length)
{
    if (active_ || !text || !recordsplit(std::string_view(text, length), &split_))
        return nullptr;
    if (!reader_ && !(reader_ = jsonreader_new()))
        return nullptr;
    t_dictionary *doc = read_dictionary(reader_, split_.skeleton.data(), split_.skeleton.size());
    t_object *patcher = nullptr;
    bool valid = doc && dictionary_getdictionary(doc, _common_symbols->s_patcher, &patcher) == KRO_ERR_NONE && patcher;
    // Every record must read before any box is made; each is read again,
    // into its dictionary, as its box or cord is made.
    for (const auto *records : {&split_.boxes, &split_.lines}) {
        for (size_t k = 0; valid && k < records->size(); k++) {
            bool object = false;
            valid = jsonreader_check_len(reader_, text + (*records)[k].first, kro_int((*records)[k].second),
                                         &object) == 0 &&
                    object;
        }
    }
    if (!valid) {
        if (doc)
            object_free(doc);
        split_ = RecordSplit{};
        return nullptr;
    }
    split_.skeleton = std::string();  // read: only the records' places are needed now
    split_.boxes.shrink_to_fit();     // they stay while the document loads
    split_.lines.shrink_to_fit();
    text_ = text;
    patcher_ = reinterpret_cast<t_dictionary *>(patcher);
    outer_ = s_held;
    s_held = this;
    active_ = true;
    return doc;
}

kro_int loader_heldcount(const t_dictionary *patcher, t_symbol *key)
{
    if (!s_held || !patcher || patcher != s_held->patcher_)
        return -1;
    if (key == _common_symbols->s_boxes)
        return kro_int(s_held->split_.boxes.size());
    if (key == _common_symbols->s_lines)
        return kro_int(s_held->split_.lines.size());
    return -1;
}

t_dictionary *loader_heldrecord(const t_dictionary *patcher, t_symbol *key, kro_int i)
{
    kro_int n = loader_heldcount(patcher, key);
    if (i < 0 || i >= n || s_held->starved_)
        return nullptr;
    HeldRecords &h = *s_held;
    const bool boxes = key == _common_symbols->s_boxes;
    try {
        if (!boxes && h.handle_)
            h.keep_lines_only();
        const char *text = boxes ? h.text_ : h.lines_text(size_t(i));
        if (!text)
            return nullptr;  // its text is gone (see HeldRecords::take)
        const RecordPlace &r = (boxes ? h.split_.boxes : h.split_.lines)[size_t(i)];
        return read_dictionary(h.reader_, text + r.first, r.second);
    } catch (const std::bad_alloc &) {
        // The places of the cords may be half moved into pieces: no record
        // is answered any more, and the load is lost as memory ran out.
        h.starved_ = true;
        g_kro_memislow.store(1);
        return nullptr;
    }
}
