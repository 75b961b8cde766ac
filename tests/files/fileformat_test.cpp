// fileformat_test.cpp - file kinds: codes and suffixes, registration, types
// by name, folder and content, and the object names of plug-in files.
#include "kro/fileformat.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kernel/fileformat_internal.h"
#include "obex/class_internal.h"
#include "kernel/classic_internal.h"

namespace fileformat_test {
namespace {

namespace {

// Checks how suffixes, file contents and object names are turned into types, file names and
// aliases, by adding entries to tables and asking the lookups about them. Those tables are shared
// by the whole program and nothing here takes an entry out again, so most tests register names of
// their own. Suffixes such as .pat and .qzo are expected without any test adding them. Tests that
// read contents make their files in a temporary folder and pass its path id, while the printed
// table is read back through the console queue.
constexpr t_fourcc TEXT = KRO_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc KROB = KRO_FOURCC('k', 'r', 'o', 'b');
constexpr t_fourcc JSON = KRO_FOURCC('J', 'S', 'O', 'N');

// Returns the text of the queued console lines and drops their other fields. Calling it and
// ignoring the result empties the queue before a check.
std::vector<std::string> take_lines()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

// A private folder of test files, removed afterwards.
class TempFolder {
public:
    // Makes the folder on disk first, then asks for its path id, because the lookups under test
    // take a folder as an id and not as a path.
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kro_fileformat_XXXXXX";
        path_ = mkdtemp(pattern);
        char name[KRO_FILENAME_MAX];
        EXPECT_EQ(path_frompathname(path_.c_str(), &id_, name), 0);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    int16_t id() const { return id_; }
    void write(const std::string &name, const std::string &bytes) const
    {
        // Binary mode and the string's own length keep zero bytes and line ends exactly as given,
        // which the content tests depend on.
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    }
    void folder(const std::string &name) const { mkdir((path_ + "/" + name).c_str(), 0700); }

private:
    std::string path_;  // the folder's full path
    int16_t id_ = 0;    // its path id
};

// The strip call edits its buffer in place, so the name is copied into a local one first; with its
// terminator it must fit in 256 bytes. An empty type list is passed on as a count of 0.
std::string stripped(const char *name, std::vector<t_fourcc> types, kro_int force = 0)
{
    char buf[256];
    std::strcpy(buf, name);
    fileformat_stripsuffixnosub(buf, types.data(), int16_t(types.size()), force);
    return buf;
}

// Prints the whole table to the console and keeps the lines of one suffix, in table order. The
// comparison minds case, so the suffix must be spelled as the table prints it.
std::string formats_lines_for(const char *suffix)
{
    // Throws away lines queued earlier, so that what is read below comes from this listing.
    take_lines();
    fileformat_printlist();
    std::string found;
    // rfind from position 0 tests for a prefix; including the arrow keeps ".txt" from also
    // matching a longer suffix that starts the same way.
    for (const std::string &line : take_lines())
        if (line.rfind(std::string(suffix) + " ->", 0) == 0)
            found += line + "\n";
    return found;
}

}  // namespace

//==============================================================================
// Codes and suffixes.

TEST(FileFormat, CodesAndTheirTextsPadAndTrimSpaces)
{
    t_fourcc code = 0;
    // Two characters are padded with spaces to make four; further down, "TEXTfile" is cut to its
    // first four.
    fileformat_symtofiletype(gensym("ab"), &code);
    EXPECT_EQ(code, KRO_FOURCC('a', 'b', ' ', ' '));
    fileformat_symtofiletype(gensym("TEXTfile"), &code);
    EXPECT_EQ(code, TEXT);
    t_symbol *s = nullptr;
    fileformat_filetypetosym(KRO_FOURCC('a', 'b', ' ', ' '), &s);
    EXPECT_EQ(s, gensym("ab"));
    // Room for the four characters and the terminating zero.
    char text[5];
    fileformat_typetostring(KRO_FOURCC('q', 'z', '@', 'c'), text);
    EXPECT_STREQ(text, "qz@c");
}

// One dot is not enough for the double suffix: "patch.pat" gives ".pat" and then an empty string,
// while "a.b.c.d" gives ".d" and ".c.d".
TEST(FileFormat, SuffixesRunFromTheLastAndTheNextToLastDot)
{
    struct Case {
        const char *name;
        const char *suffix;
        const char *suffix2;
    };
    const Case cases[] = {
        {"a.kroref.xml", ".xml", ".kroref.xml"},
        {"patch.pat", ".pat", ""},
        {"noext", "", ""},
        {"a.b.c.d", ".d", ".c.d"},
    };
    for (const Case &c : cases) {
        char out[FILEFORMAT_SUFFIX_MAX];
        fileformat_suffix(c.name, out);
        EXPECT_STREQ(out, c.suffix) << c.name;
        fileformat_suffix2(c.name, out);
        // The buffer still holds the single suffix here, so an expected empty string also shows
        // that the call clears it.
        EXPECT_STREQ(out, c.suffix2) << c.name;
    }
}

//==============================================================================
// Registration.

TEST(FileFormat, AnEqualSuffixIgnoringCaseIsNotAddedTwiceAndASecondTypeMakesItAmbiguous)
{
    fileformat_add(gensym(".TXT"), gensym("TEXT"), 0, nullptr, _common_symbols->s_empty);
    // One line, in lower case, shows that the entry for .txt and TEXT was already there and that
    // adding .TXT changed nothing.
    EXPECT_EQ(formats_lines_for(".txt"), ".txt -> TEXT, nosub 0, ambiguous 0\n");
    fileformat_add(gensym(".txt"), gensym("ttxt"), 0, nullptr, _common_symbols->s_empty);
    // The second type marks the older entry as ambiguous too, not just the new one.
    EXPECT_EQ(formats_lines_for(".txt"), ".txt -> TEXT, nosub 0, ambiguous 1\n.txt -> ttxt, nosub 0, ambiguous 1\n");
}

TEST(FileFormat, PlainLookupsTakeTheFirstEntryOfASuffix)
{
    // .pat also stands for TEXT, as the content test further down shows, but a lookup without a
    // file answers with its first type.
    EXPECT_EQ(fileformat_suffixtotype(gensym(".PAT")), KROB);
    EXPECT_EQ(fileformat_suffixtotype(gensym(".nothing")), 0u);
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".qzf")), gensym("Collective"));
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".pat")), nullptr);
    EXPECT_TRUE(fileformat_subok(gensym(".pat")));
    EXPECT_FALSE(fileformat_subok(gensym(".help")));
    // An unregistered suffix gets the same answer as one whose nosub flag is set.
    EXPECT_FALSE(fileformat_subok(gensym(".nothing")));
    EXPECT_TRUE(fileformat_typeisfolder(KRO_FOURCC('A', 'P', 'P', 'L')));
    EXPECT_FALSE(fileformat_typeisfolder(TEXT));
}

