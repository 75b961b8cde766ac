// strings_test.cpp - safe text functions, prefixed strings, note names and sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kro/strings.h"
#include "kro/sysmem.h"

namespace strings_test {
namespace {

namespace {

// A length-prefixed string of the text, in a 256-byte area.
struct PStr {
    // One length byte and up to 255 characters, the most that byte can count.
    unsigned char bytes[256] = {};
    explicit PStr(const std::string &text = "") { ctopcpy(bytes, text.c_str()); }
    // The length comes from the first byte, not from a terminator, so stale bytes behind the text
    // do not count.
    std::string text() const { return std::string(reinterpret_cast<const char *>(bytes + 1), bytes[0]); }
};

//==============================================================================
// Safe copying: results and the bytes past size, which must stay untouched.

struct SafeCopyCase {
    const char *name;
    char *(*fn)(char *, const char *, kro_int);
    // What the buffer holds at the start; with its terminator it has to fit the 16 bytes of buf.
    const char *before;
    const char *src;
    // Counts the terminator: size 4 leaves room for three characters, so "abcdef" becomes "abc".
    // With size 0 there is no room even for the terminator, and the function refuses.
    kro_int size;
    const char *after;  // null: the function refuses and returns null
};

TEST(Strings, SafeCopyAndAppendStopAtSizeAndAlwaysTerminate)
{
    const SafeCopyCase cases[] = {
        {"copy is cut", strncpy_zero, "", "abcdef", 4, "abc"},
        {"copy of a short text", strncpy_zero, "zzzzz", "ab", 4, "ab"},
        {"copy of a null text", strncpy_zero, "zz", nullptr, 4, ""},
        {"copy with size 0", strncpy_zero, "keep", "abc", 0, nullptr},
        {"append is cut", strncat_zero, "ab", "xyz", 4, "abx"},
        {"append onto a full text", strncat_zero, "abc", "xyz", 4, "abc"},
        {"append onto a text longer than size", strncat_zero, "abcdef", "xyz", 4, "abc"},
        {"append that fits", strncat_zero, "a", "b", 8, "ab"},
        {"append with size 0", strncat_zero, "keep", "x", 0, nullptr},
    };
    for (const SafeCopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[16];
        // The filler makes a byte written out of bounds stand out, and the copy taken below is
        // what the area is compared with.
        memset(buf, '#', sizeof(buf));
        memcpy(buf, c.before, strlen(c.before) + 1);
        char before[16];
        memcpy(before, buf, sizeof(buf));
        char *result = c.fn(buf, c.src, c.size);
        if (!c.after) {
            EXPECT_EQ(result, nullptr);
            // A refused call must leave the whole buffer as it was, not just the text.
            EXPECT_EQ(memcmp(buf, before, sizeof(buf)), 0);
            continue;
        }
        EXPECT_EQ(result, buf);
        EXPECT_STREQ(buf, c.after);
        // Compares from offset size to the end, so a single byte written past the limit fails the
        // case.
        EXPECT_EQ(memcmp(buf + c.size, before + c.size, sizeof(buf) - size_t(c.size)), 0);
    }
}

TEST(Strings, CopyPadsTheRestOfTheAreaWithNuls)
{
    char buf[6];
    memset(buf, '#', sizeof(buf));
    strncpy_zero(buf, "ab", sizeof(buf));
    // Both strings are built with an explicit length of 6, so the nuls take part in the
    // comparison.
    EXPECT_EQ(std::string(buf, sizeof(buf)), std::string("ab\0\0\0\0", 6));
}

TEST(Strings, SnprintfZeroTerminatesAndReturnsTheFullLength)
{
    char buf[4] = "zz";
    // Size 0 writes nothing and returns 0, not the length the text would have had.
    EXPECT_EQ(snprintf_zero(buf, 0, "%d", 1), 0);
    EXPECT_STREQ(buf, "zz");
    // The result is the length the full text needs, 5, although just three digits and the
    // terminator fit. A result of size or more therefore means the text was cut.
    EXPECT_EQ(snprintf_zero(buf, sizeof(buf), "%d", 12345), 5);
    EXPECT_STREQ(buf, "123");
}

//==============================================================================
// Quoting.

TEST(Strings, QuotestringCopyQuotesAndEscapesByWhiteSpaceAndFlag)
{
    // With flag 0 a text is quoted when it holds white space, and an empty text stays empty. With
    // flag 1 it is quoted in any of these cases, and white space adds a second, escaped pair of
    // quotes inside the outer one.
    struct Case {
        const char *src;
        kro_int escape;
        const char *written;
    } cases[] = {
        {"a b", 1, "\"\\\"a b\\\"\""},
        {"a b", 0, "\"a b\""},
        {"a\tb", 0, "\"a\tb\""},
        {"ab", 0, "ab"},
        {"ab", 1, "\"ab\""},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.src) + " flag " + std::to_string(c.escape));
        char out[32];
        quotestring_copy(c.src, out, c.escape);
        EXPECT_STREQ(out, c.written);
    }
}

TEST(Strings, QuotestringQuotesOnlyTextsWithWhiteSpace)
{
    const char *plain = "abc";
    // Compares addresses: a text that needs no quotes comes back as the same pointer, not as a
    // copy.
    EXPECT_EQ(quotestring(plain), plain);
    EXPECT_STREQ(quotestring("a b"), "\"a b\"");

    // The leading space forces quoting. Of the 3000 characters 2045 are kept; with two quotes and
    // the terminator that makes 2048 bytes, and the closing quote survives the cut.
    std::string longer(3000, 'x');
    longer[0] = ' ';
    std::string quoted = quotestring(longer.c_str());
    EXPECT_EQ(quoted, "\"" + longer.substr(0, 2045) + "\"");
}

// The first pointers are held while another thread calls the same functions. If the areas were
// shared, its longer text would overwrite them before the checks.
TEST(Strings, QuotestringAndOSTypeStringKeepOneAreaPerThread)
{
    const char *mine = quotestring("a b");
    const char *mine_code = OSTypeString(0x54455854u);
    std::string theirs, their_code;
    std::thread([&] {
        // Copied into strings inside the thread, so that nothing reads its areas after it has
        // ended.
        theirs = quotestring("c d e");
        their_code = OSTypeString(0x41424344u);
    }).join();
    EXPECT_STREQ(mine, "\"a b\"");
    EXPECT_EQ(theirs, "\"c d e\"");
    EXPECT_STREQ(mine_code, "TEXT");
    EXPECT_EQ(their_code, "ABCD");
}

//==============================================================================
// In-place text edits and comparisons.

TEST(Strings, InPlaceEditsGiveTheExpectedText)
{
    // The functions edit the buffer they are given. The cases pin down the edges: nested brackets
    // all go, a text without a bracket is unchanged, and cutting trailing zeros or spaces stops at
    // the first character, so "000" gives "0" and not an empty text.
    struct Case {
        const char *name;
        void (*fn)(char *);
        const char *before, *after;
    } cases[] = {
        {"debracket", debracket, "[abc]", "abc"},
        {"debracket nested", debracket, "[[x]]", "x"},
        {"debracket without bracket", debracket, "abc", "abc"},
        {"debracket of a lone bracket", debracket, "[", ""},
        {"truncate_zeros", truncate_zeros, "2.500", "2.5"},
        {"truncate_zeros keeps the first character", truncate_zeros, "000", "0"},
        {"truncate_zeros of 0", truncate_zeros, "0", "0"},
        {"eattrailingspaces", eattrailingspaces, "ab  ", "ab"},
        {"eattrailingspaces keeps the first character", eattrailingspaces, "   ", " "},
        {"despace", despace, " a b ", "ab"},
        {"upper_string", upper_string, "aB1z", "AB1Z"},
        {"lower_string", lower_string, "aB1Z", "ab1z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32];
        strcpy(buf, c.before);
        c.fn(buf);
        EXPECT_STREQ(buf, c.after);
    }
}

// The results are compared as exact values, so -1, 0 and 1 are expected and not just any number of
// the right sign. A text that is the beginning of the other sorts before it, as "ab" does before
// "abc".
TEST(Strings, CaseFreeComparisonsOrderTexts)
{
    struct Case {
        const char *a, *b;
        kro_int order;
    } cases[] = {
        {"Abc", "abc", 0}, {"ab", "abc", -1}, {"abc", "ab", 1},
        {"ABD", "abc", 1}, {"", "", 0},       {nullptr, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + c.b);
        EXPECT_EQ(stringcasecmp(c.a, c.b), c.order);
        // The null text is tried with stringcasecmp alone, which treats it like an empty one.
        if (c.a) {
            EXPECT_EQ(lowstrcmp(c.a, c.b), c.order);
        }
    }
}

TEST(Strings, OSTypeStringWritesTheCodeMostSignificantByteFirst)
{
    EXPECT_STREQ(OSTypeString(0x54455854u), "TEXT");  // 'TEXT'
    // Read byte by byte from the top: 0x69 is i, 0x4C is L, 0x61 is a and 0x58 is X, so mixed case
    // is kept.
    EXPECT_STREQ(OSTypeString(0x694C6158u), "iLaX");
}

//==============================================================================
// Note names and number texts.

TEST(Strings, NoteNamesFollowMidiNumbersWithMiddleCAsC3)
{
    // The octave is note / 12 - 2 and the remainder picks the name: 60 gives 5 - 2 = 3 with
    // remainder 0, so C3; 35 gives 2 - 2 = 0 with remainder 11, so B0.
    struct Case {
        kro_int note;
        const char *name;
    } cases[] = {{60, "C3"}, {0, "C-2"}, {13, "C#-1"}, {35, "B0"}, {127, "G8"}, {70, "A#3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        unsigned char p[256];
        NumToNote(c.note, p);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(p + 1), p[0]), c.name);
    }
}

// The third argument is added to the octave, so 60 reads C3 with 0 and C4 with 1. Below 0 the text
// is "-" and above 127 it is "+".
TEST(Strings, Cnote2strNamesNotesInRangeAndMarksTheRest)
{
    struct Case {
        kro_int note, octave;
        const char *text;
    } cases[] = {{60, 0, "C3"}, {60, 1, "C4"}, {0, 0, "C-2"}, {127, 1, "G9"}, {-1, 0, "-"}, {128, 0, "+"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        char out[16];
        cnote2str(c.note, out, c.octave);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(Strings, NumberTextsInOctalPairsAndBinary)
{
    // Large enough for the longest result here, 32 binary digits and the terminator.
    char out[40];
    // In the octal form each of two digits is written one higher: 9 is octal 11 and gives "22",
    // and 0 gives "11". The binary form drops leading zeros, and -1 shows that 32 bits are
    // written.
    struct Case {
        void (*fn)(kro_int, char *);
        kro_int number;
        const char *text;
    } cases[] = {
        {NumToCOctal, 0, "11"},  {NumToCOctal, 9, "22"},  {NumToCBinary, 0, "0"},
        {NumToCBinary, 5, "101"}, {NumToCBinary, -1, "11111111111111111111111111111111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        c.fn(c.number, out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(Strings, FirstNCharsEndsACutTextWithAUtf8Ellipsis)
{
    char out[16];
    memset(out, '#', sizeof(out));
    // The count covers bytes, not visible characters: three letters plus the three bytes of the
    // ellipsis make 6.
    EXPECT_EQ(firstNChars(out, 3, "abcdef"), 6);
    EXPECT_STREQ(out, "abc\xE2\x80\xA6");
    EXPECT_EQ(out[7], '#');  // count + 4 bytes, no more

    // A text that fits gets no ellipsis, and the result is its own length.
    EXPECT_EQ(firstNChars(out, 3, "ab"), 2);
    EXPECT_STREQ(out, "ab");
}

TEST(Strings, DecimalTextsAreReadUpToTheFirstNonDigit)
{
    EXPECT_EQ(atoul("123abc"), 123u);
    // The unsigned reader does not accept a sign: it stops at the minus before any digit and gives
    // 0, whereas atosl reads the same sign.
    EXPECT_EQ(atoul("-45"), 0u);
    // 4294967297 is 2 to the power of 32 plus 1, so 1 remains.
    EXPECT_EQ(atoul("4294967297"), 1u);  // wraps at 32 bits
    EXPECT_EQ(atosl("-45x"), -45);
    EXPECT_EQ(atosl("77"), 77);
    // The count comes back as given, with a negative one raised to 0.
    EXPECT_EQ(LineCount(nullptr, -3), 0);
    EXPECT_EQ(LineCount(nullptr, 3), 3);
}

TEST(Strings, GettextlineReadsKeyAndValueLinesUntilNoCompleteLineRemains)
{
    const std::string text = "key\tvalue\r\nk2\t\t v2\nrest";
    const char *end = text.data() + text.size();
    // Goes in as the offset to start from and comes back as the start of the next line, so one
    // variable carries the reading from call to call.
    kro_int position = 0;
    char key[32], value[32];

    ASSERT_EQ(gettextline(text.data(), end, &position, key, value), 1);
    EXPECT_STREQ(key, "key");
    EXPECT_STREQ(value, "value");
    // Three characters, a tab, five characters and the two bytes of the line end make 11, so
    // "\r\n" counts as one line end.
    EXPECT_EQ(position, 11);

    ASSERT_EQ(gettextline(text.data(), end, &position, key, value), 1);
    // The second line has two tabs and a space between key and value, and none of them ends up in
    // the value.
    EXPECT_STREQ(key, "k2");
    EXPECT_STREQ(value, "v2");

    // "rest" has no line end, so it is not taken as a line. The position stays at 19, the 11 bytes
    // of the first line plus 8 of the second, and a caller could go on from there.
    EXPECT_EQ(gettextline(text.data(), end, &position, key, value), 0);
    EXPECT_EQ(position, 19);
}

//==============================================================================
// Length-prefixed strings.

TEST(Strings, PrefixedStringsConvertBothWaysAndCutAt255)
{
    PStr p("hello");
    char c[256];
    ptoccpy(c, p.bytes);
    EXPECT_STREQ(c, "hello");

    // 300 characters do not fit the length byte, so the text is cut to 255 instead of letting the
    // length wrap.
    PStr longest(std::string(300, 'x'));
    EXPECT_EQ(longest.bytes[0], 255);

    PStr copy;
    // The source comes first and the destination second, the reverse of strcpy.
    pstrcpy(p.bytes, copy.bytes);
    EXPECT_EQ(copy.text(), "hello");
}

TEST(Strings, PrefixedJoinsKeepAtMost255Characters)
{
    struct Case {
        const char *name;
        // Hides the differing argument orders: pstrcat and pstrinsert take the destination first,
        // pstrapp takes it second. In each case p is the string that changes.
        std::function<void(PStr &, const PStr &)> join;
        // When the sum passes 255, the end of the joined text is lost: appending 100 to 200
        // characters keeps 55 of the new ones, while inserting them in front keeps all 100 and 155
        // of the old.
        std::string p, q, result;
    } cases[] = {
        {"pstrcat", [](PStr &p, const PStr &q) { pstrcat(p.bytes, q.bytes); }, "ab", "cd", "abcd"},
        {"pstrapp", [](PStr &p, const PStr &q) { pstrapp(q.bytes, p.bytes); }, "ab", "cd", "abcd"},
        {"pstrinsert", [](PStr &p, const PStr &q) { pstrinsert(p.bytes, q.bytes); }, "ab", "cd", "cdab"},
        {"pstrcat cut", [](PStr &p, const PStr &q) { pstrcat(p.bytes, q.bytes); }, std::string(200, 'a'),
         std::string(100, 'b'), std::string(200, 'a') + std::string(55, 'b')},
        {"pstrinsert cut", [](PStr &p, const PStr &q) { pstrinsert(p.bytes, q.bytes); },
         std::string(200, 'a'), std::string(100, 'b'), std::string(100, 'b') + std::string(155, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PStr p(c.p), q(c.q);
        c.join(p, q);
        EXPECT_EQ(p.text(), c.result);
    }
}

// The sign is the opposite of strcmp: the result is 1 when the first text sorts earlier, and a
// text that is the beginning of the other counts as earlier. Callers that sort with it get
// descending order unless they turn the sign round.
TEST(Strings, PstrcmpOrdersWithTheSignReversed)
{
    struct Case {
        const char *a, *b;
        kro_int order;
    } cases[] = {{"abc", "abd", 1}, {"abd", "abc", -1}, {"ab", "abc", 1}, {"abc", "abc", 0}, {"", "a", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The two temporary strings live until the end of the full expression, so their bytes
        // remain valid during the call.
        EXPECT_EQ(pstrcmp(PStr(c.a).bytes, PStr(c.b).bytes), c.order);
    }
}

// The colon after the volume appears in both parts: it ends the volume and begins the rest. A path
// without a colon counts as a volume name, giving "name:" and ":". The last part loses its leading
// spaces.
TEST(Strings, ColonPathsSplitIntoVolumeAndRest)
{
    struct Case {
        const char *path, *volume, *rest, *name;
    } cases[] = {
        {"Disk:folder:file", "Disk:", ":folder:file", "file"},
        {"name", "name:", ":", "name"},
        {"Disk:folder:  spaced", "Disk:", ":folder:  spaced", "spaced"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        PStr path(c.path), volume, rest;
        pstrvolcpy(path.bytes, volume.bytes);
        pstrnovolcpy(path.bytes, rest.bytes);
        // Edits the path in place, so it has to follow the two copies that still need the whole
        // path.
        DePath(path.bytes);
        EXPECT_EQ(volume.text(), c.volume);
        EXPECT_EQ(rest.text(), c.rest);
        EXPECT_EQ(path.text(), c.name);
    }
}

TEST(Strings, IndStringCopyTakesTheIndexthStringOfAListAndNothingOutsideIt)
{
    // Count 5 (big-endian) but only two strings: the list is cut short.
    const unsigned char bytes[] = {0, 5, 3, 'a', 'b', 'c', 2, 'd', 'e'};
    // The block is exactly as long as the data, two bytes of count, then 4 and 3 bytes of strings,
    // so a read past the second string would leave it.
    t_handle list = sysmem_newhandle(sizeof(bytes));
    ASSERT_NE(list, nullptr);
    memcpy(*list, bytes, sizeof(bytes));
    struct Case {
        // Counting starts at 1. Index 3 lies within the stated count but past the end of the
        // block, 6 exceeds the count and 0 lies below it; all three must give an empty text.
        kro_int index;
        const char *text;
    } cases[] = {{1, "abc"}, {2, "de"}, {0, ""}, {3, ""}, {6, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // The old content shows that an index outside the list still writes an empty text and does
        // not just return.
        char out[256] = "stale";
        IndStringCopy(list, c.index, out);
        EXPECT_STREQ(out, c.text);
    }
    sysmem_freehandle(list);
}

//==============================================================================
// Texts in new blocks.

TEST(Strings, NewstrAndEnquoteTextMakeCopiesTheCallerFrees)
{
    char *copy = newstr("some text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "some text");
    freestring(copy);
    EXPECT_EQ(newstr(nullptr), nullptr);

    char *quoted = nullptr;
    kro_int size = 0;
    ASSERT_EQ(enquote_text("say \"hi\"", &quoted, &size), 0);
    EXPECT_STREQ(quoted, "say \\\"hi\\\"");
    // The size includes the terminator: 8 characters, 2 added backslashes and 1 nul make 11.
    EXPECT_EQ(size, 11);
    // The block belongs to the caller, who releases it with sysmem_freeptr; the pointer must not
    // be used after this.
    sysmem_freeptr(quoted);
    EXPECT_EQ(enquote_text(nullptr, &quoted, &size), -1);
}

//==============================================================================
// Sorting.

std::vector<int> g_keys;  // what the _usort callbacks sort
// The sort passes positions, not keys, so the callbacks look the keys up in the global table,
// which has to be filled before _usort is called.
kro_int compare_keys(kro_int i, kro_int j) { return g_keys[i] < g_keys[j] ? -1 : g_keys[i] > g_keys[j]; }
void swap_keys(kro_int i, kro_int j) { std::swap(g_keys[i], g_keys[j]); }

TEST(Strings, UsortSortsTablesOfEveryShape)
{
    std::vector<int> shuffled(300);
    // The fixed seed gives the same 300 keys on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int &k : shuffled)
        k = int(random() % 50);  // many equal keys
    struct Case {
        const char *name;
        std::vector<int> keys;
    } cases[] = {
        {"empty", {}},
        {"one", {4}},
        {"two reversed", {2, 1}},
        {"sorted", {1, 2, 3, 4, 5, 6}},
        {"reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"all equal", {3, 3, 3, 3, 3}},
        {"duplicates", {5, 1, 5, 1, 3, 3, 0}},
        {"shuffled", shuffled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_keys = c.keys;
        _usort(kro_int(g_keys.size()), compare_keys, swap_keys);
        std::vector<int> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(g_keys, expected);
    }
}

// The sorts move the pointers and apply the same exchanges to the companion numbers. These start
// as 0 to 3, so afterwards each one tells where its text stood: "cc" came from 2, "c" from 3, "b"
// from 0 and "a" from 1.
TEST(Strings, StringSortsEndInDescendingByteOrderAndCarryTheirCompanions)
{
    const char *texts[] = {"b", "a", "cc", "c"};
    // Must not grow from here on, because the pointers and masters below point into its elements.
    std::vector<PStr> storage(std::begin(texts), std::end(texts));
    std::vector<unsigned char *> pointers;
    std::vector<char *> masters;
    std::vector<char **> handles;
    for (PStr &p : storage) {
        pointers.push_back(p.bytes);
        masters.push_back(reinterpret_cast<char *>(p.bytes));
    }
    // A separate loop, because the handles are addresses of elements of masters, and adding to
    // that vector could move them.
    for (char *&m : masters)
        handles.push_back(&m);

    kro_int by_pointer[] = {0, 1, 2, 3}, by_handle[] = {0, 1, 2, 3};
    SortStringPointers(pointers.data(), by_pointer, 4);
    SortStringHandles(handles.data(), by_handle, 4);

    const std::vector<std::string> descending = {"cc", "c", "b", "a"};
    const std::vector<kro_int> companions = {2, 3, 0, 1};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(std::string(reinterpret_cast<char *>(pointers[i] + 1), pointers[i][0]), descending[i]);
        // A handle is followed twice: *handles[i] is the string and **handles[i] its length byte,
        // so the text starts one byte further on.
        EXPECT_EQ(std::string(*handles[i] + 1, size_t(**handles[i])), descending[i]);
        EXPECT_EQ(by_pointer[i], companions[i]);
        EXPECT_EQ(by_handle[i], companions[i]);
    }
}

}  // namespace

}  // namespace
}  // namespace strings_test
