// fontinfo.cpp - the legacy font number table, imported font sizes and the
// re-reading of text in legacy encodings.
//
// Invariant: once fontinfo_init has run, both tables hold a record for every
// row of the built-in table; records are never freed (a replaced record may
// still be the value of the other table). Lookups by name lower-case ASCII
// letters only. Legacy encodings are converted with glibc iconv (on Windows
// with the system's code pages, which know Mac Roman and Shift-JIS of them).
#include "kro/fontinfo.h"

#ifndef _WIN32
#include <iconv.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#include "kernel/krocontrol_internal.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/charset.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/symbol.h"
#include "obex/charset_internal.h"
#include "obex/fontinfo_internal.h"
#ifdef _WIN32
#include "platform/textconv.h"
#endif

// A number and a name each lead to a t_fontinfo record, and one record can be the value in both
// tables. This pointer also serves as the sign that the tables exist, for make_tables and
// fontinfo_init alike.
static t_hashtab *s_fontinfo_bynumber = nullptr;  // number -> record (plain data); made once, never freed
static t_hashtab *s_fontinfo_byname = nullptr;    // lower-cased name -> record (plain data); same

//==============================================================================
// The built-in table

namespace {

// Numbers first..last all name one font.
struct FontRange {
    // Both ends are included, so a single number has first equal to last, as in {2, 2}, and {5, 9}
    // stands for five records.
    int16_t first, last;
    const char *name;
};

}  // namespace

// The rows below 142, then 148, 152 and 12077, by name. fontinfo_init adds
// every number in ascending order, so ranges of one name may interleave.
static const FontRange k_font_ranges[] = {
    {0, 1, "Arial"}, {2, 2, "Times New Roman"}, {3, 3, "Arial"}, {4, 4, "Courier New"},
    {5, 9, "Times New Roman"}, {10, 10, "Arial"}, {11, 11, "Wingdings"}, {12, 12, "Baskerville Old Face"},
    {13, 19, "Arial"}, {20, 20, "Times New Roman"}, {21, 21, "Arial"}, {22, 22, "Courier New"},
    {23, 23, "Symbol"}, {24, 24, "Wingdings"}, {25, 127, "Arial"}, {128, 128, "MS Serif"},
    {129, 129, "Baskerville Old Face"}, {130, 130, "MS Serif"}, {131, 133, "MS Sans Serif"},
    {134, 134, "Courier"}, {135, 135, "Modern"}, {136, 136, "Roman"}, {137, 137, "Script"},
    {138, 138, "Terminal"}, {139, 139, "Arial"}, {140, 140, "Times New Roman"}, {141, 141, "Courier New"},
};

