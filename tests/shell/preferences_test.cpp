// preferences_test.cpp - the application's preferences on the "kro" object:
// their definitions and storage, modules' own preferences, and the
// preferences file read at start-up and written at quit, in a private
// preferences folder.
#include <algorithm>
#include <gtest/gtest.h>

#include "kro/msgdebug.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/desktopswitches.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/kroglobals.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/attrattr.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/jgraphics.h"
#include "kro/json.h"
#include "kro/jpatcher.h"
#include "kro/loadbang.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysqelem.h"
#include "kro/sysmem.h"
#include "kro/textprefs.h"
#include "support/console.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jgraphics_internal.h"
#include "obex/json_internal.h"
#include "settings/preferences_internal.h"
#include "kernel/textprefs_internal.h"
#include "obex/attrattr_internal.h"

namespace {

// The object is looked up through its symbol on each call, so it must already be bound when a test
// starts; the pointer is borrowed and no test frees it.
t_object *kro() { return _common_symbols->s_kro->s_thing; }
t_symbol *sym(const char *s) { return gensym(s); }

// A private preferences folder for the test's body; the file's full name.
// The JSON classes are made as start-up makes them before the file is read.
class PrefsFolder {
public:
    // The order matters: the JSON classes exist before a file is read, the settings module is
    // pointed at the new root, and then the application's subfolder is made inside it. The last
    // call takes the console lines left by earlier tests, so a test that compares whole lists of
    // lines sees just its own.
    PrefsFolder()
    {
        jsonreader_initclass();
        jsonwriter_initclass();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kro_prefs_XXXXXX";
        root_ = mkdtemp(pattern);
        textpreferences_setfolder(root_.c_str());
        std::filesystem::create_directory(root_ + "/" TEXTPREFS_APPFOLDER);
        kro_test::console_texts();
    }
    ~PrefsFolder()
    {
        textpreferences_setfolder(nullptr);
        std::filesystem::remove_all(root_);
    }
    std::string file() const { return root_ + "/" TEXTPREFS_APPFOLDER "/kropreferences.kropref"; }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on to start-up. Existing content is truncated.
    void write(const std::string &text) const { std::ofstream(file()) << text; }
    std::string read() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int16_t id() const
    {
        // This has to be an EXPECT: a failed ASSERT returns without a value, which does not
        // compile in a function returning int16_t. After a failure the caller still gets whatever
        // the path holds.
        int16_t path = 0;
        EXPECT_EQ(preferences_path("", 0, &path), 0);
        return path;
    }

private:
    std::string root_;
};

// Reads a textual property of a preference, such as "label" or "category", from the attribute that
// describes it. An unknown preference and a missing property both come back as "", so an empty
// result does not tell them apart.
std::string sym_entry(t_symbol *name, const char *entry)
{
    t_object *attr = object_attr_get(kro(), name);
    t_symbol *s = attr ? object_attr_getsym(attr, sym(entry)) : nullptr;
    return s ? s->s_name : "";
}

// The numeric counterpart of sym_entry, for flags such as "save" and "invisible". It passes the
// names straight on and does not look at the attribute itself first.
kro_int long_entry(t_symbol *name, const char *entry)
{
    return object_attr_attr_getlong(kro(), name, sym(entry));
}

// Walks the attribute names of the shared object and keeps those whose "save" flag is set. The
// object outlives each test, so what earlier tests defined is in the list too, and the count can
// only be checked against a minimum.
TEST(Preferences, FortyTwoClassPreferencesAreDescribedAndSaved)
{
    kro_int count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(kro(), &count, &names), 0);
    std::vector<std::string> saved;
    for (kro_int i = 0; i < count; ++i) {
        t_symbol *n = names[i];
        if (!long_entry(n, "save"))
            continue;
        // The label is checked before the rectangles are skipped, so they too need one; only the
        // category check and the count leave them out.
        EXPECT_FALSE(sym_entry(n, "label").empty()) << n->s_name;
        // The documentation window's rectangles (defined once its class is
        // set up) have no category and are not counted here.
        if (std::string(n->s_name).rfind("docwindow_", 0) == 0)
            continue;
        saved.push_back(n->s_name);
        EXPECT_FALSE(sym_entry(n, "category").empty()) << n->s_name;
    }
    // The array of names belongs to the caller. The symbols it pointed to stay valid, and saved
    // holds its own copies of their text.
    sysmem_freeptr(names);
    // The 42 of the "kro" class, and those that modules the tests have
    // started before define (the console's three, the canvas's five).
    EXPECT_GE(saved.size(), 42u);
    for (const char *name : {"krowindow_rect", "krowindow_fontname", "krowindow_fontsize"})
        EXPECT_NE(std::find(saved.begin(), saved.end(), name), saved.end()) << name;
    // A label with a space is stored inside quotation marks, so the marks are part of the expected
    // text; a single word such as Overdrive is stored bare.
    EXPECT_EQ(sym_entry(sym("default_fontname"), "label"), "\"Default Font\"");
    EXPECT_EQ(sym_entry(sym("default_fontname"), "style"), "font");
    EXPECT_EQ(sym_entry(sym("overdrive"), "label"), "Overdrive");
    EXPECT_EQ(sym_entry(sym("overdrive"), "style"), "onoff");
    EXPECT_EQ(sym_entry(sym("setslop"), "category"), "Scheduler");
    EXPECT_EQ(long_entry(sym("kroatstartup"), "invisible"), 1);
    EXPECT_EQ(long_entry(sym("overdrive"), "invisible"), 0);
}

