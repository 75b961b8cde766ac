// json_test.cpp - the JSON reader and writer: values read, errors described,
// the fixed layout written, and bad input refused without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/kstring.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/jsonreader_internal.h"
#include "support/atoms.h"
#include "obex/json_internal.h"

namespace json_test {
namespace {

namespace {

using kro_test::flt;
using kro_test::lng;

// The reader's error text for its last run over text; frees the reader.
std::string error_text_and_free(t_jsonreader *r, const std::string &text)
{
    char buf[JSONREADER_ERRORSTRING_SIZE];
    // The reader must still exist here, because the error is described from the state its last run
    // left behind. No size is passed, so buf has to have the full JSONREADER_ERRORSTRING_SIZE.
    // Returning a std::string copies buf before it goes out of scope.
    jsonreader_errorstring(r, text.c_str(), buf);
    object_free(r);
    return buf;
}

// A parse of one text: the result (owned, freed at the end) and the error text.
struct Parsed {
    // Starts at failure; the destructor goes by this value alone to decide whether atom holds an
    // object to free.
    kro_int rc = -1;
    t_atom atom{};
    std::string error;
    // A copy would hold the same object pointer, and both destructors would free it.
    Parsed(const Parsed &) = delete;
    explicit Parsed(const std::string &text)
    {
        t_jsonreader *r = jsonreader_new();
        // The length is passed explicitly, so a text holding a zero byte, as the random texts may,
        // is read to its real end rather than to the first zero.
        rc = jsonreader_parse_len(r, text.data(), static_cast<kro_int>(text.size()), &atom);
        error = error_text_and_free(r, text);
    }
    ~Parsed()
    {
        // A successful parse yields a dictionary or an atomarray at the top, since a bare number
        // or string is refused, so w_obj can be freed without looking at the atom's type. After a
        // failure nothing is freed.
        if (rc == 0)
            object_free(atom.a_w.w_obj);
    }
    // Neither cast checks anything: call dict() or array() only once rc is 0 and the text is known
    // to start with the matching bracket.
    t_dictionary *dict() const { return reinterpret_cast<t_dictionary *>(atom.a_w.w_obj); }
    t_atomarray *array() const { return reinterpret_cast<t_atomarray *>(atom.a_w.w_obj); }
};

// The value of key without converting strings.
t_atom value_of(t_dictionary *d, const char *key)
{
    t_atom a{};
    t_object *o = nullptr;
    // Objects are asked for first, so a string value comes back as the string object itself and
    // string_text can read it. The object still belongs to the dictionary: callers don't free it
    // and must not use it after the dictionary is gone.
    if (dictionary_getobject(d, gensym(key), &o) == 0) {
        atom_setobj(&a, o);
        return a;
    }
    dictionary_getatom(d, gensym(key), &a);
    return a;
}

std::string classname(const t_atom &a)
{
    // The type is tested before w_obj is touched, so a long or a null gives an empty name and
    // fails the caller's comparison instead of being followed as a pointer.
    return a.a_type == A_OBJ ? object_classname(a.a_w.w_obj)->s_name : "";
}

std::string string_text(const t_atom &a)
{
    // The cast is unchecked; the atom must already be known to hold a string object. The text is
    // copied, so the result outlives that object.
    return string_getptr(reinterpret_cast<t_string *>(a.a_w.w_obj));
}

// The writer's text for one dictionary.
std::string written(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    // The text is copied out of the handle before the writer is freed, and the handle is not
    // disposed of separately. The copy ends at the first zero byte.
    std::string text = *h;
    object_free(w);
    return text;
}

//==============================================================================
// Reading

TEST(JsonReader, ReadsAnObjectOfALongAFloatAndAString)
{
    Parsed p(R"({"a" : 1, "b" : 2.5, "c" : "x"})");
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.error, "error: none");
    ASSERT_EQ(classname(p.atom), "dictionary");
    t_atom a = value_of(p.dict(), "a"), b = value_of(p.dict(), "b"), c = value_of(p.dict(), "c");
    EXPECT_EQ(a.a_type, A_LONG);
    EXPECT_EQ(a.a_w.w_long, 1);
    EXPECT_EQ(b.a_type, A_FLOAT);
    EXPECT_FLOAT_EQ(b.a_w.w_float, 2.5f);
    ASSERT_EQ(classname(c), "string");
    EXPECT_EQ(string_text(c), "x");
}

TEST(JsonReader, ReadsNestedArraysAndAnEmptyDictionary)
{
    Parsed p("[1, [2, 3], {}]");
    ASSERT_EQ(p.rc, 0);
    ASSERT_EQ(classname(p.atom), "atomarray");
    // The size is asserted before indexing, so a short array ends the test here instead of leaving
    // the atoms below unset.
    ASSERT_EQ(atomarray_getsize(p.array()), 3);
    t_atom one, inner, empty;
    atomarray_getindex(p.array(), 0, &one);
    atomarray_getindex(p.array(), 1, &inner);
    atomarray_getindex(p.array(), 2, &empty);
    EXPECT_EQ(one.a_type, A_LONG);
    EXPECT_EQ(one.a_w.w_long, 1);
    ASSERT_EQ(classname(inner), "atomarray");
    auto *in = reinterpret_cast<t_atomarray *>(inner.a_w.w_obj);
    ASSERT_EQ(atomarray_getsize(in), 2);
    t_atom three;
    atomarray_getindex(in, 1, &three);
    EXPECT_EQ(three.a_w.w_long, 3);
    ASSERT_EQ(classname(empty), "dictionary");
    EXPECT_EQ(dictionary_getentrycount(reinterpret_cast<t_dictionary *>(empty.a_w.w_obj)), 0);
}

TEST(JsonReader, TurnsSeparatorAndDollarStringsIntoTheirAtoms)
{
    struct Case {
        const char *json;    // value of k
        int16_t type;        // atom type expected
        const char *text;    // symbol or string text expected, or null
        kro_int number;      // dollar number expected
    };
    // One digit after the dollar sign and nothing more gives a dollar atom, so "$2" holds the
    // number 2. A digit followed by a letter gives a symbol without the dollar sign, so "$1x"
    // holds "1x". Two digits, as in "$12", match neither form and stay a string object with its
    // whole text.
    const Case cases[] = {
        {R"(";")", A_SEMI, nullptr, 0},
        {R"(",")", A_COMMA, nullptr, 0},
        {R"("$2")", A_DOLLAR, nullptr, 2},
        {R"("$1x")", A_DOLLSYM, "1x", 0},
        {R"("$12")", A_OBJ, "$12", 0},
    };
    for (const Case &c : cases) {
        // Wraps the value as a member of a dictionary, for example {"k" : "$2"}.
        Parsed p(std::string(R"({"k" : )") + c.json + "}");
        ASSERT_EQ(p.rc, 0) << c.json;
        t_atom v = value_of(p.dict(), "k");
        EXPECT_EQ(v.a_type, c.type) << c.json;
        if (c.type == A_DOLLAR) {
            EXPECT_EQ(v.a_w.w_long, c.number);
        } else if (c.type == A_DOLLSYM) {
            EXPECT_STREQ(v.a_w.w_sym->s_name, c.text);
        } else if (c.type == A_OBJ) {
            EXPECT_EQ(string_text(v), c.text);
        }
    }
}

TEST(JsonReader, KeepsSeparatorAndDollarKeysAsSymbolsOfTheirText)
{
    Parsed p(R"({";" : 1, "," : 2, "$1" : 3})");
    ASSERT_EQ(p.rc, 0);
    // These texts become special atoms only as values. As keys each must be found under the symbol
    // of its plain text, and the three must not fall together.
    EXPECT_EQ(dictionary_getentrycount(p.dict()), 3);
    EXPECT_EQ(value_of(p.dict(), ";").a_w.w_long, 1);
    EXPECT_EQ(value_of(p.dict(), ",").a_w.w_long, 2);
    EXPECT_EQ(value_of(p.dict(), "$1").a_w.w_long, 3);
}

TEST(JsonReader, ReadsTrueAndFalseAsLongsAndKeepsNull)
{
    // The last list item, "0.", has no digit after its point; the reader accepts it and gives a
    // float.
    Parsed p(R"({"t" : true, "f" : false, "n" : null, "list" : [null, true, 0.]})");
    ASSERT_EQ(p.rc, 0) << p.error;
    EXPECT_EQ(value_of(p.dict(), "t").a_w.w_long, 1);
    t_atom f = value_of(p.dict(), "f");
    // The type is checked besides the value, because the zeroed atom that value_of starts from
    // also holds 0.
    EXPECT_EQ(f.a_type, A_LONG);
    EXPECT_EQ(f.a_w.w_long, 0);
    EXPECT_EQ(value_of(p.dict(), "n").a_type, A_NOTHING);
    auto *list = reinterpret_cast<t_atomarray *>(value_of(p.dict(), "list").a_w.w_obj);
    ASSERT_EQ(atomarray_getsize(list), 3);
    t_atom first, last;
    atomarray_getindex(list, 0, &first);
    atomarray_getindex(list, 2, &last);
    EXPECT_EQ(first.a_type, A_NOTHING);
    EXPECT_EQ(last.a_type, A_FLOAT);
}

TEST(JsonReader, ReadsEscapesDropsControlBytesAndTakesALoneNbspAsSpace)
{
    // The surrogate pair joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
    // In "h" the first half is followed by a letter and the second by the closing quote, so
    // neither finds a partner. The raw \xA0 stands between two members, where only blanks are
    // allowed.
    Parsed p("{\"u\" : \"a\\u00e9b\", \"c\" : \"x\x01y\", \"e\" : \"\\t\\\"\\ud83d\\ude00\", \"h\" : \"\\ud83dx\\ud83d\",\xA0\"n\" : 7}");
    ASSERT_EQ(p.rc, 0) << p.error;
    // The literal is split because b is a hex digit and would otherwise be taken into the \xA9
    // escape.
    EXPECT_EQ(string_text(value_of(p.dict(), "u")), "a\xC3\xA9" "b");
    EXPECT_EQ(string_text(value_of(p.dict(), "c")), "xy");
    EXPECT_EQ(string_text(value_of(p.dict(), "e")), "\t\"\xF0\x9F\x98\x80");
    EXPECT_EQ(string_text(value_of(p.dict(), "h")), "\xEF\xBF\xBDx\xEF\xBF\xBD") << "lone halves stand as U+FFFD";
    EXPECT_EQ(value_of(p.dict(), "n").a_w.w_long, 7);
}

TEST(JsonReader, KeepsTheLastValueOfARepeatedKeyAtTheEnd)
{
    Parsed p(R"({"a" : 1, "b" : 2, "a" : 3})");
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(value_of(p.dict(), "a").a_w.w_long, 3);
    // The repeated key loses its first place as well as its first value: read as a, b, a, the
    // dictionary is written as b, a.
    EXPECT_EQ(written(p.dict()), "{\n\t\"b\" : 2,\n\t\"a\" : 3\n}\n");
}

TEST(JsonReader, RefusesBadTextsWithADescription)
{
    struct Case {
        std::string text;       // input
        const char *error;      // beginning of the error text
    };
    const Case cases[] = {
        {R"({"a" : 1,})", "key expected, possible extra comma or missing '}': line=1, char=11"},
        {"[01]", "syntax error in array"},
        {R"({"a\u0000b" : 1})", "\\u0000 in a key, which cannot hold a zero byte: line=1, char=10"},
        {R"({"a" : ["x", "\u0000"]})", "\\u0000 in a string, which cannot hold a zero byte"},
        {"[1}", "'}' character unexpected"},
        {"12", "parsing object, possible missing initial '{' character"},
        {R"("x")", "parsing object, possible missing initial '{' character"},
        {"", "parsing object, possible missing initial '{' character"},
        {R"({"a" : 1)", "parsing number"},
        {"{\n\"a\" : x", "value expected for key 'a': line=2"},
        {R"({"a" : "x"])", "',' or '}' character expected after value for key 'a'"},
        {R"(["x" "y"])", "',' or ']' character expected in array"},
        {R"({"a" "b"})", "':' character expected after key"},
        {R"([1,])", "value expected in array, possible extra comma or missing ']'"},
        {R"({"a" : tru})", "parsing boolean"},
        {R"({"a" : "\q"})", "parsing string, possible missing quote"},
        {R"({"a" : "\u12"})", "parsing unicode escape"},
    };
    for (const Case &c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(p.rc, -1) << c.text;
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // position and excerpt that follow the description need not be spelled out in each case.
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.text << " -> " << p.error;
    }
}

TEST(JsonReader, ShowsAnExcerptOfTheTextBeforeTheFailingByte)
{
    // On the third line three blanks, the digit, the comma and the brace make six bytes, hence
    // char=7. The excerpt reaches back over the earlier lines, shows the two line breaks and three
    // blanks as a single space, and ends with the brace itself.
    Parsed p("{\"a\" :\n\n   1,}");
    EXPECT_EQ(p.error, "key expected, possible extra comma or missing '}': line=3, char=7, text='...{\"a\" : 1,}'");
}

TEST(JsonReader, BoundsTheErrorTextWhateverTheKey)
{
    // The message quotes the key, and the buffer it is written to has a fixed size, so a key this
    // long has to be cut while the start of the message stays readable.
    std::string key(5000, 'k');
    Parsed p("{\"" + key + "\" : }");
    EXPECT_EQ(p.rc, -1);
    EXPECT_LT(p.error.size(), static_cast<size_t>(JSONREADER_ERRORSTRING_SIZE));
    EXPECT_EQ(p.error.rfind("value expected for key 'kkk", 0), 0u);
}

// count texts of up to 60 bytes after an opening bracket, from a seed: two
// rounds in three drawn from JSON's own characters, the third any bytes.
std::vector<std::string> random_texts(unsigned seed, int count)
{
    // The standard fixes this generator's output for a given seed, so a text that fails comes up
    // again on the next run.
    std::mt19937 rng(seed);
    const char alphabet[] = "{}[]:,\"\\ 0123456789.eE-+truefalsnl\xA0\x01u";
    std::vector<std::string> out;
    for (int round = 0; round < count; ++round) {
        // The bracket alternates every round and the source of the bytes changes every third, so
        // within six rounds both brackets meet both sources. The alphabet's size is taken less one
        // to leave out its closing zero, but the rounds of arbitrary bytes can contain zeros.
        std::string t = round % 2 ? "{" : "[";
        size_t n = rng() % 60;
        for (size_t i = 0; i < n; ++i)
            t += round % 3 ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
        out.push_back(std::move(t));
    }
    return out;
}

TEST(JsonReader, RefusesDeepTruncatedAndRandomTextWithoutACrash)
{
    // The first text is balanced, so only the depth limit can refuse it; the second is too deep
    // and also unclosed; the third is shallow and cut off inside a string.
    std::vector<std::string> texts = {std::string(10000, '[') + std::string(10000, ']'),
                                      std::string(10000, '['),
                                      R"({"a" : [1, {"b" : "c)"};
    // The same depth made of dictionaries instead of arrays, so that the limit is tested on both
    // ways of nesting.
    std::string nest;
    for (int i = 0; i < 10000; ++i)
        nest += "{\"k\" : ";
    texts.push_back(nest);
    for (const std::string &t : texts) {
        Parsed p(t);
        EXPECT_EQ(p.rc, -1) << t.substr(0, 40);
    }
    // The limit is tested from both sides: exactly JSONREADER_MAXDEPTH arrays are read, and one
    // more is refused with its own message.
    Parsed deepest(std::string(JSONREADER_MAXDEPTH, '[') + std::string(JSONREADER_MAXDEPTH, ']'));
    EXPECT_EQ(deepest.rc, 0);
    Parsed too_deep(std::string(JSONREADER_MAXDEPTH + 1, '[') + std::string(JSONREADER_MAXDEPTH + 1, ']'));
    EXPECT_EQ(too_deep.error.rfind("nesting deeper than 1000 levels", 0), 0u);
    for (const std::string &t : random_texts(1234, 2000)) {
        Parsed p(t);  // either a value (freed) or an error: never a crash or a leak
        EXPECT_TRUE(p.rc == 0 || p.rc == -1);
    }
}

// What a check without building says of text: its answer, whether the value
// is an object, and the reader's error text after it.
struct Checked {
    // A check hands out no value, so unlike Parsed this holds nothing to free and needs no
    // destructor.
    kro_int rc = -1;
    bool object = false;
    std::string error;
    explicit Checked(const std::string &text)
    {
        t_jsonreader *r = jsonreader_new();
        rc = jsonreader_check_len(r, text.data(), static_cast<kro_int>(text.size()), &object);
        error = error_text_and_free(r, text);
    }
};

TEST(JsonReader, ACheckWithoutBuildingAgreesWithTheParseOnEveryText)
{
    // No expected outcome is written down for these texts, good or bad: the parse itself is the
    // measure, so a text can be added without working out its result.
    std::vector<std::string> texts = {
        R"({"a" : 1, "b" : [1, 2.5, "x", {"c" : null}], "d" : {}, "e" : [], "f" : true})",
        R"([{"a" : "x"}, "y", [[]], ";", "$1", "$2x"])",
        R"({"box" : {"id" : "obj-1", "text" : "+ 1", "text" : "* 2", "patching_rect" : [1, 2, 3, 4]}})",
        R"({"a" : "\u00e9\n\"q\"", "\u00e9" : "\ud83d\ude00"})",
        R"({"a" : 1,})", "[0e5]", "[01]", "[0E+1, -0e5, 1e39]", "{\"a\x7F\" : \"\x7F\"}", R"({"a\u0000" : 1})", "[1}", "12", R"("x")", "", R"({"a" : 1)", R"({"a" "b"})", R"([1,])",
        R"({"a" : tru})", R"({"a" : "\q"})", "{} {}", "  {\n}  ",
        std::string(JSONREADER_MAXDEPTH, '[') + std::string(JSONREADER_MAXDEPTH, ']'),
        std::string(JSONREADER_MAXDEPTH + 1, '[') + std::string(JSONREADER_MAXDEPTH + 1, ']'),
    };
    // A seed other than the one used above, so these texts are not a repeat of that run.
    for (std::string &t : random_texts(99, 2000))
        texts.push_back(std::move(t));
    for (const std::string &t : texts) {
        Parsed p(t);
        Checked c(t);
        ASSERT_EQ(c.rc, p.rc) << t.substr(0, 60);
        EXPECT_EQ(c.error, p.error) << t.substr(0, 60);
        // The object flag is compared only after success, as a refused text has no top value to
        // compare it with.
        if (p.rc == 0) {
            EXPECT_EQ(c.object, classname(p.atom) == "dictionary") << t.substr(0, 60);
        }
    }
}