// Numbers 142 to 315, one name each.
static const char *const k_font_names_142[] = {
    "@Arial Unicode MS", "@MS Mincho", "ADMUI3Lg", "ADMUI3Sm", "Agency FB", "Algerian", "Arial Black",
    "Arial Narrow", "Arial Rounded MT Bold", "Arial Unicode MS", "Baskerville Old Face", "Bauhaus 93",
    "Bell MT", "Berlin Sans FB", "Berlin Sans FB Demi", "Bernard MT Condensed", "Blackadder ITC", "Bodoni MT",
    "Bodoni MT Black", "Bodoni MT Condensed", "Bodoni MT Poster Compressed", "Book Antiqua",
    "Bookman Old Style", "Bookshelf Symbol 7", "Bradley Hand ITC", "Britannic Bold", "Broadway",
    "Brush Script MT", "Calibri", "Californian FB", "Calisto MT", "Cambria", "Cambria Math", "Candara",
    "Castellar", "Centaur", "Century", "Century Gothic", "Century Schoolbook", "Chiller", "Colonna MT",
    "Comic Sans MS", "Consolas", "Constantia", "Cooper Black", "Copperplate Gothic Bold",
    "Copperplate Gothic Light", "Corbel", "Curlz MT", "Edwardian Script ITC", "Elephant", "Engravers MT",
    "Eras Bold ITC", "Eras Demi ITC", "Eras Light ITC", "Eras Medium ITC", "Estrangelo Edessa",
    "Felix Titling", "Fixedsys", "Footlight MT Light", "Forte", "Franklin Gothic Book", "Franklin Gothic Demi",
    "Franklin Gothic Demi Cond", "Franklin Gothic Heavy", "Franklin Gothic Medium",
    "Franklin Gothic Medium Cond", "Freestyle Script", "French Script MT", "Garamond", "Gautami", "Georgia",
    "Gigi", "Gill Sans MT", "Gill Sans MT Condensed", "Gill Sans MT Ext Condensed Bold",
    "Gill Sans Ultra Bold", "Gill Sans Ultra Bold Condensed", "Gloucester MT Extra Condensed",
    "Goudy Old Style", "Goudy Stout", "Haettenschweiler", "Harlow Solid Italic", "Harrington",
    "High Tower Text", "Impact", "Imprint MT Shadow", "Informal Roman", "Jokerman", "Juice ITC", "Kartika",
    "Kristen ITC", "Kunstler Script", "Latha", "Lucida Bright", "Lucida Calligraphy", "Lucida Console",
    "Lucida Fax", "Lucida Handwriting", "Lucida Sans", "Lucida Sans Typewriter", "Lucida Sans Unicode",
    "Magneto", "Maiandra GD", "Mangal", "Marlett", "Matura MT Script Capitals", "Microsoft Sans Serif",
    "Mistral", "Modern No. 20", "Monotype Corsiva", "MS Mincho", "MS Outlook", "MS Reference Sans Serif",
    "MS Reference Specialty", "MT Extra", "MV Boli", "Myriad Condensed Web", "Myriad Web", "Myriad Web Pro",
    "Myriad Web Pro Condensed", "Niagara Engraved", "Niagara Solid", "OCR A Extended", "Old English Text MT",
    "Onyx", "Palace Script MT", "Palatino Linotype", "Papyrus", "Parchment", "Perpetua", "Perpetua Titling MT",
    "Playbill", "Poor Richard", "Pristina", "Raavi", "Rage Italic", "Ravie", "Rockwell", "Rockwell Condensed",
    "Rockwell Extra Bold", "Script MT Bold", "Segoe UI", "Showcard Gothic", "Shruti", "Small Fonts",
    "Snap ITC", "Stencil", "Sydnie", "Sylfaen", "System", "Tahoma", "Tempus Sans ITC", "Trebuchet MS",
    "Tunga", "Tw Cen MT", "Tw Cen MT Condensed", "Tw Cen MT Condensed Extra Bold", "Verdana",
    "Viner Hand ITC", "VisualUI", "Vivaldi", "Vladimir Script", "Vrinda", "Webdings", "Wide Latin",
    "Wingdings 2", "Wingdings 3", "WST_Czec", "WST_Engl", "WST_Fren", "WST_Germ", "WST_Ital", "WST_Span",
};
// The names carry no numbers of their own; fontinfo_init counts up from 142 by position. A name
// dropped or inserted would shift each later font, so the count is pinned to 174. Index 6, for
// example, is "Arial Black" and becomes number 148.
static_assert(sizeof k_font_names_142 / sizeof k_font_names_142[0] == 315 - 142 + 1);

// Builds the key for the name table. It works on a copy because the text belongs to the symbol,
// and bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact. The name must not be
// null.
static t_symbol *lowercase_symbol(t_symbol *name)
{
    std::string text = name->s_name;
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return gensym(text.c_str());
}

// Puts the number itself in the pointer, so the result is only a hash key and must never be
// dereferenced as a symbol. Numbers wrap to 16 bits for storing and looking up alike: 65539 gives
// the same key as 3.
static t_symbol *number_key(kro_int number) { return reinterpret_cast<t_symbol *>(intptr_t(int16_t(number))); }

