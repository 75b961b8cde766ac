// textprefs_test.cpp - the preferences folder, text preference files, the
// recent-files list and tool files.
#include "kro/textprefs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/textprefs_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/toolfile.h"
#include "platform/prefsfolder.h"
#include "kernel/toolfile_internal.h"
#include "kernel/sysfile_internal.h"

namespace textprefs_test {
namespace {

namespace {

using Bytes = std::vector<unsigned char>;

// Drains the console queue, so a second call gives only what was posted since the first. Tests
// that compare exact lines call it once beforehand to drop leftovers from earlier steps.
std::vector<std::string> take_lines()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

// Reads in binary mode so that sizes and line ends compare byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next step reads it. An existing file is cut to nothing first.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool is_folder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A private folder that stands for the user's preferences folder while the
// test runs.
class PrefsFolder {
public:
    PrefsFolder()
    {
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal. path_ takes its own copy.
        char pattern[] = "/tmp/kro_prefs_XXXXXX";
        path_ = mkdtemp(pattern);
        textpreferences_setfolder(path_.c_str());
        char name[KRO_FILENAME_MAX];
        // The tests reach the folder through its path id as well as by name. The name part that
        // comes back is not used.
        EXPECT_EQ(path_frompathname(path_.c_str(), &id_, name), 0);
    }
    ~PrefsFolder()
    {
        // The override is lifted before the folder is deleted, so the preferences code does not
        // point at a folder that is gone.
        textpreferences_setfolder(nullptr);
        std::filesystem::remove_all(path_);
    }
    const std::string &path() const { return path_; }
    int16_t id() const { return id_; }
    std::string app() const { return path_ + "/" TEXTPREFS_APPFOLDER; }

private:
    std::string path_;  // the folder's full path
    int16_t id_ = 0;    // its path id
};

// The text the buffer spells (the buffer is freed).
std::string text_of(t_binbuf *b)
{
    // The caller owns the handle that comes back and frees it here. The string is built from the
    // reported size, so it does not depend on a terminating zero.
    t_handle h = nullptr;
    kro_int size = 0;
    EXPECT_EQ(textpreferences_closetohandle(b, &h, &size), 0);
    std::string text(*h, size_t(size));
    sysmem_freehandle(h);
    return text;
}

// A receiver that records the ints it gets.
struct t_intrec {
    // The object header must stay the first field, because new_receiver casts the block from
    // object_alloc straight to this type.
    t_object ob;
    kro_int got;
};

void intrec_int(t_intrec *x, kro_int n)
{
    x->got = n;
}

// Makes the class on the first call, keeps it in a static for later ones, and binds the new object
// to the symbol, so a preference line that starts with that name is sent to it. The caller must
// set s_thing back to null when freeing the object, or the symbol would keep pointing at freed
// memory.
t_intrec *new_receiver(const char *bindname)
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("textprefs_test_receiver", nullptr, nullptr, sizeof(t_intrec), nullptr, 0);
        class_addmethod(c, kro_native::as_method(&intrec_int), "int", A_LONG, 0);
        class_register(gensym("nobox"), c);
    }
    auto *x = static_cast<t_intrec *>(object_alloc(c));
    gensym(bindname)->s_thing = &x->ob;
    return x;
}

// Splits the full path into the path id and file name that toolfile_new wants. The type 0 opens
// the file for reading; a real type code, as in the writer test below, opens it for writing. The
// caller frees the result.
t_toolfile *reader_over(const std::string &path)
{
    char name[KRO_FILENAME_MAX];
    int16_t id = 0;
    EXPECT_EQ(path_frompathname(path.c_str(), &id, name), 0);
    return toolfile_new(name, id, 0);
}

}  // namespace

//==============================================================================
// The preferences folder.

TEST(TextPrefs, ThePreferencesFolderIsMadeOnlyWhenAskedFor)
{
    PrefsFolder prefs;
    int16_t path = 0;
    // With the create flag 0 a missing folder is a failure and nothing is made; the same call with
    // 1 makes it.
    EXPECT_NE(preferences_path("", 0, &path), 0);
    EXPECT_FALSE(is_folder(prefs.app()));
    EXPECT_EQ(preferences_path("", 1, &path), 0);
    EXPECT_TRUE(is_folder(prefs.app()));
    // A name that is not empty gives a folder of its own, "Plugin Folder", beside the program's
    // folder. path now holds its id, and the subfolder calls below build on it.
    EXPECT_EQ(preferences_path("Plugin", 1, &path), 0);
    EXPECT_TRUE(is_folder(prefs.path() + "/Plugin Folder"));
    int16_t sub = 0;
    EXPECT_EQ(preferences_subpath("cache", path, 0, &sub), -1);
    EXPECT_EQ(preferences_subpath("cache", path, 1, &sub), 0);
    EXPECT_TRUE(is_folder(prefs.path() + "/Plugin Folder/cache"));
    EXPECT_NE(preferences_oldpath("", &sub), 0);
}