TEST(JsonReader, ReadsIntegersBeyond32BitsAsFloats)
{
    // The first number is 2^31 - 1, the largest that stays a long. The second is 2^32, which a
    // float holds exactly. The third equals a whole number but is written with a point and an
    // exponent, so it is read as a float.
    Parsed p(R"([2147483647, 4294967296, -0.5e1])");
    ASSERT_EQ(p.rc, 0);
    t_atom big, max, neg;
    atomarray_getindex(p.array(), 0, &max);
    atomarray_getindex(p.array(), 1, &big);
    atomarray_getindex(p.array(), 2, &neg);
    EXPECT_EQ(max.a_type, A_LONG);
    EXPECT_EQ(max.a_w.w_long, 2147483647);
    EXPECT_EQ(big.a_type, A_FLOAT);
    EXPECT_FLOAT_EQ(big.a_w.w_float, 4294967296.0f);
    EXPECT_FLOAT_EQ(neg.a_w.w_float, -5.0f);
}

TEST(JsonReader, KeepsTabsAndLineBreaksInsideStringsAndCountsTheirLines)
{
    // The first key spells its tab as an escape and the second has it raw. Both are the same key,
    // so the later value, a lone raw tab, is the one found.
    Parsed p("{\"k\\tk\" : \"x\ty\r\nz\",\t\"k\tk\" : \"\t\"}");
    ASSERT_EQ(p.rc, 0) << p.error;
    EXPECT_EQ(string_text(value_of(p.dict(), "k\tk")), "\t");
    Parsed q("{\"a\" : \"x\ty\r\nz\", \"b\" : -}");
    EXPECT_EQ(q.error.rfind("syntax error in value for key 'b': line=2, char=13", 0), 0u) << q.error;
    Parsed r("{\"a\" : \"x\ty\r\nz\"}");
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(string_text(value_of(r.dict(), "a")), "x\ty\r\nz");
}

