// binfile_test.cpp - the legacy binary patcher form: the bytes the writer
// makes, what the reader gives back, bad streams, and writing files safely.
#include "kro/binfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/kernel_env.h"
#include "support/atoms.h"
#include "kernel/binfile_internal.h"
#include "kernel/toolfile_internal.h"

namespace binfile_test {
namespace {

using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

using Bytes = std::vector<unsigned char>;

// The four bytes at the head of a new-form stream. write_stream's results begin with them,
// read_stream must be given them, and bf_newformat tells the two file forms apart by them.
const Bytes kHeader = {0x02, 0x00, 0x00, 0x00};

Bytes with_header(const Bytes &body)
{
    Bytes all = kHeader;
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

// Builds an atom of a type that lng, flt and sym do not make. The number matters for A_DOLLAR,
// where it is the argument number; same_atom ignores it for A_SEMI and A_COMMA.
t_atom typed(int16_t type, kro_int n = 0)
{
    t_atom a;
    a.a_type = type;
    a.a_w.w_long = n;
    return a;
}

// The bytes the writer makes of the atoms, through a handle.
Bytes write_stream(const std::vector<t_atom> &atoms)
{
    // The handle starts empty, so its size after closing is exactly what the writer made.
    t_handle h = sysmem_newhandle(0);
    // bf_putatom takes no writer argument: the open writer is shared state. Each call here must
    // therefore close what it opened, or the next bf_writetohandle is refused.
    EXPECT_EQ(bf_writetohandle(h), 0);
    for (const t_atom &a : atoms)
        bf_putatom(&a);
    EXPECT_EQ(bf_closewrite(), 0);
    Bytes out(*h, *h + sysmem_handlesize(h));
    sysmem_freehandle(h);
    return out;
}

// The atoms the reader gives for the bytes (header included).
std::vector<t_atom> read_stream(const Bytes &bytes)
{
    t_handle h = sysmem_newhandle(kro_int(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), *h);
    std::vector<t_atom> atoms;
    EXPECT_EQ(bf_openfromtoolfile(toolfile_fromhandle(h, -1), 1), 0);
    t_atom a;
    // The loop stops at the first non-zero result, which comes at the end of the data and at a bad
    // byte alike. Tests that must tell the two apart look at the console lines as well.
    while (bf_getatom(&a) == 0)
        atoms.push_back(a);
    bf_closeread();
    sysmem_freehandle(h);
    return atoms;
}

// Returns the texts of the waiting console lines and removes them from the queue. Tests also call
// it just to empty the queue, so that lines of earlier steps do not count in the next comparison.
std::vector<std::string> take_lines()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

// Compares just the part of the value that the type uses. A semicolon or comma has no value, so
// whatever its a_w holds is ignored; A_DOLLAR and A_LONG compare as numbers.
bool same_atom(const t_atom &a, const t_atom &b)
{
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case A_FLOAT:
        // Exact comparison is right here: the float is stored as its four bytes, and 1.5 comes
        // back bit for bit.
        return a.a_w.w_float == b.a_w.w_float;
    case A_SYM:
    case A_DOLLSYM:
        return a.a_w.w_sym == b.a_w.w_sym;
    case A_SEMI:
    case A_COMMA:
        return true;
    default:
        return a.a_w.w_long == b.a_w.w_long;
    }
}

// A private folder for file tests, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kro_binfile_XXXXXX";
        path_ = mkdtemp(pattern);
        char name[KRO_FILENAME_MAX];
        EXPECT_EQ(path_frompathname(path_.c_str(), &id_, name), 0);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    int16_t id() const { return id_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const Bytes &bytes) const
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the caller opens it again.
        std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    }
    Bytes read(const std::string &name) const
    {
        // A file that cannot be opened gives an empty result, the same as an empty file.
        std::ifstream in(file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The order of a directory listing is unspecified, so callers use the number of names and not
    // their positions.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto &e : std::filesystem::directory_iterator(path_))
            all.push_back(e.path().filename().string());
        return all;
    }

private:
    std::string path_;  // the folder's full path
    int16_t id_ = 0;    // its path id
};

// A receiver that records the ints it gets.
struct t_intrec {
    // Must stay the first member: the pointer from object_alloc is used as a t_intrec, and the
    // symbol is bound to this part of it.
    t_object ob;
    kro_int got;
    kro_int calls;
};

void intrec_int(t_intrec *x, kro_int n)
{
    x->got = n;
    x->calls++;
}

// Makes a receiver and binds it to the symbol, so that a message in a loaded stream that starts
// with this name reaches intrec_int. The caller must clear the symbol's s_thing before freeing the
// object, or the symbol would point to freed memory.
t_intrec *new_receiver(const char *bindname)
{
    static t_class *c = nullptr;
    // The class is made and registered on the first call and shared by later receivers.
    if (!c) {
        c = class_new("binfile_test_receiver", nullptr, nullptr, sizeof(t_intrec), nullptr, 0);
        class_addmethod(c, kro_native::as_method(&intrec_int), "int", A_LONG, 0);
        class_register(gensym("nobox"), c);
    }
    auto *x = static_cast<t_intrec *>(object_alloc(c));
    gensym(bindname)->s_thing = &x->ob;
    return x;
}

}  // namespace