static void make_tables()
{
    if (s_fontinfo_bynumber)
        return;
    s_fontinfo_bynumber = hashtab_new(0);
    s_fontinfo_byname = hashtab_new(0);
    // The values are t_fontinfo records cast to t_object pointers, not real objects, so both
    // tables are marked as holding plain data.
    hashtab_flags(s_fontinfo_bynumber, HASHTAB_FLAG_DATA);
    hashtab_flags(s_fontinfo_byname, HASHTAB_FLAG_DATA);
}

// Stores one new record under its number and under its lower-cased name. The latest add wins in
// each table separately, which is why number and name may lead to different records. The result is
// 0 even when the name is null or memory runs out, so it tells the caller nothing.
kro_int fontinfo_add(void *owner, kro_int number, t_symbol *name)
{
    make_tables();
    if (!name)
        return 0;
    t_fontinfo *f = fontinfo_new();
    if (!f)
        return 0;
    f->name = name;
    // Narrowed just as number_key does it, so the number in the record agrees with its key.
    f->number = int16_t(number);
    hashtab_store(s_fontinfo_bynumber, number_key(number), reinterpret_cast<t_object *>(f));
    hashtab_store(s_fontinfo_byname, lowercase_symbol(name), reinterpret_cast<t_object *>(f));
    return 0;
}

// Must run before any other call of fontinfo_add: existing tables count as loaded, and the
// built-in rows are then not added. The order of the adds matters, since a later row takes over a
// name used before: "Arial" ends at 139, the last of its numbers.
void fontinfo_init(void)
{
    if (s_fontinfo_bynumber)
        return;
    make_tables();
    for (const FontRange &r : k_font_ranges)
        for (kro_int n = r.first; n <= r.last; n++)
            fontinfo_add(nullptr, n, gensym(r.name));
    kro_int number = 142;
    for (const char *name : k_font_names_142)
        fontinfo_add(nullptr, number++, gensym(name));
    // Comes after 148, which has the same name. Both numbers now give "Arial Black", while the
    // name gives 12077.
    fontinfo_add(nullptr, 12077, gensym("Arial Black"));
    // Replaces the "Arial" record that the ranges stored for number 3. The name "Arial" is not
    // affected, as its entry already points at the record for 139.
    fontinfo_add(nullptr, 3, gensym("Geneva"));
}

// The number starts as -1, which fontinfo_getnumber treats as having no number. Returns null when
// memory runs out; the caller frees the record with fontinfo_free unless a table holds it.
t_fontinfo *fontinfo_new(void)
{
    auto *f = static_cast<t_fontinfo *>(sysmem_newptrclear(kro_int(sizeof(t_fontinfo))));
    if (f) {
        f->name = gensym("");
        f->number = -1;
    }
    return f;
}

// Frees the record alone and takes it out of no table, so it must not be given a record that
// fontinfo_add stored.
void fontinfo_free(t_fontinfo *x) { sysmem_freeptr(x); }
kro_int fontinfo_makefile(void) { return 0; }
kro_int fontinfo_makecode(void) { return 0; }

//==============================================================================
// Lookups

static t_fontinfo *lookup(t_hashtab *table, t_symbol *key)
{
    // A table not made yet counts as a miss, so lookups before fontinfo_init get the callers'
    // defaults.
    t_object *v = nullptr;
    if (!table || hashtab_lookup(table, key, &v) != 0)
        return nullptr;
    return reinterpret_cast<t_fontinfo *>(v);
}

// Never fails: an unknown number, such as 400, or a record with an empty name gives "Arial".
t_symbol *fontinfo_getname(kro_int number)
{
    t_fontinfo *f = lookup(s_fontinfo_bynumber, number_key(number));
    if (f && f->name && *f->name->s_name)
        return f->name;
    return gensym("Arial");  // no platform font numbers on Linux
}

// The result 0 is ambiguous, because 0 is also a row of the table. Going from number to name and
// back need not return the same number: 2 gives "Times New Roman", and that name gives 140.
kro_int fontinfo_getnumber(t_symbol *name)
{
    t_fontinfo *f = name ? lookup(s_fontinfo_byname, lowercase_symbol(name)) : nullptr;
    if (f && f->number != -1)
        return f->number;
    return 0;  // no platform font numbers on Linux
}