// Plain string bytes are taken a word at a time: the first escape, control
// byte or closing quote must be found at every place of a word, in keys and
// values alike.
TEST(JsonReader, FindsTheEndOfAPlainRunAtEveryPlaceInAWord)
{
    // Lengths 0 to 16 put the stopping byte at every offset of two 8-byte words and just past
    // them. Length 0 also gives an empty key and an empty string.
    for (size_t k = 0; k < 17; ++k) {
        std::string run(k, 'a');
        // The same run ends in an escape, in a dropped control byte and in the closing quote. The
        // z after the first two shows that reading goes on correctly once the run has been left.
        Parsed p("{\"" + run + "\" : [\"" + run + "\\nz\", \"" + run + "\x01z\", \"" + run + "\"]}");
        ASSERT_EQ(p.rc, 0) << p.error;
        t_atom v = value_of(p.dict(), run.c_str());
        ASSERT_EQ(classname(v), "atomarray") << k;
        kro_int count = 0;
        t_atom *items = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(v.a_w.w_obj), &count, &items);
        ASSERT_EQ(count, 3);
        EXPECT_EQ(string_text(items[0]), run + "\nz");
        EXPECT_EQ(string_text(items[1]), run + "z");
        EXPECT_EQ(string_text(items[2]), run);
    }
}