TEST(Preferences, OverdriveMovesTheSchedulerUnlessTheDebuggerTraces)
{
    // Each change must reach both globals, the mode in force and the mode asked for. The second
    // half of the test calls kro_overdrive directly to see that a request for 1 is answered with 0
    // while tracing is on.
    preferences_setchar(sym("overdrive"), 1);
    EXPECT_EQ(kro_preempt.load(), 1);
    EXPECT_EQ(g_kro_wantpreempt.load(), 1);
    preferences_setchar(sym("overdrive"), 0);
    EXPECT_EQ(kro_preempt.load(), 0);
    EXPECT_EQ(g_kro_wantpreempt.load(), 0);

    g_kro_trace = 1;  // the message debugger keeps the scheduler on the main thread
    EXPECT_EQ(kro_overdrive(nullptr, 1), 0);
    EXPECT_EQ(kro_preempt.load(), 0);
    // The flag is global to the process; left at 1 it would keep overdrive off for the tests that
    // follow.
    g_kro_trace = 0;
}

// Each block writes through the preference by name, then reads the variable or function that the
// owning module uses, which shows that both ends share one value. The blocks set their preferences
// back because the storage is shared by the whole test program.
TEST(Preferences, ValuesAreStoredWhereTheirModulesKeepThem)
{
    const double sleep = preferences_getfloat(sym("setsleep"));
    // The storage holds whole numbers, so the fraction is cut off and not rounded: 2.7 becomes 2,
    // and reading the preference gives 2.0.
    preferences_setfloat(sym("setsleep"), 2.7);
    EXPECT_EQ(preferences_getfloat(sym("setsleep")), 2.0);
    EXPECT_EQ(g_kro_sleep.load(), 2);
    preferences_setfloat(sym("setsleep"), sleep);

    // The value passes through a float on its way to a double. 1.1 therefore arrives as about
    // 1.10000002, and a comparison with the double 1.1 would fail.
    preferences_setfloat(sym("fixwidthratio"), 1.1);
    EXPECT_EQ(g_kro_fixwidthratio.load(), double(1.1f));
    preferences_setfloat(sym("fixwidthratio"), 1.0);

    // Here the fraction survives in storage but not in the preference's getter: the graphics side
    // reads 12.5 while the preference reports 12.
    preferences_setfloat(sym("maxcharheightforsubpixelantialiasing"), 12.5);
    EXPECT_EQ(preferences_getfloat(sym("maxcharheightforsubpixelantialiasing")), 12.0);
    EXPECT_EQ(jgraphics_getmaxcharheightforsubpixelantialiasing(), 12.5f);
    preferences_setfloat(sym("maxcharheightforsubpixelantialiasing"), 16);

    // The grid size is a pair, so a lone 40 must leave both x and y as they were. The old pair is
    // read first because its values are not assumed.
    double x = 0, y = 0;
    jpatcher_getdefaultgridsize(&x, &y);
    preferences_setfloat(sym("gridsizedefault"), 40);  // one value: nothing changes
    double nx = 0, ny = 0;
    jpatcher_getdefaultgridsize(&nx, &ny);
    EXPECT_EQ(std::vector<double>({nx, ny}), std::vector<double>({x, y}));

    // A switch stores 0 or 1: the 5 is reduced to 1, and both the graphics getter and the
    // preference report that 1.
    preferences_setlong(sym("nativetextrendering"), 5);
    EXPECT_EQ(jgraphics_getnativetextrendering(), 1);
    EXPECT_EQ(preferences_getlong(sym("nativetextrendering")), 1);
    preferences_setlong(sym("nativetextrendering"), 0);
    EXPECT_EQ(jgraphics_getnativetextrendering(), 0);

    preferences_setlong(sym("seteventinterval"), 5);
    // Written under one name and read under another: "seteventinterval" and the attribute named by
    // s_eventinterval must reach the same value.
    EXPECT_EQ(object_attr_getlong(kro(), _common_symbols->s_eventinterval), 5);
    preferences_setlong(sym("seteventinterval"), 2);

    preferences_setfloat(sym("refreshrate"), 50);
    EXPECT_EQ(g_kro_flushrate, 50.0);
    // The earlier 50 has to be in place first, since the refusal shows only as the old rate still
    // standing.
    preferences_setfloat(sym("refreshrate"), 0);  // would stop the paced queue: refused
    EXPECT_EQ(g_kro_flushrate, 50.0);
    preferences_setfloat(sym("refreshrate"), 33.333333);
}