//==============================================================================
// Writing preference files.

#ifndef _WIN32
// The user's folder follows XDG_CONFIG_HOME when it names an absolute folder;
// an empty or relative value is not valid and gives ~/.config.
TEST(TextPrefs, TheUsersFolderIsXdgConfigHomeWhenItIsAnAbsoluteName)
{
    const char *home = std::getenv("HOME");
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // The values are copied because a later setenv or unsetenv may invalidate the pointers from
    // getenv. After this the pointers serve only to tell an unset variable from one that was set.
    const std::string savedhome = home ? home : "", savedxdg = xdg ? xdg : "";
    setenv("HOME", "/tmp/kro-home", 1);
    // The second case shows that a slash at the end is dropped: "/tmp/kro-config/" gives
    // "/tmp/kro-config".
    struct Case {
        const char *xdg;  // null: unset
        const char *folder;
    } cases[] = {
        {"/tmp/kro-config", "/tmp/kro-config"},
        {"/tmp/kro-config/", "/tmp/kro-config"},
        {nullptr, "/tmp/kro-home/.config"},
        {"", "/tmp/kro-home/.config"},
        {"relative/config", "/tmp/kro-home/.config"},
    };
    for (const Case &c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(prefsfolder_appdata(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
    if (home)
        setenv("HOME", savedhome.c_str(), 1);
    // A variable that was unset is unset again rather than left with the last case's value, so
    // later tests see the environment they started with.
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedxdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
#endif

TEST(TextPrefs, EachAddGivesOneLineOfMessageText)
{
    // The four calls differ in what they put before the values: add writes "kro", addraw nothing,
    // addoption "kro setoption", and addrect "kro" and the name given, followed by its four
    // numbers in the order passed.
    t_binbuf *b = textpreferences_open();
    textpreferences_add(b, "ll", 1, 2);
    textpreferences_addraw(b, "sl", gensym("foo"), 3);
    textpreferences_addoption(b, "sxf", gensym("zoom"), 1.5);
    textpreferences_addrect(b, "windowrect", 10, 20, -30, 40);
    EXPECT_EQ(text_of(b), "kro 1 2;\nfoo 3;\nkro setoption zoom 1.5;\nkro windowrect 10 20 -30 40;\n");
}

TEST(TextPrefs, ClosingOverALongerOldFileLeavesExactlyTheNewText)
{
    PrefsFolder prefs;
    // The old file has 500 bytes and the new text 7, so a write that did not shorten the file
    // would leave 493 '#' characters behind.
    write_file(prefs.path() + "/p.txt", std::string(500, '#'));
    t_binbuf *b = textpreferences_open();
    textpreferences_add(b, "l", 7);
    EXPECT_EQ(textpreferences_close(b, "p.txt", prefs.id()), 0);
    EXPECT_EQ(file_text(prefs.path() + "/p.txt"), "kro 7;\n");
}

TEST(TextPrefs, AFileThatCannotBeCreatedGivesItsStatusAndSaysSo)
{
    PrefsFolder prefs;
    take_lines();
    t_binbuf *b = textpreferences_open();
    textpreferences_add(b, "l", 7);
    // The status number is not fixed by the test. The expected line is built from whatever came
    // back, which ties the message to the returned status.
    const int16_t err = textpreferences_close(b, "no/such/folder.txt", prefs.id());
    EXPECT_NE(err, 0);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"error " + std::to_string(err) + " writing no/such/folder.txt (" +
                                                     sysfile_errortext(err) + ")"});
}

//==============================================================================
// Reading preference files.

TEST(TextPrefs, ReadingEvaluatesEveryLineOfTheFile)
{
    PrefsFolder prefs;
    int16_t app = 0;
    // The program's folder has to exist before a file can be written into it, hence the create
    // flag 1.
    ASSERT_EQ(preferences_path("", 1, &app), 0);
    t_intrec *r = new_receiver("textprefs_rcv");
    t_binbuf *b = textpreferences_open();
    // addraw leaves out the leading "kro", so the line is "textprefs_rcv 12;" and goes to the
    // bound receiver when the file is evaluated.
    textpreferences_addraw(b, "sl", gensym("textprefs_rcv"), 12);
    ASSERT_EQ(textpreferences_close(b, "mine.txt", app), 0);
    EXPECT_EQ(textpreferences_read("mine.txt", 0, 0), 0);
    EXPECT_EQ(r->got, 12);
    gensym("textprefs_rcv")->s_thing = nullptr;
    object_free(r);
}

TEST(TextPrefs, AReaderOfItsOwnFileRunsOnlyTheMessagesItTakes)
{
    PrefsFolder prefs;
    int16_t app = 0;
    ASSERT_EQ(preferences_path("", 1, &app), 0);
    t_intrec *mine = new_receiver("textprefs_mine");
    t_intrec *other = new_receiver("textprefs_other");
    // Only the plain lines with 1 and 5 may run. The third line starts with the right name but
    // holds a comma, and the fourth holds a $ argument, so both are refused whatever the filter
    // says. The final 5 shows that reading goes on after refused lines.
    write_file(prefs.app() + "/own.txt", "textprefs_mine 1;\ntextprefs_other 2;\ntextprefs_mine 3, 4;\n"
                                         "textprefs_mine $1;\ntextprefs_mine 5;\n");
    // The count is checked before the first atom is looked at, and its type before the symbol is
    // taken from the union.
    auto only_mine = [](kro_int ac, const t_atom *av) {
        return ac > 0 && av[0].a_type == A_SYM && av[0].a_w.w_sym == gensym("textprefs_mine");
    };
    take_lines();
    EXPECT_EQ(textpreferences_readsome("own.txt", only_mine), 0);
    EXPECT_EQ(mine->got, 5);
    EXPECT_EQ(other->got, 0);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{
                                "own.txt: textprefs_other 2: not a setting of this file, not run",
                                "own.txt: textprefs_mine 3: not a setting of this file, not run",
                                "own.txt: textprefs_mine $1: not a setting of this file, not run",
                            }));
    for (const char *name : {"textprefs_mine", "textprefs_other"})
        gensym(name)->s_thing = nullptr;
    object_free(mine);
    object_free(other);
}