TEST(JsonReader, CountsLinesAndCharsAcrossBlanksAsByteByByte)
{
    // Runs of 16 blanks and more are taken sixteen bytes at a time.
    const std::pair<std::string, const char *> cases[] = {
        {"{\r\n\t\"a\" :\r\r\n  x", "value expected for key 'a': line=4, char=4"},
        {"{\"a\" : [1,\n\t\t2.5e1 \r\n ]  ,\n\t\"b\" : 0.5x}", "syntax error in value for key 'b': line=4, char=12"},
        {"{\"a\" :" + std::string(20, ' ') + "\r\n" + std::string(17, '\t') + "\r\r\n \n" + std::string(18, ' ') + "x",
         "value expected for key 'a': line=5, char=20"},
        {"[1," + std::string(15, ' ') + "\n\r" + std::string(16, '\t') + " \n" + std::string(16, ' ') + "]",
         "value expected in array, possible extra comma or missing ']': line=4, char=18"},
    };
    for (const auto &[text, error] : cases) {
        Parsed p(text);
        EXPECT_EQ(p.error.rfind(error, 0), 0u) << p.error;
    }
}

TEST(JsonReader, ReadsNumbersToTheValuesStrtodAndStrtollGive)
{
    // The integers sit on both sides of the 32-bit limits and go on past 64 bits. The others cover
    // the rounding and the overflow of a float, values too small for one, and zeros with signs and
    // exponents.
    const char *texts[] = {"0", "-0", "7", "-2147483648", "2147483648", "-2147483649", "123456789012345678",
                           "1234567890123456789", "99999999999999999999", "9007199254740993", "0.1", "-0.0",
                           "0.", "1.e5", "61.0", "456.5", "1e22", "1e23", "1E+22", "100e-2", "0.000001234",
                           "3.4028235e38", "3.5e38", "1.7976931348623157e308", "4.9e-324", "1e-46",
                           "0.30000000000000000000001", "123456789012345678901234567890", "1e99999",
                           "0e1", "0E+1", "-0e5", "0e-0", "-0.0E-7"};
    std::string text = "[";
    for (const char *t : texts)
        text += std::string(text.size() > 1 ? ", " : "") + t;
    // Drops whatever earlier tests left in the queue, so that the count below is of this parse's
    // lines alone.
    consolequeue_takelines();
    Parsed p(text + "]");
    ASSERT_EQ(p.rc, 0) << p.error;
    // Beyond a float's range: null, said once for the text.
    std::vector<t_console_line> lines = consolequeue_takelines();
    // Three of the numbers exceed a float: 3.5e38, 1.7976931348623157e308 and 1e99999. The single
    // line names the first of them.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "jsonreader: number out of range, read as null: 3.5e38");
    for (kro_int i = 0; i < kro_int(std::size(texts)); i++) {
        t_atom a;
        atomarray_getindex(p.array(), i, &a);
        const char *t = texts[i];
        // Spelling decides before size does: "-0" is a long 0, while "-0.0" is a float that keeps
        // its sign.
        bool integer = !std::strpbrk(t, ".eE");
        long long v = std::strtoll(t, nullptr, 10);
        // strtoll stops at the limits of long long on overflow, so 99999999999999999999 still
        // fails the 32-bit range test and goes on to be compared as a float.
        if (integer && v >= INT32_MIN && v <= INT32_MAX) {
            EXPECT_EQ(a.a_type, A_LONG) << t;
            EXPECT_EQ(a.a_w.w_long, v) << t;
            continue;
        }
        // The expected value is rounded twice, from text to double and from double to float, and
        // the reader has to arrive at the same result. 1e-46 ends as zero and is still a float,
        // not null.
        float expected = static_cast<float>(std::strtod(t, nullptr));
        if (std::isinf(expected)) {
            EXPECT_EQ(a.a_type, A_NOTHING) << t;
            continue;
        }
        EXPECT_EQ(a.a_type, A_FLOAT) << t;
        // Compares bits rather than values, since == would let 0.0 pass for -0.0.
        EXPECT_EQ(std::memcmp(&a.a_w.w_float, &expected, sizeof expected), 0) << t << " -> " << a.a_w.w_float;
    }
}