//==============================================================================
// Writing.

TEST(BinFile, WritingFoo300OneAndAHalfFooSemicolonGivesTheDocumentedBytes)
{
    // In each lead byte the high half is the kind and the low half a small value or a size. 0x70
    // defines symbol 0 and its name follows, ended by a zero. 300 is 0x012C, so 0x12 and two
    // bytes, low byte first. 0x24 leads the four bytes of 1.5. The second "foo" is 0x70 alone, as
    // its name is already known.
    Bytes out = write_stream({sym("foo"), lng(300), flt(1.5), sym("foo"), typed(A_SEMI)});
    EXPECT_EQ(out, with_header({0x70, 'f', 'o', 'o', 0x00, 0x12, 0x2C, 0x01, 0x24, 0x00, 0x00, 0xC0, 0x3F,
                                0x70, 0xA0}));
}

TEST(BinFile, ValuesAreWrittenInTheSmallestSizeThatHoldsThem)
{
    struct Case {
        t_atom atom;
        Bytes bytes;
    };
    // 7 fits in the lead byte itself. The one-byte form is unsigned, so 200 takes one byte but -1
    // needs two. The two-byte form is signed and reaches from -32768 to 32767; beyond that four
    // bytes are used: 70000 is 0x00011170, written 70 11 01 00.
    const Case cases[] = {
        {lng(7), {0x57}},
        {lng(200), {0x11, 0xC8}},
        {lng(-1), {0x12, 0xFF, 0xFF}},
        {lng(-32768), {0x12, 0x00, 0x80}},
        {lng(32767), {0x12, 0xFF, 0x7F}},
        {lng(70000), {0x14, 0x70, 0x11, 0x01, 0x00}},
        {lng(-40000), {0x14, 0xC0, 0x63, 0xFF, 0xFF}},
        {typed(A_DOLLAR, 3), {0xC3}},
        {typed(A_SEMI), {0xA0}},
        {typed(A_COMMA), {0xB0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(write_stream({c.atom}), with_header(c.bytes)) << "long " << c.atom.a_w.w_long;
}

TEST(BinFile, TheSeventeenthNewSymbolIsWrittenWithASizedIndex)
{
    // The lead byte's low half holds indexes 0 to 15, which s0 to s15 use up. s16 gets index 16,
    // so it is written as 0x31 (an index of one byte follows), 0x10, then the name.
    std::vector<t_atom> atoms;
    for (int i = 0; i < 17; i++)
        atoms.push_back(sym(("s" + std::to_string(i)).c_str()));
    Bytes out = write_stream(atoms);
    const Bytes tail = {0x31, 0x10, 's', '1', '6', 0x00};
    // Without this check a short result would make the subtraction below point before the start of
    // the data.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.end() - long(tail.size())));
}

TEST(BinFile, AtomsWithoutAnEncodingAreRefusedWithABugLine)
{
    take_lines();
    // A dollar number of 16 does not fit in the half byte left for it. A refused atom must add no
    // bytes at all, so the long 1 after the three refusals directly follows the header.
    Bytes out = write_stream({typed(A_OBJ), typed(A_DOLLAR, 16), typed(A_NOTHING), lng(1)});
    EXPECT_EQ(out, with_header({0x51}));
    EXPECT_EQ(take_lines(), std::vector<std::string>(3, "bf_putatom"));
}

TEST(BinFile, PuttingAnAtomWithoutAWriterSaysNoTextYet)
{
    take_lines();
    t_atom a = lng(1);
    // No writer is open at this point, because the tests that open one also close it.
    EXPECT_EQ(bf_putatom(&a), -1);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"no text yet"});
}

//==============================================================================
// Reading.

TEST(BinFile, ReadingTheWrittenBytesGivesTheSameAtoms)
{
    const std::vector<t_atom> atoms = {sym("foo"), lng(300), flt(1.5), sym("foo"), typed(A_SEMI),
                                       lng(-70000), typed(A_DOLLAR, 2), typed(A_DOLLSYM), typed(A_COMMA)};
    std::vector<t_atom> in = atoms;
    // typed() sets a number, but A_DOLLSYM needs a symbol, so the seventh index is given one in a
    // copy of the const list.
    in[7].a_w.w_sym = gensym("1-name");
    std::vector<t_atom> back = read_stream(write_stream(in));
    // Stops the test on a short result, since the loop indexes back by the size of in.
    ASSERT_EQ(back.size(), in.size());
    for (size_t i = 0; i < in.size(); i++)
        EXPECT_TRUE(same_atom(back[i], in[i])) << "atom " << i;
}

TEST(BinFile, ASymbolIndexAboveTheNamesReadSoFarReadsAsTheFirstName)
{
    // "a" takes index 0 and "b" index 1. 0x75 asks for index 5, which is neither a known name nor
    // the next new one, so it falls back to index 0.
    std::vector<t_atom> atoms = read_stream(with_header({0x70, 'a', 0, 0x71, 'b', 0, 0x75}));
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(atoms[2].a_w.w_sym, gensym("a"));
}

TEST(BinFile, BadStreamsEndTheAtomsWithALineAndKeepWhatCameBefore)
{
    struct Case {
        const char *what;
        Bytes body;
        size_t atoms;       // atoms read before the end
        std::string line;   // the line posted
    };
    // The number in the line is the lead byte of the failing item in decimal, not the place where
    // the data ended: 0x14 is 20, 0x24 is 36, 0x32 is 50. In the first case 0x58 would be a good
    // long 8, but reading has already stopped at 0x40.
    const Case cases[] = {
        {"an unknown kind", {0x57, 0x40, 0x58}, 1, "bad file byte 64"},
        {"a long cut short", {0x57, 0x14, 0x70, 0x11}, 1, "bad file byte 20"},
        {"a float cut short", {0x24, 0x00}, 0, "bad file byte 36"},
        {"a sized index cut short", {0x70, 'a', 0, 0x32, 0x01}, 1, "bad file byte 50"},
    };
    for (const Case &c : cases) {
        take_lines();
        EXPECT_EQ(read_stream(with_header(c.body)).size(), c.atoms) << c.what;
        EXPECT_EQ(take_lines(), std::vector<std::string>{c.line}) << c.what;
    }
}

TEST(BinFile, ReferencesToNamesNeverDefinedGiveTheEmptySymbolAndALine)
{
    take_lines();
    // With no name read yet there is no first name to fall back on. 0x73 asks for index 3 and 0x31
    // 0x05 for index 5; each gives a line with its lead byte, 115 and 49. Unlike a bad kind, this
    // does not end the stream: the long 7 is still read.
    std::vector<t_atom> atoms = read_stream(with_header({0x73, 0x31, 0x05, 0x57}));
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(atoms[0].a_w.w_sym, gensym(""));
    EXPECT_EQ(atoms[1].a_w.w_sym, gensym(""));
    EXPECT_EQ(atoms[2].a_w.w_long, 7);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"bad file byte 115", "bad file byte 49"}));
}