TEST(TextPrefs, ReadingReportsAMissingFileOnlyWhenFlagsAskForIt)
{
    PrefsFolder prefs;
    take_lines();
    // A nonzero second argument turns the missing file into a quiet 0. With 0 there the result is
    // -1, and a line is posted only when the third argument is nonzero too.
    EXPECT_EQ(textpreferences_read("absent.txt", 5, 0), 0);
    EXPECT_EQ(textpreferences_read("absent.txt", 0, 0), -1);
    EXPECT_TRUE(take_lines().empty());
    EXPECT_EQ(textpreferences_read("absent.txt", 0, 1), -1);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"textprefernces_default: not longer supported"});
}

TEST(TextPrefs, AFileThatCannotBeReadIsKeptAndNotEvaluated)
{
    PrefsFolder prefs;
    int16_t app = 0;
    ASSERT_EQ(preferences_path("", 1, &app), 0);
    ASSERT_EQ(mkfifo((prefs.app() + "/midi@fifo.txt").c_str(), 0600), 0);  // reading it would block
    // 5 << 20 is 5242880 bytes, above the 4 MB limit that the message names.
    write_file(prefs.app() + "/midi@big.txt", std::string(5 << 20, ' '));
    take_lines();
    EXPECT_EQ(textpreferences_read("midi@fifo.txt", 0, 0), -1);
    EXPECT_EQ(textpreferences_read("midi@big.txt", 0, 0), -1);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{
                                "midi@fifo.txt: not a regular file, not read",
                                "midi@fifo.txt: could not be read, kept as midi@fifo.txt.damaged",
                                "midi@big.txt: larger than 4 MB, not read",
                                "midi@big.txt: could not be read, kept as midi@big.txt.damaged",
                            }));
    // lstat looks at the entry itself without opening it. The FIFO was renamed, not copied, so it
    // is still a FIFO under the new name.
    struct stat st;
    EXPECT_EQ(lstat((prefs.app() + "/midi@fifo.txt.damaged").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(file_text(prefs.app() + "/midi@big.txt.damaged").size(), size_t(5 << 20));

    // A file that could be neither read nor kept is not written over.
    const std::string held = prefs.app() + "/held.txt";
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    // Takes all hundred names a kept file could get: ".damaged" for n = 1, then ".damaged-2" up to
    // ".damaged-100". With none free the file cannot be moved aside.
    for (int n = 1; n <= 100; n++)
        write_file(held + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n)), "taken");
    EXPECT_EQ(textpreferences_read("held.txt", 0, 0), -1);
    t_binbuf *b = textpreferences_open();
    textpreferences_add(b, "l", 7);
    // The failed read is remembered by the time of this call, so closing refuses to write and the
    // FIFO stays in place.
    EXPECT_NE(textpreferences_close(b, "held.txt", app), 0);
    ASSERT_EQ(lstat(held.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const std::vector<std::string> lines = take_lines();
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 is a test for the start of the line; the reason in parentheses is left
    // open.
    EXPECT_EQ(lines[1].rfind("held.txt: could not be read, nor kept (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "held.txt: not written over, it could not be read");
}

TEST(TextPrefs, AFileThatCannotBeOpenedIsLeftAsItIsAndNotWrittenOver)
{
    PrefsFolder prefs;
    int16_t app = 0;
    ASSERT_EQ(preferences_path("", 1, &app), 0);
    const std::string file = prefs.app() + "/midi@nofd.txt";
    write_file(file, "kro l 7;\n");  // valid: nothing in it is damaged
    take_lines();
    // No file descriptor left: every descriptor a new open could take is
    // beyond the limit.
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // dup gives the lowest free descriptor number. If 0 to 4 are open it gives 5, and a limit of 5
    // then allows just 0 to 4, so the next open fails. The descriptor is closed at once, since
    // only its number is needed.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    struct rlimit none = before;
    // Only the soft limit is lowered. The hard limit stays, which is what lets the test raise the
    // soft one again without privileges.
    none.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const int16_t read = textpreferences_read("midi@nofd.txt", 0, 0);
    // The limit goes back before any check, because the checks and the file reads after them may
    // need descriptors themselves.
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(read, -1);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"midi@nofd.txt: can't read (Too many open files), the defaults "
                                                     "hold for this run and the file stays as it is"});
    // Descriptors are available again here, yet the write is still refused: what counts is that
    // the earlier read failed, not whether the file could be opened now.
    t_binbuf *b = textpreferences_open();
    textpreferences_add(b, "l", 8);
    EXPECT_NE(textpreferences_close(b, "midi@nofd.txt", app), 0);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"midi@nofd.txt: not written over, it could not be read"});
    EXPECT_EQ(file_text(file), "kro l 7;\n");
    struct stat st;
    EXPECT_NE(lstat((file + ".damaged").c_str(), &st), 0);
}