TEST(JsonReader, ReadsManyKeysAndRepeatedKeysAsTheirSymbols)
{
    // More distinct keys than the reader remembers at once, twice over, an
    // empty key and a long one.
    std::string text = "{";
    // The value is k + round, so key5 is first 5 and then 6. The checks below expect k + 1, which
    // only the second round gives.
    for (int round = 0; round < 2; round++)
        for (int k = 0; k < 600; k++)
            text += "\"key" + std::to_string(k) + "\" : " + std::to_string(k + round) + ", ";
    text += "\"a\" : 2, \"\" : 3, \"" + std::string(3000, 'n') + "\" : 4}";
    Parsed p(text);
    ASSERT_EQ(p.rc, 0) << p.error;
    for (int k = 0; k < 600; k++) {
        kro_int v = -1;
        EXPECT_EQ(dictionary_getlong(p.dict(), gensym(("key" + std::to_string(k)).c_str()), &v), 0);
        EXPECT_EQ(v, k + 1);
    }
    EXPECT_EQ(value_of(p.dict(), "a").a_w.w_long, 2);
    EXPECT_EQ(value_of(p.dict(), "").a_w.w_long, 3);
    // The 600 numbered keys count once each; the other three are "a", the empty key and the long
    // one.
    EXPECT_EQ(dictionary_getentrycount(p.dict()), 600 + 3);
}