TEST(Preferences, OptionsSetTheirFlagsAndTellTheirNotifier)
{
    // 257 is 0x101, so its low byte is 1.
    preferences_setlong(sym("autoboxedit_patching"), 257);  // the low byte is kept
    EXPECT_EQ(g_kro_autoboxedit_patching.load(), 1);
    preferences_setlong(sym("autoboxedit_patching"), 0);
    EXPECT_EQ(preferences_getlong(sym("autoboxedit_patching")), 0);

    // "allwindowsactive" is the windows' click lock, not the active-window lock.
    preferences_setlong(sym("allwindowsactive"), 1);
    EXPECT_EQ(preferences_getlong(sym("allwindowsactive")), 1);
    EXPECT_FALSE(DesktopSwitches::getActiveWindowLocked());
    preferences_setlong(sym("allwindowsactive"), 0);
}

TEST(Preferences, ChoosingAPreferenceEditorIsPostedFirst)
{
    // Discards the lines already posted; the comparison below is with the complete list, so one
    // older line would fail it.
    kro_test::console_texts();
    // The command number is posted in hexadecimal without a prefix, so 0x2a must appear as "2a".
    prefeditors_fromcmd(0x2a);  // no such item: posted, nothing opened
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>({"prefeditors_fromcmd cmd 2a"}));
}

TEST(Preferences, LongLabelsAreQuotedWithinTheirBuffer)
{
    // The label has 8 + 600 = 608 characters, or 610 with its quotes. The stored text is 511
    // characters long, which fits 512 bytes with the terminating zero. Both quotes are kept, so
    // 509 characters of the label remain: the cut must leave room for the closing quote.
    const std::string label = "a label " + std::string(600, 'x');
    // The definition stays on the shared object after this test. The flag sets its "save" entry to
    // 0, which keeps it out of the count of saved preferences.
    t_object *attr = preferences_define("test_longlabel", "long", label.c_str(), nullptr, "Test", 0, nullptr,
                                        nullptr, PREFERENCES_FLAGS_DONTSAVE);
    ASSERT_NE(attr, nullptr);
    const std::string quoted = sym_entry(sym("test_longlabel"), "label");
    EXPECT_EQ(quoted.size(), 511u);
    EXPECT_EQ(quoted.front(), '"');
    EXPECT_EQ(quoted.back(), '"');
    EXPECT_EQ(quoted.substr(1, 8), "a label ");
    EXPECT_EQ(long_entry(sym("test_longlabel"), "save"), 0);
}