TEST(FileFormat, ASuffixAskedAboutBeforeItIsRegisteredIsAllowedOnceItIs)
{
    // Asked on purpose before the suffix exists: a refusal given now must not be remembered once
    // the entry is added.
    EXPECT_FALSE(fileformat_subok(gensym(".fflate")));
    fileformat_add(gensym(".fflate"), gensym("FFla"), 0, nullptr, _common_symbols->s_empty);
    EXPECT_TRUE(fileformat_subok(gensym(".fflate")));
    // A later entry of the suffix leaves the first one deciding.
    fileformat_add(gensym(".FFLATE"), gensym("FFlb"), 1, nullptr, _common_symbols->s_empty);
    // The entry just added has nosub 1 and another type, yet the first entry's 0 still counts.
    EXPECT_TRUE(fileformat_subok(gensym(".fflate")));
    EXPECT_TRUE(fileformat_subok(gensym(".FFLATE")));
}

TEST(FileFormat, TheSuffixesOfATypeComeInTableOrderWithinTheCallersCapacity)
{
    t_symbol *suffixes[FILEFORMAT_MAX_TYPESUFFIXES];
    // The count is the capacity on entry and the number found on return. Zero does not mean no
    // room: all three suffixes come back, so the array is given its full size.
    kro_int count = 0;
    EXPECT_EQ(fileformat_typetosuffix(KROB, suffixes, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(suffixes[0], gensym(".pat"));
    EXPECT_EQ(suffixes[1], gensym(".qzb"));
    EXPECT_EQ(suffixes[2], gensym(".help"));
    count = 2;
    // With room for two of the three suffixes the result is 1 instead of 0, and the count stays at
    // 2.
    EXPECT_EQ(fileformat_typetosuffix(KROB, suffixes, &count), 1);
    EXPECT_EQ(count, 2);
}

// Calls the message handler directly with its arguments as atoms: suffix, type, nosub flag,
// description. The kind would come fifth and is left out.
TEST(FileFormat, TheFileformatMessageTakesOptionalNosubDescriptionAndKind)
{
    t_atom av[5];
    atom_setsym(&av[0], gensym(".ffmsg"));
    atom_setsym(&av[1], gensym("FFms"));
    atom_setlong(&av[2], 1);
    atom_setsym(&av[3], gensym("Message Test"));
    fileformat_addmess(nullptr, nullptr, 4, av);
    EXPECT_EQ(fileformat_suffixtotype(gensym(".ffmsg")), KRO_FOURCC('F', 'F', 'm', 's'));
    EXPECT_FALSE(fileformat_subok(gensym(".ffmsg")));
    EXPECT_EQ(fileformat_suffixtodesc(gensym(".ffmsg")), gensym("Message Test"));
    atom_setsym(&av[0], gensym(".ffone"));
    // A suffix without a type is not enough to make an entry, so .ffone still has type 0 at the
    // end.
    fileformat_addmess(nullptr, nullptr, 1, av);
    atom_setlong(&av[0], 3);
    fileformat_addmess(nullptr, nullptr, 2, av);
    EXPECT_EQ(fileformat_suffixtotype(gensym(".ffone")), 0u);
}

//==============================================================================
// Names and types.

TEST(FileFormat, StrippingRemovesOnlyRegisteredSuffixesAndKeepsNosubOnesUnlessForced)
{
    // .help belongs to KROB, which is in the list, but its nosub flag keeps it on the name; the
    // force argument in the next call overrides that.
    EXPECT_EQ(stripped("foo.help", {KROB, TEXT}), "foo.help");
    EXPECT_EQ(stripped("foo.help", {KROB, TEXT}, 1), "foo");
    EXPECT_EQ(stripped("foo.kropat", {JSON}), "foo");
    EXPECT_EQ(stripped("foo.KROPAT", {JSON}), "foo");
    // The suffix is registered, but for JSON, and a suffix is removed just for the types the
    // caller lists.
    EXPECT_EQ(stripped("foo.kropat", {TEXT}), "foo.kropat");
    EXPECT_EQ(stripped("foo.qzo", {}), "foo.qzo");
    EXPECT_EQ(stripped("foo.unknown", {TEXT}), "foo.unknown");
}

TEST(FileFormat, AnXmlSuffixGivesWayToTheCompoundSuffix)
{
    const t_fourcc xmltype = KRO_FOURCC('X', 'M', 'L', 't');
    fileformat_add(gensym(".xml"), gensym("XMLt"), 0, nullptr, _common_symbols->s_empty);
    char suffix[FILEFORMAT_SUFFIX_MAX];
    // .xml alone would match, but the name has two dots, so .b.xml is looked up in its place; that
    // one is not registered and the result is empty.
    fileformat_typesuffix("a.b.xml", suffix, &xmltype, 1);
    EXPECT_STREQ(suffix, "");
    fileformat_typesuffix("a.XML", suffix, &xmltype, 1);
    // With a single dot there is no compound suffix and .xml itself counts. The result has the
    // table's spelling, not the name's.
    EXPECT_STREQ(suffix, ".xml");
    fileformat_add(gensym(".ref.xml"), gensym("XMLt"), 0, nullptr, _common_symbols->s_empty);
    fileformat_typesuffix("a.Ref.xml", suffix, &xmltype, 1);
    EXPECT_STREQ(suffix, ".ref.xml");
}

TEST(FileFormat, MatchingSplitsAtTheLastDotButNotALeadingOne)
{
    const t_fourcc types[] = {TEXT, JSON};
    char base[64];
    // Starts at a value other than 0, so that the zero expected after a failed match must have
    // been written by the call.
    t_fourcc type = 1;
    EXPECT_EQ(fileformat_match("song.kropat", types, 2, base, &type), 1);
    EXPECT_STREQ(base, "song");
    EXPECT_EQ(type, JSON);
    // A dot at the very start does not begin a suffix: the whole name becomes the base and the
    // type is 0.
    EXPECT_EQ(fileformat_match(".kropat", types, 2, base, &type), 0);
    EXPECT_STREQ(base, ".kropat");
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(fileformat_match("x.qzo", types, 2, base, &type), 0);
    // Equal once the suffix of a listed type is left out; with a count of 0 in the next call the
    // suffix stays and the names differ.
    EXPECT_EQ(fileformat_strcmp("song.kropat", "song", types, 2), 0);
    EXPECT_NE(fileformat_strcmp("song.kropat", "song", types, 0), 0);
    // A name without a suffix could be of any type, and .pat has TEXT among its types, but .qzo
    // does not.
    EXPECT_TRUE(fileformat_suffixcouldmap("plain", TEXT));
    EXPECT_TRUE(fileformat_suffixcouldmap("p.pat", TEXT));
    EXPECT_FALSE(fileformat_suffixcouldmap("p.qzo", TEXT));
}

TEST(FileFormat, TheTypeOfANameIsDecidedWithoutTheFileWhenContentTestsAreOff)
{
    TempFolder folder;
    t_fourcc type = 1;
    EXPECT_EQ(fileformat_filetype("nodot", folder.id(), &type, nullptr, 0, 0), 0);
    // The result is 1 for a name with a suffix even when that suffix is unknown, so a caller must
    // look at the type, here 0, as well. None of these files exists in the folder.
    EXPECT_EQ(fileformat_filetype("a.unregistered", folder.id(), &type, nullptr, 0, 0), 1);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(fileformat_filetype("a.pat", folder.id(), &type, nullptr, 0, 0), 1);
    EXPECT_EQ(type, KROB);
    EXPECT_EQ(fileformat_type("x.Qzo", &type), 1);
    EXPECT_EQ(type, KRO_FOURCC('i', 'L', 'a', 'X'));
    EXPECT_EQ(fileformat_type("x", &type), 0);
}

TEST(FileFormat, ContentDecidesBetweenTheTypesOfAnAmbiguousSuffix)
{
    TempFolder folder;
    folder.write("text.pat", "kro v2;\n#N vpatcher 10 10;\n");
    // The length is given because a plain literal would end at its first zero byte and leave one
    // byte of the five.
    folder.write("binary.pat", std::string("\x02\x00\x00\x00\x57", 5));
    folder.write("neither.pat", std::string("\x01\xFF", 2));
    folder.folder("dir.pat");
    struct Case {
        const char *name;
        t_fourcc type;
    };
    // When no content test fits, as for "neither.pat", the suffix's first type is used. A folder
    // is reported as a folder whatever its suffix.
    const Case cases[] = {{"text.pat", TEXT}, {"binary.pat", KROB}, {"neither.pat", KROB}, {"dir.pat", KRO_FOURCC('f', 'o', 'l', 'd')}};
    for (const Case &c : cases) {
        t_fourcc type = 0;
        EXPECT_EQ(fileformat_filetype(c.name, folder.id(), &type, nullptr, 0, 1), 1) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST(FileFormat, ContentTestsFindTypesOfFilesWithoutASuffix)
{
    TempFolder folder;
    // Sixteen bytes: four of RIFF, four of length, and eight for "WAVEfmt " with its space.
    folder.write("wave", std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16));
    folder.write("midi", "MThd\x00\x00\x00\x06");
    folder.write("empty", "");
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_filetype("wave", folder.id(), &type, nullptr, 0, 1), 1);
    EXPECT_EQ(type, KRO_FOURCC('W', 'A', 'V', 'E'));
    const t_fourcc midi = KRO_FOURCC('M', 'i', 'd', 'i');
    EXPECT_EQ(fileformat_sniff("midi", folder.id(), &type, &midi, 1), 1);
    EXPECT_EQ(type, midi);
    // The file would pass as WAVE, but just the listed types are tried.
    EXPECT_EQ(fileformat_sniff("wave", folder.id(), &type, &midi, 1), 0);
    EXPECT_EQ(fileformat_sniff("empty", folder.id(), &type, &midi, 1), 1);  // an empty file passes every test
    EXPECT_EQ(fileformat_sniff("absent", folder.id(), &type, nullptr, 0), 0);
}

// The pattern is 1, any byte, 3. "yes" holds 1, 0x99, 3 and passes, with its further bytes
// ignored; "no" fails on its third byte, which is 4.
TEST(FileFormat, DefinesnifferInstallsAPatternWithWildcards)
{
    TempFolder folder;
    folder.write("yes", std::string("\x01\x99\x03rest", 7));
    folder.write("no", std::string("\x01\x99\x04", 3));
    t_atom av[4];
    atom_setsym(&av[0], gensym("ABCD"));
    atom_setlong(&av[1], 1);
    atom_setsym(&av[2], gensym("*"));
    atom_setlong(&av[3], 3);
    fileformat_definesniffer(nullptr, nullptr, 4, av);
    const t_fourcc abcd = KRO_FOURCC('A', 'B', 'C', 'D');
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_sniff("yes", folder.id(), &type, &abcd, 1), 1);
    EXPECT_EQ(type, abcd);
    EXPECT_EQ(fileformat_sniff("no", folder.id(), &type, &abcd, 1), 0);
    // A count of 1 with null pointers is refused with -2.
    EXPECT_EQ(fileformat_installsniffer(abcd, nullptr, 1, nullptr), -2);
}

//==============================================================================
// Object-file names.

TEST(FileFormat, AFileAnswersToItsRegisteredNamesAndThenItsOwnName)
{
    // A file with no registered names still counts one, its own name without the suffix; two added
    // names make three.
    EXPECT_EQ(nametab_objectcount("lib.qzo"), 1);
    nametab_add(gensym("lib.one"), gensym("lib.qzo"), nullptr);
    nametab_add(gensym("lib.two"), gensym("lib.qzo"), gensym("lib-help"));
    EXPECT_EQ(nametab_objectcount("lib.qzo"), 3);
    struct Case {
        kro_int n;
        const char *name;
        kro_int result;
    };
    // Indexes 0 and 1 are the added names in order and 2 is the file's own. Past the end the
    // result is 0, though the symbol is still set to the own name.
    const Case cases[] = {{0, "lib.one", 1}, {1, "lib.two", 1}, {2, "lib", 1}, {3, "lib", 0}};
    for (const Case &c : cases) {
        t_symbol *s = nullptr;
        EXPECT_EQ(nametab_objectname_index("lib.qzo", c.n, &s), c.result) << c.n;
        EXPECT_EQ(s, gensym(c.name)) << c.n;
    }
    t_symbol *s = nullptr;
    // With no registered names even index 0 gives 0, unlike the own name that follows registered
    // ones.
    EXPECT_EQ(nametab_objectname_index("other.qzo", 0, &s), 0);
    EXPECT_EQ(s, gensym("other"));
}

TEST(FileFormat, RegisteredNamesLeadToTheirFileAndHelp)
{
    nametab_add(gensym("nt.alpha"), gensym("ntlib.qzo"), _common_symbols->s_empty);
    nametab_add(gensym("nt.beta"), gensym("ntlib.qzo"), gensym("nt-beta-help"));
    char out[512];
    EXPECT_EQ(nametab_filename(out, gensym("nt.beta")), 1);
    EXPECT_STREQ(out, "ntlib.qzo");
    // An empty help name falls back to the file's name.
    EXPECT_EQ(nametab_helpname(out, gensym("nt.alpha")), 1);
    EXPECT_STREQ(out, "ntlib.qzo");
    EXPECT_EQ(nametab_helpname(out, gensym("nt.beta")), 1);
    EXPECT_STREQ(out, "nt-beta-help");
    EXPECT_EQ(nametab_filename(out, gensym("nt.gamma")), 0);
    // For an unknown object the file lookup copies the name itself, while the help lookup below
    // empties the buffer; both return 0.
    EXPECT_STREQ(out, "nt.gamma");
    EXPECT_EQ(nametab_helpname(out, gensym("nt.gamma")), 0);
    EXPECT_STREQ(out, "");
    t_symbol *s = nullptr;
    EXPECT_EQ(nametab_objectname("ntlib.qzo", &s), 1);
    EXPECT_EQ(s, gensym("nt.alpha"));
    EXPECT_EQ(nametab_objectname("plain.qzo", &s), 0);
    EXPECT_EQ(s, gensym("plain"));
}

TEST(FileFormat, InstallingAClassOfAFileAliasesItsOtherRegisteredNames)
{
    // Both names must be registered before the class is installed, since the alias is made during
    // installation.
    nametab_add(gensym("aliaslib"), gensym("aliaslib.qzo"), nullptr);
    nametab_add(gensym("aliaslib.extra"), gensym("aliaslib.qzo"), nullptr);
    c_setup(nullptr, gensym("aliaslib"), 0, gensym("aliaslib"));
    c_new(gensym("aliaslib"), nullptr, sizeof(t_object), 0, 0);
    t_messlist *list = nullptr;
    c_install(&list);
    t_class *c = class_getifloaded(nullptr, gensym("aliaslib"));
    ASSERT_NE(c, nullptr);
    t_class *alias = class_getifloaded(nullptr, gensym("aliaslib.extra"));
    ASSERT_NE(alias, nullptr);
    // Compares pointers: the alias shares the class's message list and has no copy of it.
    EXPECT_EQ(alias->c_messlist, c->c_messlist);
}

}  // namespace
}  // namespace fileformat_test