// The size wraps to 16 bits before scaling. With a scale of 1.5, a size of 12 gives 18.0. The
// scale is read at each call, so a change takes effect at the next one.
double fontinfo_getsize(kro_int size) { return double(int16_t(size)) * g_kro_importfontscale.load(); }

// Answers 1 when the "kro" object is not there or has no such attribute, so checking is on unless
// the preference says otherwise.
kro_int fontinfo_prefcheckencoding(void)
{
    t_object *kro = _common_symbols ? _common_symbols->s_kro->s_thing : nullptr;
    t_symbol *pref = gensym("checkencoding");
    if (!kro || !object_attr_get(kro, pref))
        return 1;
    return object_attr_getchar(kro, pref);
}

kro_int fontinfo_getencoding(kro_int number) { return 0; }

//==============================================================================
// Legacy encodings

namespace {

struct LegacyEncoding {
    // The numbers have gaps (7 is followed by 25), so rows are found by searching, not by index.
    kro_int number;     // classic text-encoding number
    const char *iconv;  // glibc iconv's name for it
};

}  // namespace

static const LegacyEncoding k_legacy_encodings[] = {
    {0, "MACINTOSH"},  {1, "SHIFT_JIS"},     {2, "BIG5"},        {3, "EUC-KR"},
    {4, "MACARABIC"},  {5, "MACHEBREW"},     {6, "MACGREEK"},    {7, "MACCYRILLIC"},
    {25, "EUC-CN"},    {29, "MAC-CENTRALEUROPE"}, {35, "MACTURKISH"}, {36, "MACCROATIAN"},
    {37, "MACICELAND"}, {38, "MACROMANIA"},
};

// Null for a number not in the table, which fontinfo_convert turns into -EINVAL.
static const char *fontinfo_iconv_name(kro_int encoding)
{
    for (const LegacyEncoding &e : k_legacy_encodings)
        if (e.number == encoding)
            return e.iconv;
    return nullptr;
}