TEST(BinFile, AnOverlongNameKeepsItsFirstBytesAndItsIndex)
{
    // The name is ten bytes too long. The reader must drop the y's yet go on to the zero byte; a
    // 'y' is 0x79 and would otherwise be taken for a symbol of index 9. The definition of "b" as
    // index 1 shows that the cut name used up one index.
    Bytes body = {0x70};
    body.insert(body.end(), BINFILE_SYMBOL_MAX, 'x');
    body.insert(body.end(), 10, 'y');
    body.insert(body.end(), {0x00, 0x71, 'b', 0x00, 0x70});
    take_lines();
    std::vector<t_atom> atoms = read_stream(with_header(body));
    ASSERT_EQ(atoms.size(), 3u);
    const t_symbol *cut = gensym(std::string(BINFILE_SYMBOL_MAX, 'x').c_str());
    EXPECT_EQ(atoms[0].a_w.w_sym, cut);
    EXPECT_EQ(atoms[1].a_w.w_sym, gensym("b"));
    EXPECT_EQ(atoms[2].a_w.w_sym, cut);  // index 0 again: the cut name
    // Cutting a name is silent, unlike the other irregular input tested here.
    EXPECT_EQ(take_lines(), std::vector<std::string>{});
}

TEST(BinFile, AFloatOfAnotherSizeIsReportedAndStillRead)
{
    take_lines();
    // The low half of 0x22 says two bytes, but four follow. The reader takes four whatever the
    // size says, so the value is 1.5.
    std::vector<t_atom> atoms = read_stream(with_header({0x22, 0x00, 0x00, 0xC0, 0x3F}));
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_EQ(atoms[0].a_w.w_float, 1.5f);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"unknown floating-point size"});
}