TEST(JsonReader, OneReaderReadsTextAfterTextAsAFreshReaderDoes)
{
    // The keys of one parse come back in the next, a failed parse comes
    // between (its values half built), and a key's symbol may not be its text.
    const std::string texts[] = {
        R"({"id" : "obj-1", "text" : "+ 1", "rect" : [1, 2.5]})",
        R"({"id" : "obj-2", "text" : {"inner" : [)",
        R"({"a\u0000b" : 1, "id" : "obj-3", "rect" : [], "text" : "x"})",
        R"({"a" : 2, "id" : {"id" : "deep"}})",
        "12",
        R"({"text" : "after"})",
    };
    // This reader is kept through all the texts, while each Parsed makes a new one, so anything
    // carried over from an earlier text would show as a difference.
    t_jsonreader *one = jsonreader_new();
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        Parsed fresh(text);
        t_atom a{};
        kro_int rc = jsonreader_parse_len(one, text.data(), static_cast<kro_int>(text.size()), &a);
        char buf[JSONREADER_ERRORSTRING_SIZE];
        // The message has to be fetched before the next parse, as it describes the reader's last
        // run.
        jsonreader_errorstring(one, text.c_str(), buf);
        EXPECT_EQ(rc, fresh.rc);
        EXPECT_EQ(std::string(buf), fresh.error);
        if (rc == 0 && fresh.rc == 0) {
            auto *d = reinterpret_cast<t_dictionary *>(a.a_w.w_obj);
            // The two results are separate objects, so they are compared by their written text,
            // which also covers the order of the keys.
            EXPECT_EQ(written(d), written(fresh.dict()));
            object_free(d);
        }
    }
    object_free(one);
}

TEST(JsonReader, NeverTakesARepeatedKeyForAnotherOfTheSameLength)
{
    // Keys of every length up to 24, plain and with one byte changed at each
    // place, each read twice: many more keys than the reader remembers at
    // once, so that near-identical ones meet in its memory.
    std::vector<std::string> keys;
    // Each length gives the plain key and eight variants for each place, in all 24 + 8 * 300 =
    // 2424 keys. The changed letters stop at i, so the closing key "z" added below is not one of
    // them.
    for (size_t length = 1; length <= 24; ++length) {
        keys.emplace_back(length, 'a');
        for (size_t k = 0; k < length; ++k)
            for (char c = 'b'; c <= 'i'; c++) {
                keys.emplace_back(length, 'a');
                keys.back()[k] = c;
            }
    }
    std::string text = "{";
    // Values are 2 * k + round, different for every key and round: key 3 gets 6 and then 7. If one
    // key were taken for another, both the values and the entry count would be off.
    for (int round = 0; round < 2; round++)
        for (size_t k = 0; k < keys.size(); k++)
            text += "\"" + keys[k] + "\" : " + std::to_string(2 * k + round) + ", ";
    Parsed p(text + "\"z\" : 0}");
    ASSERT_EQ(p.rc, 0) << p.error;
    EXPECT_EQ(dictionary_getentrycount(p.dict()), kro_int(keys.size() + 1));
    for (size_t k = 0; k < keys.size(); k++)
        EXPECT_EQ(value_of(p.dict(), keys[k].c_str()).a_w.w_long, kro_int(2 * k + 1)) << keys[k];
}

TEST(JsonReader, ReadsAStringAloneOrWithEscapesToTheSameKeyAndValue)
{
    // Each text spells {"<key>":"<key>"} once plainly and once through an
    // escape or a dropped control byte; longer than 8192 bytes too.
    const std::string big(9000, 'b');
    struct Case {
        std::string plain, spelled, key;
    };
    // The long spelling drops one b and puts it back as an escape at the end, so it too decodes to
    // 9000 letters. In the second case the literal is split to keep the b out of the hex escape.
    const Case cases[] = {
        {"ab", "a\\u0062", "ab"},
        {"ab", "a\x01" "b", "ab"},
        {big, big.substr(1) + "\\u0062", big},
    };
    for (const Case &c : cases)
        for (const std::string &text : {c.plain, c.spelled}) {
            Parsed p("{\"" + text + "\":\"" + text + "\"}");
            ASSERT_EQ(p.rc, 0) << p.error;
            t_atom a = value_of(p.dict(), c.key.c_str());
            ASSERT_EQ(classname(a), "string") << text.size();
            EXPECT_EQ(string_text(a), c.key.c_str()) << text.size();
        }
}

TEST(JsonReader, KeepsDelInStringsAndKeysAsJsonAllows)
{
    // DEL may stand unescaped in a string; a short and a long string (the
    // reader takes plain runs in blocks of 8 and 16 bytes).
    const std::string run(40, 'r');
    Parsed p("{\"k\x7F\" : \"a\x7F" "b\", \"long\" : \"" + run + "\x7F" + run + "\"}");
    ASSERT_EQ(p.rc, 0) << p.error;
    EXPECT_EQ(string_text(value_of(p.dict(), "k\x7F")), "a\x7F" "b");
    EXPECT_EQ(string_text(value_of(p.dict(), "long")), run + "\x7F" + run);
}

TEST(JsonReader, ANumberBeyondAFloatIsSaidOnceAndWrittenBackAsNull)
{
    consolequeue_takelines();
    // Three numbers are too large, two of them inside the list, yet only the first is named below.
    // The 2 and the 2.5 show that their neighbours are read as usual.
    Parsed p(R"({"big" : 1e39, "list" : [-1e39, 2, 1E400], "small" : 2.5})");
    ASSERT_EQ(p.rc, 0) << p.error;
    EXPECT_EQ(written(p.dict()), "{\n\t\"big\" : null,\n\t\"list\" : [ null, 2, null ],\n\t\"small\" : 2.5\n}\n");
    std::vector<t_console_line> lines = consolequeue_takelines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 2);
    EXPECT_EQ(lines[0].text, "jsonreader: number out of range, read as null: 1e39");
}