//==============================================================================
// Recent files.

TEST(TextPrefs, TheRecentFilesMenuStaysEmpty)
{
    PrefsFolder prefs;
    // Adding reports success, but nothing is stored that recent_fromcmd could give back, and
    // enumerating accepts a null menu.
    EXPECT_EQ(recent_add("a.pat", 0, KRO_FOURCC('J', 'S', 'O', 'N'), 0), 0);
    EXPECT_EQ(recent_recentfile(gensym("JSON"), gensym((prefs.path() + "/b.pat").c_str()), 0), 0);
    recent_enumerate(nullptr, gensym("openrecent"));
    EXPECT_EQ(recent_fromcmd(0), nullptr);
    EXPECT_EQ(recent_fromcmd(1), nullptr);
}

TEST(TextPrefs, ASavedRecentLineQuotesItsPathAsMessageText)
{
    PrefsFolder prefs;
    // The line joins the folder of the path id with the name. The space in "my patch.pat" is why
    // the path needs quotes, and the type code loses its two padding spaces and becomes TX.
    t_recentfile entry = {gensym("my patch.pat"), prefs.id(), KRO_FOURCC('T', 'X', ' ', ' '), 1700000000, 0};
    // The handle starts empty and recent_writeline grows it, so its size afterwards is the length
    // of the text.
    t_handle h = sysmem_newhandle(0);
    ASSERT_EQ(recent_writeline(&entry, h), 0);
    EXPECT_EQ(std::string(*h, size_t(sysmem_handlesize(h))),
              "kro recentfile TX \"" + prefs.path() + "/my patch.pat\" 1700000000;\n");
    sysmem_freehandle(h);
}

