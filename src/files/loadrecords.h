// loadrecords.h - a JSON document whose top patcher's box and cord records
// stay text while it loads: each record becomes a dictionary only when its
// box or cord is about to be made, and goes again once it is made, so that
// a large document is never held whole as dictionaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/kro_types.h"
#include "kro/sysmem.h"

// The place of a record in the text: its offset and length (a document that
// splits is under 4 GB).
using RecordPlace = std::pair<uint32_t, uint32_t>;

// The text of a document cut in three: the document with the top patcher's
// "boxes" and "lines" arrays emptied, and the place of each record of the
// two arrays in the text.
struct RecordSplit {
    std::string skeleton;
    std::vector<RecordPlace> boxes;
    std::vector<RecordPlace> lines;
};

// Splits text when it is a JSON object whose "patcher" object holds its
// records in the plain form: "boxes" and "lines" given once each as arrays
// of objects, no key written with an escape, no nested "patcher" key of its
// own, no deeper nesting than the reader allows, under 4 GB of text. False
// for anything else
// (the document is then read whole, as any document may be). Says nothing
// of whether the pieces are valid JSON.
bool recordsplit(std::string_view text, RecordSplit *out);

// The records of one document load, held as text (the caller's, which
// must outlive this unless it is taken) while the load runs. Main thread.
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
    // Takes h, the handle holding the text of a read() that succeeded (freed
    // when this goes). Once the first cord record is asked for, the box
    // records are done: the cord records are copied out in pieces and h is
    // freed, so that the boxes' text is not held while the cords are made,
    // and each piece goes once a record of a later piece is asked for, as
    // the cords are made in order. A record whose text is gone (a box record
    // once the cords began, a cord record behind the pieces still held) is
    // answered with null.
    void take(t_handle h);

private:
    // The cord records copied out of the text in pieces and h freed (see take).
    void keep_lines_only();
    // The text of cord record i (its place in split_.lines is within it), or
    // null when it is gone; the pieces before its own go.
    const char *lines_text(size_t i);

    const char *text_ = nullptr;       // the text of the box records, null once it is freed; not owned
    t_handle handle_ = nullptr;        // holds text_ when taken; owned
    std::vector<std::string> pieces_;  // the cord records once copied out of text_, in order
    std::vector<uint32_t> piecefirst_; // the index of the first cord record of each piece
    size_t piecesgone_ = 0;            // the pieces before this one are freed
    bool copied_ = false;              // the cord records are in pieces_
    bool starved_ = false;             // memory ran out while records were read: none is answered any more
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

// Record i of those, read into a new dictionary (caller frees), or null. When
// memory runs out, the low-memory flag is set (the load is then lost as a
// whole) and this and every later record answer null.
t_dictionary *loader_heldrecord(const t_dictionary *patcher, t_symbol *key, kro_int i);