TEST(BinFile, ReadingWithoutABinaryReaderSaysNoTextYet)
{
    take_lines();
    // Left unset on purpose of the check below: the reader must write A_NOTHING even when it
    // fails.
    t_atom a;
    EXPECT_EQ(bf_getatom(&a), -1);
    EXPECT_EQ(a.a_type, A_NOTHING);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"no text yet"});
}

TEST(BinFile, RandomStreamsNeverReadOutsideTheirData)
{
    // The fixed seed gives the same 300 streams on each run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; round++) {
        Bytes body(rng() % 200);
        for (unsigned char &b : body)
            b = static_cast<unsigned char>(rng() % 4 == 0 ? 0x70 + rng() % 16 : rng());
        // The atoms are not compared with anything. A read outside the data would show as a crash
        // or in a memory checker.
        read_stream(with_header(body));
    }
    // Removes the lines the random streams posted, so they do not reach a later test.
    take_lines();
}

//==============================================================================
// Files.

TEST(BinFile, TheHeaderTellsTheNewFormFromTheOldOne)
{
    TempFolder folder;
    folder.write("new.pat", {0x02, 0x00, 0x00, 0x00});
    folder.write("old.pat", {0x00, 0x00, 0x00, 0x01});
    folder.write("short.pat", {0x02, 0x00});
    // Starts as neither answer, so the checks prove that both 1 and 0 were written.
    kro_int isnew = -1;
    EXPECT_EQ(bf_newformat("new.pat", folder.id(), &isnew), 0);
    EXPECT_EQ(isnew, 1);
    EXPECT_EQ(bf_newformat("old.pat", folder.id(), &isnew), 0);
    EXPECT_EQ(isnew, 0);
    take_lines();
    // The file has two bytes where the header needs four, so the form cannot be told and the
    // result is null.
    EXPECT_EQ(bf_chktype("short.pat", folder.id(), &isnew), nullptr);
    EXPECT_EQ(bf_newformat("missing.pat", folder.id(), &isnew), 1);
    std::vector<std::string> lines = take_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "short.pat: error -39 reading file");
    // Compares the start of the line, leaving the error number open.
    EXPECT_EQ(lines[1].rfind("missing.pat: error ", 0), 0u);
}