TEST(TextPrefs, PruningRemovesTheOldestEntryAndFindingMatchesAllThreeKeys)
{
    t_linklist *list = linklist_new();
    // With this flag the list owns its entries, so they must be sysmem blocks, and freeing the
    // list at the end frees them too.
    linklist_flags(list, LINKLIST_FLAG_MEMORY);
    // f1 and f3 share the oldest time, 10. One call removes one entry, and of equals the earlier
    // in the list goes: f1 is dropped and f0, f2, f3 stay.
    const kro_int times[] = {30, 10, 20, 10};
    for (kro_int i = 0; i < 4; i++) {
        auto *e = static_cast<t_recentfile *>(sysmem_newptrclear(sizeof(t_recentfile)));
        *e = {gensym(("f" + std::to_string(i)).c_str()), -1, KRO_FOURCC('T', 'E', 'X', 'T'), times[i], 0};
        linklist_append(list, e);
    }
    recent_prune(list);
    EXPECT_EQ(linklist_getsize(list), 3);
    EXPECT_EQ(recent_find(list, gensym("f1"), -1, KRO_FOURCC('T', 'E', 'X', 'T')), nullptr);
    EXPECT_NE(recent_find(list, gensym("f3"), -1, KRO_FOURCC('T', 'E', 'X', 'T')), nullptr);
    EXPECT_EQ(recent_find(list, gensym("f3"), -2, KRO_FOURCC('T', 'E', 'X', 'T')), nullptr);
    // After pruning the first two entries are f0 with time 30 and f2 with time 20, so the first is
    // the newer.
    auto *first = static_cast<t_recentfile *>(linklist_getindex(list, 0));
    auto *second = static_cast<t_recentfile *>(linklist_getindex(list, 1));
    EXPECT_TRUE(recent_isnewer(first, second));
    EXPECT_FALSE(recent_isnewer(second, first));
    object_free(list);
}

//==============================================================================
// Tool files.

TEST(ToolFile, AReaderGivesTheBytesThenEndsUntilItIsRepositioned)
{
    PrefsFolder prefs;
    write_file(prefs.path() + "/three", "abc");
    t_toolfile *tf = reader_over(prefs.path() + "/three");
    ASSERT_NE(tf, nullptr);
    for (char c : std::string("abc"))
        EXPECT_EQ(toolfile_getc(tf), c);
    EXPECT_EQ(toolfile_getc(tf), -1);
    EXPECT_EQ(toolfile_getc(tf), -1);
    // Reaching the end is not final: going back to 0 makes the bytes readable again, and the
    // position counts from there.
    EXPECT_EQ(toolfile_seek(tf, 0), 0);
    EXPECT_EQ(toolfile_getc(tf), 'a');
    EXPECT_EQ(toolfile_tell(tf), 1);
    object_free(tf);
}

TEST(ToolFile, ValuesAreReadInEitherByteOrderAsWholeValuesOnly)
{
    // Five bytes hold one 4-byte value or two 2-byte values, with one byte left over that must not
    // be counted. The first four give 0x00000102 = 258 in big-endian order and 0x02010000 in
    // little-endian order.
    const char bytes[] = {0x00, 0x00, 0x01, 0x02, 0x05};
    t_handle h = sysmem_newhandle(5);
    std::memcpy(*h, bytes, 5);
    struct Case {
        bool big;
        bool longs;
        kro_int read;
        kro_int first;
    };
    const Case cases[] = {{true, true, 1, 258}, {false, true, 1, 0x02010000}, {true, false, 2, 0}, {false, false, 2, 0}};
    for (const Case &c : cases) {
        // Each case gets a new reader that starts at the first byte. Freeing the reader leaves the
        // handle alive, and the test frees it once at the end.
        t_toolfile *tf = toolfile_fromhandle(h, 5);
        kro_int longs[4] = {};
        int16_t shorts[4] = {};
        // The readers are asked for four values and return how many whole values they stored, not
        // a number of bytes.
        kro_int n = c.longs ? (c.big ? toolfile_longfrombigendian(tf, longs, 4) : toolfile_longfromlittleendian(tf, longs, 4))
                            : (c.big ? toolfile_shortfrombigendian(tf, shorts, 4)
                                     : toolfile_shortfromlittleendian(tf, shorts, 4));
        EXPECT_EQ(n, c.read);
        EXPECT_EQ(c.longs ? longs[0] : shorts[0], c.first);
        if (!c.longs) {
            EXPECT_EQ(shorts[1], c.big ? 0x0102 : 0x0201);
        }
        object_free(tf);
    }
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);  // each reader gave the lock state back
    sysmem_freehandle(h);
}