TEST(JsonSkip, SkipsBracketsInsideStringsAndEscapedQuotes)
{
    // Braces stand in the key and, after an escaped quote, in the value. A skip that ended the
    // string at that quote would stop at the wrong brace; the right result points just past the
    // object's own closing brace.
    const char *obj = R"({"}" : "a\"}"} rest)";
    EXPECT_STREQ(json_skipobject(obj), " rest");
    EXPECT_STREQ(json_skiparray(R"([["]"], 1] x)"), " x");
    // Null is the answer for a text that opens with the other kind of bracket, for one that ends
    // before its bracket closes, and for a null text.
    EXPECT_EQ(json_skipobject("[1]"), nullptr);
    EXPECT_EQ(json_skipobject(R"({"a" : 1)"), nullptr);
    EXPECT_EQ(json_skiparray(nullptr), nullptr);
}

//==============================================================================
// Writing

TEST(JsonWriter, WritesTheTabIndentedLayout)
{
    t_dictionary *d = dictionary_new();
    t_dictionary *b = dictionary_new();
    t_atom two[2] = {lng(1), lng(2)};
    dictionary_appendatoms(b, gensym("c"), 2, two);
    dictionary_appendlong(d, gensym("a"), 1);
    // From here b belongs to d, so only d is freed at the end.
    dictionary_appenddictionary(d, gensym("b"), reinterpret_cast<t_object *>(b));
    dictionary_appendsym(d, gensym("d"), gensym("x"));
    // A dictionary as a value is written with its own indent after the colon and its own line
    // break after the closing brace, which is why the comma stands alone on the next line.
    EXPECT_EQ(written(d), "{\n\t\"a\" : 1,\n\t\"b\" : \t{\n\t\t\"c\" : [ 1, 2 ]\n\t}\n,\n\t\"d\" : \"x\"\n}\n");
    object_free(d);
    t_dictionary *empty = dictionary_new();
    EXPECT_EQ(written(empty), "{\n\n}\n");
    object_free(empty);
}

TEST(JsonWriter, WritesFloatsWithTheirTrailingZerosRemoved)
{
    struct Case {
        double value;      // float written
        const char *text;  // expected text
    };
    // At least one digit stays after the point, so 3 is written as 3.0 and would be read back as a
    // float, not a long. The number of decimals is limited, so 1e-7 comes out as 0.0.
    const Case cases[] = {{0.1, "0.1"}, {3, "3.0"}, {1e-7, "0.0"}, {1.5, "1.5"}, {-2.25, "-2.25"}};
    for (const Case &c : cases) {
        t_jsonwriter *w = jsonwriter_new();
        t_atom a = flt(c.value);
        jsonwriter_writeatom(w, &a);
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        EXPECT_STREQ(*h, c.text) << c.value;
        object_free(w);
    }
}

TEST(JsonWriter, ReplacesNanAndInfinityWithZeroAndOneWarningEach)
{
    consolequeue_takelines();
    t_jsonwriter *w = jsonwriter_new();
    t_atom values[2] = {flt(NAN), flt(INFINITY)};
    for (const t_atom &a : values)
        jsonwriter_writeatom(w, &a);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    // writeatom puts no separator between values, so the two replacements stand directly together.
    // The writer warns for each value, where the reader speaks once for a whole text.
    EXPECT_STREQ(*h, "0.00.0");
    object_free(w);
    std::vector<t_console_line> lines = consolequeue_takelines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, 2);
    EXPECT_EQ(lines[0].text,
              "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
}

TEST(JsonWriter, WritesEveryAtomKindAsValidJson)
{
    t_dictionary *d = dictionary_new();
    t_atom semi{A_SEMI, {0}}, comma{A_COMMA, {0}}, dollar{A_DOLLAR, {0}}, dollsym{A_DOLLSYM, {0}}, none{};
    dollar.a_w.w_long = 3;
    // The symbol is stored without its dollar sign, just as the reader stores it, and the writer
    // puts the sign back.
    dollsym.a_w.w_sym = gensym("1x");
    dictionary_appendatom(d, gensym("s"), &semi);
    dictionary_appendatom(d, gensym("c"), &comma);
    dictionary_appendatom(d, gensym("d"), &dollar);
    dictionary_appendatom(d, gensym("y"), &dollsym);
    dictionary_appendatom(d, gensym("n"), &none);
    dictionary_appendstring(d, gensym("t"), "l\n\"q\"\\\f/");
    t_dictionary *foreign = dictionary_new();
    // An object of a class JSON cannot hold: a writer, stored by reference.
    t_jsonwriter *other = jsonwriter_new();
    dictionary_appendobject_flags(foreign, gensym("o"), reinterpret_cast<t_object *>(other), 1);
    EXPECT_EQ(written(d), "{\n\t\"s\" : \";\",\n\t\"c\" : \",\",\n\t\"d\" : \"$3\",\n\t\"y\" : \"$1x\",\n\t\"n\" : null,\n"
                          "\t\"t\" : \"l\\n\\\"q\\\"\\\\\\f/\"\n}\n");
    EXPECT_EQ(written(foreign), "{\n\t\"o\" : null\n}\n");
    // The dictionary holds the writer only by reference, so it goes first and the writer is then
    // freed on its own.
    object_free(foreign);
    object_free(other);
    object_free(d);
}