TEST(BinFile, TheFixturesReadAsFarAsTheyAreGood)
{
    struct Case {
        const char *name;
        size_t atoms;
        size_t lines;
    };
    // The counts are the atoms read and the lines posted. A damaged file still gives the atoms
    // before the damage, plus one line.
    const Case cases[] = {{"binpatcher_good.pat", 5, 0}, {"binpatcher_truncated.pat", 2, 1},
                          {"binpatcher_badbyte.pat", 1, 1}};
    for (const Case &c : cases) {
        char name[KRO_FILENAME_MAX];
        int16_t path = 0;
        // Splits the full path into the folder's id and the file name, the two parts bf_opentoread
        // takes.
        ASSERT_EQ(path_frompathname(kro_fixture_path(c.name).c_str(), &path, name), 0);
        take_lines();
        ASSERT_EQ(bf_opentoread(name, path, 1), 0) << c.name;
        size_t n = 0;
        t_atom a;
        while (bf_getatom(&a) == 0)
            n++;
        bf_closeread();
        EXPECT_EQ(n, c.atoms) << c.name;
        EXPECT_EQ(take_lines().size(), c.lines) << c.name;
    }
}

TEST(BinFile, WritingAFileReplacesItWholeAndLeavesNoOtherFile)
{
    TempFolder folder;
    folder.write("x.pat", Bytes(100, 'o'));
    folder.write("x.pat61", {'k', 'e', 'e', 'p'});  // a user's file of an old temporary name
    // Opening must not touch x.pat, so that a write that is never finished cannot destroy the old
    // file.
    ASSERT_EQ(bf_opentowrite("x.pat", folder.id(), 1), 0);
    t_atom a = lng(7);
    bf_putatom(&a);
    EXPECT_EQ(folder.read("x.pat"), Bytes(100, 'o'));  // untouched until the writer closes
    EXPECT_EQ(bf_closewrite(), 0);
    EXPECT_EQ(folder.read("x.pat"), with_header({0x57}));
    EXPECT_EQ(folder.read("x.pat61"), (Bytes{'k', 'e', 'e', 'p'}));
    // Just x.pat and x.pat61: a temporary file left behind would make three.
    EXPECT_EQ(folder.names().size(), 2u);
}

TEST(BinFile, AWriterThatCannotStartPostsALineAndCreatesNothing)
{
    TempFolder folder;
    struct Case {
        const char *name;
        kro_int binary;
        const char *line;
    };
    // One character more than a name may have.
    const std::string longname(BINFILE_NAME_MAX + 1, 'n');
    // The three ways to fail are a folder that does not exist, a name that is too long, and a
    // request for the text form. A null line means that the wording is not compared, just that one
    // line came.
    const Case cases[] = {
        {"nofolder/x.pat", 1, "nofolder/x.pat: error 2 creating file"},
        {longname.c_str(), 1, nullptr},
        {"text.pat", 0, "bf_opentowrite"},
    };
    for (const Case &c : cases) {
        take_lines();
        EXPECT_EQ(bf_opentowrite(c.name, folder.id(), c.binary), 1);
        std::vector<std::string> lines = take_lines();
        ASSERT_EQ(lines.size(), 1u);
        if (c.line) {
            EXPECT_EQ(lines[0], c.line);
        }
    }
    // Covers temporary files too, not just the requested names.
    EXPECT_TRUE(folder.names().empty());
}

TEST(BinFile, ASecondWriterIsRefusedWhileOneIsOpen)
{
    t_handle h = sysmem_newhandle(0);
    ASSERT_EQ(bf_writetohandle(h), 0);
    take_lines();
    // The refusal must leave the first writer open: the bf_closewrite below still succeeds.
    EXPECT_EQ(bf_writetohandle(h), 1);
    EXPECT_EQ(take_lines().size(), 1u);
    EXPECT_EQ(bf_closewrite(), 0);
    sysmem_freehandle(h);
}

//==============================================================================
// Loading.