TEST(ToolFile, AHandleWriterKeepsEveryByteAfterItIsFreed)
{
    // The handle starts with 3 bytes and must end with exactly 1000: writing begins at its start,
    // and the old size is not added.
    t_handle h = sysmem_newhandle(3);
    t_toolfile *tf = toolfile_tohandle(h);
    for (kro_int i = 0; i < 1000; i++)
        EXPECT_EQ(toolfile_putc(tf, i & 0xFF), 0);
    EXPECT_EQ(toolfile_length(tf), 1000);
    // A writer cannot be repositioned, not even to 0.
    EXPECT_EQ(toolfile_seek(tf, 0), -1);
    object_free(tf);
    ASSERT_EQ(sysmem_handlesize(h), 1000);
    // 999 & 0xFF is 231. The cast is needed because a signed char would give -25 for the same
    // byte.
    EXPECT_EQ(static_cast<unsigned char>((*h)[999]), 999 & 0xFF);
    sysmem_freehandle(h);
}

TEST(ToolFile, AFileWriterAndReaderAgreeAcrossBufferBoundaries)
{
    PrefsFolder prefs;
    std::string data;
    for (int i = 0; i < 1300; i++)
        data += char('a' + i % 26);
    t_toolfile *w = toolfile_new("data.bin", prefs.id(), KRO_FOURCC('T', 'E', 'X', 'T'));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(toolfile_fwrite(w, data.data(), 1300), 1300);
    EXPECT_EQ(toolfile_tell(w), 1300);
    // The file is compared and reopened only after the writer is freed, since bytes may still sit
    // in its buffer until then.
    object_free(w);
    EXPECT_EQ(file_text(prefs.path() + "/data.bin"), data);

    t_toolfile *r = toolfile_new("data.bin", prefs.id(), 0);
    ASSERT_NE(r, nullptr);
    std::string back(1300, '\0');
    EXPECT_EQ(toolfile_fread(r, back.data(), 700), 700);
    EXPECT_EQ(toolfile_tell(r), 700);
    EXPECT_EQ(toolfile_length(r), 1300);
    // 700 of the 1300 bytes are used up, so a request for 1000 gives the 600 that are left. That
    // is also exactly the room left in back.
    EXPECT_EQ(toolfile_fread(r, back.data() + 700, 1000), 600);
    EXPECT_EQ(back, data);
    object_free(r);
}

TEST(ToolFile, BurpingTurnsAFileReaderIntoAMemoryReaderOfTheRest)
{
    PrefsFolder prefs;
    write_file(prefs.path() + "/burp", "0123456789");
    t_toolfile *tf = reader_over(prefs.path() + "/burp");
    ASSERT_NE(tf, nullptr);
    // One byte is read first, so that the test can tell the rest of the file from the whole of it:
    // 9 bytes remain of 10.
    EXPECT_EQ(toolfile_getc(tf), '0');
    EXPECT_EQ(toolfile_burp(tf), 0);
    EXPECT_EQ(tf->t_file, nullptr);
    EXPECT_EQ(toolfile_length(tf), 9);
    // The buffer is zeroed and larger than the 9 bytes read, which gives the string comparison its
    // terminator.
    char rest[16] = {};
    EXPECT_EQ(toolfile_fread(tf, rest, 16), 9);
    EXPECT_STREQ(rest, "123456789");
    // Dropping the data leaves a valid tool file that is at its end. The object itself must still
    // be freed.
    toolfile_freedata(tf);
    EXPECT_EQ(toolfile_getc(tf), -1);
    object_free(tf);
}

TEST(ToolFile, AFileThatCannotBeOpenedGivesNoToolFile)
{
    PrefsFolder prefs;
    // Opening for reading does not create the file. The result is null and the status is left in
    // g_kro_file_error.
    EXPECT_EQ(toolfile_new("missing", prefs.id(), 0), nullptr);
    EXPECT_NE(g_kro_file_error, 0);
    EXPECT_EQ(toolfile_new("no/folder", prefs.id(), KRO_FOURCC('T', 'E', 'X', 'T')), nullptr);
}

}  // namespace
}  // namespace textprefs_test
