// loadrecords.h - a JSON document whose top patcher's box and cord records
// stay text while it loads: each record becomes a dictionary only when its
// box or cord is about to be made, and goes again once it is made, so that
// a large document is never held whole as dictionaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/kro_types.h"

// The text of a document cut in three: the document with the top patcher's
// "boxes" and "lines" arrays emptied, and the place of each record of the
// two arrays in the text (offset and length).
struct RecordSplit {
    std::string skeleton;
    std::vector<std::pair<size_t, size_t>> boxes;
    std::vector<std::pair<size_t, size_t>> lines;
};

// Splits text when it is a JSON object whose "patcher" object holds its
// records in the plain form: "boxes" and "lines" given once each as arrays
// of objects, no key written with an escape, no nested "patcher" key of its
// own, no deeper nesting than the reader allows. False for anything else
// (the document is then read whole, as any document may be). Says nothing
// of whether the pieces are valid JSON.
bool recordsplit(std::string_view text, RecordSplit *out);

// The records of one document load, held as text (the caller's, which
// must outlive this) while the load runs. Main thread.
class HeldRecords {
public:
    HeldRecords() = default;
    ~HeldRecords();
    HeldRecords(const HeldRecords &) = delete;
    HeldRecords &operator=(const HeldRecords &) = delete;

    // The document of text read with its top patcher's records held back
    // (caller frees), or null when it cannot be: not in the plain form, or
    // not valid JSON throughout (every piece is read once here, so that an
    // error shows before anything is made; the caller then reads the
    // document whole and reports the error as for any document). From a
    // non-null answer on and until this goes, the records are answered by
    // loader_heldcount and loader_heldrecord for the document's "patcher"
    // dictionary.
    t_dictionary *read(const char *text, size_t length);

private:
    const char *text_ = nullptr;
    t_jsonreader *reader_ = nullptr;               // reads every piece; owned
    RecordSplit split_;
    const t_dictionary *patcher_ = nullptr;  // in the document read; not owned
    HeldRecords *outer_ = nullptr;                 // the one held before this, or null
    bool active_ = false;                          // read() succeeded and this is registered
    friend kro_int loader_heldcount(const t_dictionary *, t_symbol *);
    friend t_dictionary *loader_heldrecord(const t_dictionary *, t_symbol *, kro_int);
};

// The number of records under key ("boxes" or "lines") that the loader holds
// as text for the patcher dictionary now loading, or -1 when that
// dictionary's records are in the dictionary itself.
kro_int loader_heldcount(const t_dictionary *patcher, t_symbol *key);

// Record i of those, read into a new dictionary (caller frees), or null.
t_dictionary *loader_heldrecord(const t_dictionary *patcher, t_symbol *key, kro_int i);