// ---------------------------------------------------------------------------
// The file

kro_int s_module_size = 0;  // what the module's setter last stored

// atom_alloc provides room for one atom through ac and av, so it must run before the value is
// stored into *av.
kro_int module_size_get(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setlong(*av, s_module_size);
    return 0;
}

// A call without values stores -1, which the test can tell apart from the 14 and the 9 it expects.
kro_int module_size_set(t_object *, t_object *, kro_int ac, t_atom *av)
{
    s_module_size = ac > 0 ? atom_getlong(av) : -1;
    return 0;
}

// Follows values through a whole session: the file is read at start-up, modules define their
// preferences afterwards and receive the stored values, and shutdown writes everything back. Three
// kinds of key are mixed: those the class already has, those defined later in the test, and "foo",
// which stays undefined.
TEST(PreferencesFile, StoredValuesReachModulesThatDefineTheirPreferencesLater)
{
    PrefsFolder folder;
    folder.write("{ \"preferences\" : { \"test_module_size\" : 14, \"test_module_flag\" : 1, \"foo\" : 1, "
                 "\"fixwidthratio\" : 1.5, \"export_dpi\" : 150 } }");
    preferences_startup();
    EXPECT_EQ(g_kro_fixwidthratio.load(), 1.5);
    EXPECT_EQ(preferences_getlong(sym("export_dpi")), 150);
    // A key without a definition becomes an attribute of this one object instead of its class, and
    // can still be read like any other preference.
    EXPECT_EQ(long_entry(sym("foo"), "instanceattr"), 1);
    EXPECT_EQ(preferences_getlong(sym("foo")), 1);
    // Between start-up and shutdown the file's values can be asked for by key, even before a
    // module has defined the preference.
    t_atom a;
    EXPECT_EQ(preferences_getatomforkey(sym("test_module_size"), &a), 0);
    EXPECT_EQ(atom_getlong(&a), 14);

    // Cleared first, so the 14 seen below can only have come from the setter being called during
    // the definition.
    s_module_size = 0;
    ASSERT_NE(preferences_define("test_module_size", "long", "Module Size", nullptr, "Test", 0,
                                 kro_native::as_method(module_size_get), kro_native::as_method(module_size_set), 0),
              nullptr);
    EXPECT_EQ(s_module_size, 14);
    preferences_setlong(sym("test_module_size"), 9);
    EXPECT_EQ(s_module_size, 9);
    // The option is given this variable's address and stays defined after the test returns, so the
    // variable must be static; a local one would leave the preference pointing at a dead stack
    // frame.
    static char flag = 0;
    ASSERT_NE(preferences_defineoption("test_module_flag", "Module Flag", "Test", &flag, nullptr, 0), nullptr);
    EXPECT_EQ(flag, 1);  // the stored value is not lost

    preferences_shutdown();
    // The outer dictionary is the whole file and inner is its "preferences" entry. Only the outer
    // one is freed, and inner must not be used after that.
    t_dictionary *written = nullptr, *inner = nullptr;
    ASSERT_EQ(preferences_restore(kro(), "kropreferences.kropref", sym("preferences"), folder.id(), &written, &inner),
              0);
    // Every saved preference: the class's 42 and the module's two (other
    // modules this program started, such as the canvas, add their own).
    EXPECT_GE(dictionary_getentrycount(inner), 42 + 2);
    EXPECT_TRUE(dictionary_hasentry(inner, sym("test_module_size")));
    EXPECT_TRUE(dictionary_hasentry(inner, sym("test_module_flag")));
    object_free(written);
    const std::string text = folder.read();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\"foo\" : 1"), std::string::npos) << text;  // nobody defined it: kept as it was
    EXPECT_NE(text.find("\"test_module_size\" : 9"), std::string::npos) << text;
    EXPECT_NE(text.find("\"test_module_flag\" : 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"export_dpi\" : 150"), std::string::npos) << text;
    // This key was not in the file that was read, so its presence shows that shutdown writes the
    // saved preferences and not merely the keys it found.
    EXPECT_NE(text.find("\"setqueuethrottle\""), std::string::npos) << text;
    EXPECT_EQ(preferences_getatomforkey(sym("test_module_size"), &a), -1);  // the file's dictionary is gone
    preferences_setfloat(sym("fixwidthratio"), 1.0);
    preferences_setlong(sym("export_dpi"), 72);
}