TEST(BinFile, AFastLoadEvaluatesTheFileAndConvertsNamesFromMacRoman)
{
    TempFolder folder;
    // Binds the receiver to the name in UTF-8, where the last letter is two bytes. The file holds
    // it as the single byte 0x8E, so the message arrives only if the loader converts the name
    // before looking it up.
    t_intrec *r = new_receiver("binfile_rcv\xC3\xA9");
    // "binfile_rcv" and the Mac Roman byte of U+00E9, then the long 5 and ";".
    Bytes body = {0x70};
    for (char ch : std::string("binfile_rcv\x8E"))
        body.push_back(static_cast<unsigned char>(ch));
    body.insert(body.end(), {0x00, 0x55, 0xA0});
    folder.write("load.pat", with_header(body));
    bf_fastload("load.pat", folder.id(), 1, 0, nullptr);
    EXPECT_EQ(r->calls, 1);
    EXPECT_EQ(r->got, 5);
    // Unbinds the name before the object goes, as new_receiver requires.
    gensym("binfile_rcv\xC3\xA9")->s_thing = nullptr;
    object_free(r);
}

TEST(BinFile, AFastLoadOfAMissingFilePostsItsLine)
{
    take_lines();
    // A failed load gives null and exactly one line; the error number at its end is left open.
    EXPECT_EQ(bf_fastload("binfile_no_such_file.pat", 0, 1, 0, nullptr), nullptr);
    std::vector<std::string> lines = take_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("binfile_no_such_file.pat: can't open, error ", 0), 0u);
}

TEST(BinFile, ALoadFromMemoryEvaluatesTheStream)
{
    t_intrec *r = new_receiver("binfile_mem");
    // The stream is the message "binfile_mem 9;": the first symbol names the receiver and the
    // semicolon ends the message.
    Bytes stream = write_stream({sym("binfile_mem"), lng(9), typed(A_SEMI)});
    t_handle h = sysmem_newhandle(kro_int(stream.size()));
    std::copy(stream.begin(), stream.end(), *h);
    bf_singlefast(h, 0, 0, nullptr);
    EXPECT_EQ(r->got, 9);
    // The handle still belongs to the test after the load.
    sysmem_freehandle(h);
    gensym("binfile_mem")->s_thing = nullptr;
    object_free(r);
}

TEST(BinFile, LongsOfAStreamGoToAHandleAndOtherItemsAreReported)
{
    std::vector<t_atom> atoms;
    for (kro_int i = 0; i < 300; i++)
        atoms.push_back(lng(i * 1000));
    // Put after the first long, so the test sees that reading goes on past an item that is not a
    // long.
    atoms.insert(atoms.begin() + 1, sym("odd"));
    Bytes stream = write_stream(atoms);
    t_handle h = sysmem_newhandle(kro_int(stream.size()));
    std::copy(stream.begin(), stream.end(), *h);
    ASSERT_EQ(bf_openfromtoolfile(toolfile_fromhandle(h, -1), 1), 0);
    take_lines();
    t_handle longs = nullptr;
    kro_int count = 0;
    // Reads the rest of the open stream into a new handle of four-byte longs. The last argument is
    // the name that starts the error line; no file of that name is opened.
    EXPECT_EQ(bf_makehandle(&longs, &count, "seq.txt"), 0);
    bf_closeread();
    EXPECT_EQ(take_lines(), std::vector<std::string>{"seq.txt: bad item in file odd"});
    // 301 atoms were written; the symbol is reported and not counted.
    ASSERT_EQ(count, 300);
    // The handle must be cut to exactly the longs it holds, with no spare room at the end.
    EXPECT_EQ(sysmem_handlesize(longs), 300 * 4);
    kro_int last = 0;
    // Longs that took zero, two or four extra bytes in the stream all take four here, so number
    // 299 lies at byte 1196. It is 299 * 1000.
    std::memcpy(&last, *longs + 299 * 4, 4);
    EXPECT_EQ(last, 299000);
    sysmem_freehandle(longs);
    sysmem_freehandle(h);
}

}  // namespace
}  // namespace binfile_test