TEST(JsonWriter, WritesALongTextWholeAndOnce)
{
    std::string text(10000, 'z');
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writestring(w, text.c_str());
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    // Comparing the whole text catches a lost tail as well as a piece written twice.
    EXPECT_EQ(std::string(*h), "\"" + text + "\"");
    object_free(w);
}

TEST(JsonWriter, NeverWritesPastAnOutputItsTakerShrank)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_write(w, std::string(3000, 'a').c_str());
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    ASSERT_EQ(sysmem_resizehandle(h, 10), 0);  // the taker may size it as it likes
    jsonwriter_write(w, std::string(100, 'b').c_str());
    jsonwriter_getoutput(w, &h);
    // 3000 bytes, then 100, then the closing zero make 3101, so the second write has to grow the
    // handle again from 10.
    EXPECT_GE(sysmem_handlesize(h), 3101);
    EXPECT_EQ(std::string(*h, 10), std::string(10, 'a'));
    // The new bytes still follow at offset 3000, since the writer goes by the length it has
    // written and not by the handle's size. Only the first ten old bytes are compared, as the rest
    // were given up in the shrink.
    EXPECT_EQ(std::string(*h + 3000), std::string(100, 'b'));
    object_free(w);
}

TEST(JsonWriter, WritesWhatTheReaderReadsBackUnchanged)
{
    // Each form here must survive both ways: 20.0 stays a float and 1 a long, "$1x" regains its
    // sign, and the keys keep their order. The empty line before the last brace comes from the
    // inner dictionary's own line break plus that of the outer one.
    const std::string text = "{\n\t\"box\" : \t{\n\t\t\"id\" : \"obj-1\",\n\t\t\"rect\" : [ 10.5, 20.0, 1, \"$1x\" ],\n"
                             "\t\t\"list\" : [ \t\t\t{\n\t\t\t\t\"k\" : null\n\t\t\t}\n, 5 ]\n\t}\n\n}\n";
    Parsed p(text);
    ASSERT_EQ(p.rc, 0) << p.error;
    EXPECT_EQ(written(p.dict()), text);
}

TEST(JsonWriter, WritesControlBytesAsEscapesThatReadBackUnchanged)
{
    // Every control byte and DEL, between letters; the reader drops control
    // bytes where they stand raw in a text, so only escapes bring them back
    // (DEL is escaped too, though it would read back raw).
    std::string value = "a";
    // Starts at 1 because the value is passed as a C string, which a zero byte would end.
    for (int c = 1; c < 0x20; ++c)
        value += static_cast<char>(c);
    value += "\x7F" "z";
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, gensym("s"), value.c_str());
    const std::string text = written(d);
    object_free(d);
    for (char c : text)
        if (c != '\n' && c != '\t') {  // the layout's own line breaks and indents
            // The cast matters where char is signed: a byte above 0x7F would be negative there and
            // pass for a control byte.
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << int(c) << " raw in " << text;
        }
    EXPECT_NE(text.find(R"(a\u0001\u0002)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(\b\t\n\u000b\f\r)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(\u001f\u007fz)"), std::string::npos) << text;
    Parsed back(text);
    ASSERT_EQ(back.rc, 0) << back.error;
    EXPECT_EQ(string_text(value_of(back.dict(), "s")), value);
}

TEST(JsonWriter, APatcherSizedDocumentOfBoxesAndCordsReadsBackEqual)
{
    // About 5 MB of boxes and cords in the writer's own layout: read into
    // dictionaries, written again, the text must come back byte for byte.
    std::string text = "{\n\t\"patcher\" : \t{\n\t\t\"fileversion\" : 1,\n\t\t\"boxes\" : [ ";
    int boxes = 0;
    // Boxes are added up to 4 MiB, that is 4194304 bytes; the cords that follow carry the text
    // past the 5000000 asserted below.
    for (; text.size() < 4 * 1024 * 1024; ++boxes) {
        const std::string n = std::to_string(boxes);
        text += (boxes ? ", " : "") + std::string("\t\t\t{\n\t\t\t\t\"box\" : \t\t\t\t{\n") +
                "\t\t\t\t\t\"id\" : \"obj-" + n + "\",\n" +
                "\t\t\t\t\t\"maxclass\" : \"newobj\",\n" +
                "\t\t\t\t\t\"patching_rect\" : [ " + n + ".5, 20.0, 61.0, 22.0 ],\n" +
                "\t\t\t\t\t\"text\" : \"metro " + n + " @active 1\"\n" +
                "\t\t\t\t}\n\n\t\t\t}\n";
    }
    text += " ],\n\t\t\"lines\" : [ ";
    // Each cord joins box i to box i + 1, so there is one cord fewer than there are boxes.
    for (int i = 0; i + 1 < boxes; ++i)
        text += (i ? ", " : "") + std::string("\t\t\t{\n\t\t\t\t\"patchline\" : \t\t\t\t{\n") +
                "\t\t\t\t\t\"destination\" : [ \"obj-" + std::to_string(i + 1) + "\", 0 ],\n" +
                "\t\t\t\t\t\"source\" : [ \"obj-" + std::to_string(i) + "\", 0 ]\n" +
                "\t\t\t\t}\n\n\t\t\t}\n";
    text += " ]\n\t}\n\n}\n";
    ASSERT_GT(text.size(), 5u * 1000 * 1000);
    Parsed p(text);
    ASSERT_EQ(p.rc, 0) << p.error;
    // EXPECT_EQ would print both texts on a mismatch, several megabytes each; this form reports
    // only that they differ.
    EXPECT_TRUE(written(p.dict()) == text);
}

}  // namespace

}  // namespace
}  // namespace json_test