TEST(PreferencesFile, WithoutPreferencesTheDefaultsHold)
{
    // The first text is valid JSON but keeps its font under another key, so Courier must not be
    // picked up; the second cannot be parsed at all. Both must end in the same defaults.
    for (const char *text : {"{ \"other\" : { \"default_fontname\" : \"Courier\" } }", "{ not json"}) {
        PrefsFolder folder;
        folder.write(text);
        // Values other than the defaults are set first. Without them, Arial and 72 could simply be
        // left over, and the test would not show that start-up puts the defaults back.
        preferences_setsym(sym("default_fontname"), sym("Times"));
        preferences_setlong(sym("export_dpi"), 300);
        preferences_startup();
        EXPECT_STREQ(preferences_getsym(sym("default_fontname"))->s_name, "Arial") << text;
        EXPECT_EQ(preferences_getlong(sym("export_dpi")), 72) << text;
        t_atom a;
        EXPECT_EQ(preferences_getatomforkey(sym("default_fontname"), &a), -1);
    }
}

// The save is made to fail halfway by a limit on file size. The old content must survive and no
// partial file may remain beside it, so the directory's regular files are counted as well.
TEST(PreferencesFile, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    PrefsFolder folder;
    const std::string old = "{ \"preferences\" : { \"export_dpi\" : 96 } }";
    folder.write(old);
    // A disk that fills up after 64 bytes.
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    struct rlimit small = before;
    small.rlim_cur = 64;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns EFBIG instead and the code under test can report it.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const kro_int err =
        preferences_savefile(kro(), _common_symbols->s_preferences, "kropreferences.kropref", folder.id(), 0);
    // Both settings are process-wide, so they are put back before any expectation runs; otherwise
    // the test program's own output to a file could hit the limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(err, 0);
    EXPECT_EQ(folder.read(), old);
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(folder.file()).parent_path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
    const std::vector<std::string> lines = kro_test::console_texts();
    // Must stop the test when there are no lines, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(err, EFBIG);  // the write's own error, said in words
    EXPECT_EQ(lines.back(), "error 27 writing kropreferences.kropref (File too large)");
}