#ifdef _WIN32
// The system's code pages (platform/textconv.h) know Mac Roman and Shift-JIS
// of these. Converts the whole text, or on a failure each byte alone, each
// byte that does not convert becoming "?". Returns 0, 1 when a replacement
// was made, or -errno.
static kro_int convert_all(textconv *cd, const char *text, size_t length, std::string *out)
{
    // Allows four bytes of UTF-8, its longest form, for each source byte; the extra 4 keep the
    // buffer from being empty when the text is.
    std::string buffer(length * 4 + 4, '\0');
    size_t produced = 0;
    long err = textconv_run(cd, text, length, buffer.data(), buffer.size(), &produced);
    if (err == 0) {
        out->append(buffer.data(), produced);
        return 0;
    }
    // Only an invalid sequence leads to the pass byte by byte. Nothing has been appended to out by
    // then, so that pass can start from the first byte without doubling text.
    if (err != EILSEQ)
        return -kro_int(err);
    kro_int result = 0;
    // Each byte is converted without its neighbours, so this pass does not put two-byte characters
    // together.
    for (size_t i = 0; i < length; i++) {
        if (textconv_run(cd, text + i, 1, buffer.data(), buffer.size(), &produced) == 0) {
            out->append(buffer.data(), produced);
        } else {
            out->push_back('?');
            result = 1;
        }
    }
    return result;
}
#else
// Converts with cd, replacing each byte that does not convert by "?".
// Returns 0, 1 when a replacement was made, or -errno.
static kro_int convert_all(iconv_t cd, const char *text, size_t length, std::string *out)
{
    char *in = const_cast<char *>(text);
    kro_int result = 0;
    char buffer[1024];
    while (true) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        // iconv itself advances in and lowers length. With no input left, as for empty text or
        // after a replaced last byte, the null arguments make it write out any pending shift state
        // instead.
        size_t done = iconv(cd, length ? &in : nullptr, length ? &length : nullptr, &dst, &room);
        // Appended before the result is examined, because a call that fails may still have
        // converted the bytes ahead of the failure.
        out->append(buffer, size_t(dst - buffer));
        if (done != size_t(-1)) {
            if (length == 0)
                break;
            continue;
        }
        // The buffer was full and has just been emptied into out, so the next round goes on from
        // where in now points.
        if (errno == E2BIG)
            continue;
        // EINVAL means a sequence cut off at the end of the text; it is replaced like an invalid
        // one. Other errors end the conversion.
        if (errno != EILSEQ && errno != EINVAL)
            return -errno;
        out->push_back('?');  // a byte that has no character here
        // Skips just one byte, so the next may begin a valid character. With "a", a bad byte and
        // "b", the rounds append "a", "?" and "b", and the result is 1.
        in++;
        length--;
        result = 1;
        // Puts cd back in its initial shift state, so the failed sequence does not affect the
        // bytes after it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

#endif

// Converts text to a new UTF-8 string ending in a zero byte, which the caller releases with
// sysmem_freeptr. Returns 0, 1 when some bytes became "?", or a negative value, in which case no
// string is handed out.
kro_int fontinfo_convert(t_object *owner, const char *text, kro_int length, kro_int encoding, char **out)
{
    if (!out)
        return -2;
    *out = nullptr;
    const char *name = fontinfo_iconv_name(encoding);
    std::string utf8;
#ifdef _WIN32
    textconv *cd = name ? textconv_open("UTF-8", name) : nullptr;
    kro_int result = cd ? 0 : -EINVAL;
    if (cd) {
        result = convert_all(cd, text ? text : "", size_t(text && length > 0 ? length : 0), &utf8);
        textconv_close(cd);
    }
#else
    iconv_t cd = name ? iconv_open("UTF-8", name) : iconv_t(-1);
    // An unlisted encoding and one that iconv cannot open both arrive here as iconv_t(-1) and are
    // reported the same way.
    kro_int result = cd == iconv_t(-1) ? -EINVAL : 0;
    if (cd != iconv_t(-1)) {
        // Null text or a length of zero or less is converted as empty text, which still yields an
        // allocated string.
        result = convert_all(cd, text ? text : "", size_t(text && length > 0 ? length : 0), &utf8);
        iconv_close(cd);
    }
#endif
    if (result < 0) {
        object_error(owner, "error %ld converting text", long(-result));
        return result;
    }
    *out = static_cast<char *>(sysmem_newptr(kro_int(utf8.size() + 1)));
    if (!*out)
        return -ENOMEM;
    std::memcpy(*out, utf8.c_str(), utf8.size() + 1);
    return result;
}

// Repairs text that was read as Mac Roman although its bytes were in another encoding: it goes
// back to the Mac Roman bytes, then reads those in the given encoding. The Shift-JIS bytes 82 A0,
// misread as "Ç†", become those two bytes again and, with encoding 1, the hiragana "あ".
kro_int fontinfo_reconvert(t_object *owner, const char *text, kro_int length, kro_int encoding, char **out)
{
    if (out)
        *out = nullptr;
    kro_int bytes = 0;
    char *roman = text ? charset_utf8tomacroman(text, length, &bytes) : nullptr;
    if (!roman)
        return -1;
    kro_int result = fontinfo_convert(owner, roman, bytes, encoding, out);
    sysmem_freeptr(roman);
    return result;
}

// Does the same for a zero-terminated text in a handle. The new text is built apart first, so a
// failed conversion leaves the handle as it was.
kro_int fontinfo_reconverthandle(t_object *owner, t_handle h, kro_int encoding)
{
    if (!h || !*h)
        return -1;
    char *text = nullptr;
    kro_int result = fontinfo_reconvert(owner, *h, kro_int(std::strlen(*h)), encoding, &text);
    if (result < 0 || !text)
        return result < 0 ? result : -1;
    kro_int size = kro_int(std::strlen(text) + 1);
    // The handle is read again for the copy, since resizing may move its block. The size includes
    // the terminating zero.
    if (sysmem_resizehandle(h, size) == 0)
        std::memcpy(*h, text, size_t(size));
    else
        result = -1;
    sysmem_freeptr(text);
    return result;
}