TEST(PreferencesFile, AFileThatCannotBeReadIsKeptBeforeTheDefaultsAreWritten)
{
    const std::string damaged = "{ \"preferences\" : { \"export_dpi\" : 150 }";  // one "}" missing
    struct Case {
        const char *what;
        // Creates whatever stands at the preferences file's name for the case. An ASSERT inside
        // one of these leaves just that function; the stat in the loop then stops the test if
        // nothing was created.
        std::function<void(const std::string &file)> make;
        std::string why;  // the line that says why the file is not read, or ""
    };
    // Two cases fail on their content and two are turned down before reading. Opening a FIFO for
    // reading normally waits for a writer, so trying to read that one could hang the program. The
    // last file is 5 << 20 = 5,242,880 spaces.
    const Case cases[] = {
        {"damaged", [&](const std::string &f) { std::ofstream(f) << damaged; }, ""},  // the reader says where
        {"no preferences", [](const std::string &f) { std::ofstream(f) << "{ \"other\" : 1 }"; }, ""},
        {"a FIFO", [](const std::string &f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         "kropreferences.kropref: not a regular file, not read"},
        {"5 MB", [](const std::string &f) { std::ofstream(f) << std::string(5 << 20, ' '); },
         "kropreferences.kropref: larger than 4 MB, not read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrefsFolder folder;
        c.make(folder.file());
        struct stat before;
        // The inode is noted before start-up so that the file kept under the new name can be
        // recognised as the same one.
        ASSERT_EQ(stat(folder.file().c_str(), &before), 0);
        preferences_startup();
        // Order counts here: when there is a reason line it is posted before the line that names
        // the kept file.
        std::vector<std::string> want = {"kropreferences.kropref: could not be read, kept as "
                                         "kropreferences.kropref.damaged"};
        if (!c.why.empty())
            want.insert(want.begin(), c.why);
        EXPECT_EQ(kro_test::console_texts(), want);
        EXPECT_EQ(preferences_getlong(sym("export_dpi")), 72);  // the defaults
        // Shutdown writes the defaults as a new file under the original name, which start-up left
        // free by moving the unreadable one aside.
        preferences_shutdown();
        struct stat kept;
        ASSERT_EQ(stat((folder.file() + ".damaged").c_str(), &kept), 0);
        // An equal inode number means the file was renamed; a copy would have a different one.
        EXPECT_EQ(kept.st_ino, before.st_ino);  // the very file, untouched
        EXPECT_NE(folder.read().find("\"export_dpi\" : 72"), std::string::npos);
    }

    PrefsFolder folder;  // a second damaged file does not replace the first one kept
    for (int run = 0; run < 2; run++) {
        // Written again in each run because start-up moves the file away. The first run takes the
        // name ending in ".damaged", so the second finds it in use and must choose "-2".
        folder.write(damaged);
        preferences_startup();
    }
    EXPECT_EQ(kro_test::console_texts().back(),
              "kropreferences.kropref: could not be read, kept as kropreferences.kropref.damaged-2");
}

// The preferences file is a symbolic link into a second folder. Saving by replacing the name would
// turn the link into a plain file and leave the target at 150, so both the link and the target's
// content are checked.
TEST(PreferencesFile, ALinkIsWrittenThroughToItsFile)
{
    PrefsFolder folder;
    char pattern[] = "/tmp/kro_dotfiles_XXXXXX";
    const std::string dotfiles = mkdtemp(pattern);
    const std::string target = dotfiles + "/kroplay.json";
    std::ofstream(target) << "{ \"preferences\" : { \"export_dpi\" : 150 } }";
    ASSERT_EQ(symlink(target.c_str(), folder.file().c_str()), 0);
    preferences_startup();
    EXPECT_EQ(preferences_getlong(sym("export_dpi")), 150);
    preferences_setlong(sym("export_dpi"), 300);
    preferences_shutdown();
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat(folder.file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"export_dpi\" : 300"), std::string::npos) << text.str();
    preferences_setlong(sym("export_dpi"), 72);
    // This second folder is outside the one PrefsFolder removes, so the test deletes it itself.
    std::filesystem::remove_all(dotfiles);
}

TEST(PreferencesFile, DictionaryFilesGoThroughThePreferencesFolder)
{
    PrefsFolder folder;
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, sym("rows"), 3);
    // Writing does not take over the dictionary: the caller still owns d and frees it, just as it
    // frees the one that reading hands back.
    EXPECT_EQ(preferences_writedictionary(d, "krowindow.kropref"), 0);
    object_free(d);
    t_dictionary *back = nullptr;
    ASSERT_EQ(preferences_readdictionary("krowindow.kropref", &back), 0);
    kro_int rows = 0;
    EXPECT_EQ(dictionary_getlong(back, sym("rows"), &rows), 0);
    EXPECT_EQ(rows, 3);
    object_free(back);
}

}  // namespace
