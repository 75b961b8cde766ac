// pathname_test.cpp - path names: styles and forms (path_nameconform), full
// names and path ids both ways, URLs, the name utilities and "pathtest".
// Volume names other than the boot volume are synthetic: only the text is
// converted. Folders on disk are private temporary folders.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/path_internal.h"
#include "files/pathcache.h"
#include "kro/class.h"
#include "kro/object.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"

namespace {

// Runs one conversion and returns the output text. Without a result pointer success is required
// and a failure names the input; with one, the caller gets the code and judges it. The buffer
// starts as "unchanged", so a refusal that returns "" is known to have cleared it.
std::string conform(const std::string &in, int16_t style, int16_t form, int16_t *result = nullptr)
{
    char out[KRO_PATH_MAX] = "unchanged";
    int16_t err = path_nameconform(in.c_str(), out, style, form);
    if (result)
        *result = err;
    else
        EXPECT_EQ(err, 0) << in << " style " << style << " form " << form;
    return out;
}

TEST(PathNameConform, NamesChangeStyleAndFormWithoutTheDisk)
{
    struct Case {
        const char *in;
        int16_t style;
        int16_t form;
        const char *out;
    };
    // The absolute form begins with a volume name, the native forms with a slash. The boot volume
    // vanishes in native form, so "Boot:/Users" becomes "/Users", while another volume goes below
    // /Volumes. The keep form changes separators only, but a bare word such as "foo" is taken for
    // a volume and becomes "foo:/". A relative prefix follows the style: ":x:y" turns into
    // ".\x\y".
    const Case cases[] = {
        {"/Volumes/Other/a/b", PATH_STYLE_SLASH, PATH_FORM_ABSOLUTE, "Other:/a/b"},
        {"/Volumes/Other/a/b", PATH_STYLE_SLASH, PATH_FORM_NATIVE2, "/Volumes/Other/a/b"},
        {"Other:/a/b", PATH_STYLE_SLASH, PATH_FORM_NATIVE, "/Volumes/Other/a/b"},
        {"Boot:/a/b", PATH_STYLE_COLON, PATH_FORM_KEEP, "Boot:a:b"},
        {"Boot:/a/b", PATH_STYLE_BACKSLASH, PATH_FORM_KEEP, "Boot:\\a\\b"},
        {"Boot:a:b", PATH_STYLE_SLASH, PATH_FORM_KEEP, "Boot:/a/b"},
        {"Boot:/Users", PATH_STYLE_SLASH, PATH_FORM_NATIVE2, "/Users"},
        {"/Users", PATH_STYLE_SLASH, PATH_FORM_ABSOLUTE, "Boot:/Users"},
        {"Boot:/", PATH_STYLE_SLASH, PATH_FORM_NATIVE, "/"},
        {"foo", PATH_STYLE_SLASH, PATH_FORM_KEEP, "foo:/"},
        {"./x\\y", PATH_STYLE_SLASH, PATH_FORM_KEEP, "./x/y"},
        {":x:y", PATH_STYLE_BACKSLASH, PATH_FORM_KEEP, ".\\x\\y"},
        {"//a/b", 9, PATH_FORM_KEEP, "/a/b"},  // any other style is slash; two leading separators are one prefix
        {"", PATH_STYLE_SLASH, PATH_FORM_NATIVE, "/"},
        {"", PATH_STYLE_SLASH, PATH_FORM_KEEP, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conform(c.in, c.style, c.form), c.out) << c.in << " style " << c.style << " form " << c.form;
}

TEST(PathNameConform, NullPointersAreRefusedAndTheOutputIsKept)
{
    // A null input leaves the buffer alone, unlike a conversion that is refused, which empties it.
    char out[KRO_PATH_MAX] = "kept";
    EXPECT_EQ(path_nameconform(nullptr, out, PATH_STYLE_SLASH, 0), -1);
    EXPECT_STREQ(out, "kept");
    EXPECT_EQ(path_nameconform("a", nullptr, PATH_STYLE_SLASH, 0), -1);
}

TEST(PathNameConform, AVeryLongNameIsCutToTheBuffer)
{
    // The input has 5006 characters. The result keeps one place for the terminating zero, and
    // conform() also checks that the cut counts as success, so a caller gets no sign of it.
    std::string out = conform("Boot:/" + std::string(5000, 'n'), PATH_STYLE_SLASH, PATH_FORM_KEEP);
    EXPECT_EQ(out.size(), size_t(KRO_PATH_MAX - 1));
}

//==============================================================================
// Names relative to the application and the maker's base folder.

class PathNameFolders : public ::testing::Test {
protected:
    // Builds the tree and moves the application folder into it. The folders app and apple stand
    // side by side because one name begins with the other, which the relative forms must tell
    // apart.
    void SetUp() override
    {
        kro_test_kernel_init();
        // A writable array, since mkdtemp replaces the X letters in place.
        char pattern[] = "/tmp/kro_pathname_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Links are resolved here because /tmp may itself be one. Names made from path ids are
        // compared with dir_ as text, so dir_ has to be the real name.
        dir_ = std::filesystem::canonical(pattern).string();
        for (const char *folder : {"/app/x", "/apple", "/base/patches", "/My Files"})
            std::filesystem::create_directories(dir_ + folder);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement.
        std::ofstream(dir_ + "/My Files/x.html") << "<html/>";
        char native[KRO_PATH_MAX];
        // The old folders are saved before the application folder is moved, for TearDown() to give
        // back.
        ASSERT_EQ(path_tofsref(path_getapppath(), nullptr, native), 0);
        oldapp_ = native;
        oldbase_ = path_getsupportpath();
        path_setappfolder_for_tests((dir_ + "/app").c_str());
        kro_test::console_texts();
    }

    // The path settings go back first and the tree is deleted last, so the application folder
    // never points at a deleted place.
    void TearDown() override
    {
        path_setappfolder_for_tests(oldapp_.c_str());
        path_setsupportpath(oldbase_);
        std::filesystem::remove_all(dir_);
    }

    // Gives the id of an existing folder. A failure is recorded with the folder's name, but the
    // test goes on with whatever id is then returned, so later mismatches may follow from it.
    int16_t id_of(const std::string &folder)
    {
        int16_t id = 0;
        char name[KRO_FILENAME_MAX];
        EXPECT_EQ(path_frompathname(folder.c_str(), &id, name), 0) << folder;
        return id;
    }

    // Expects a native name that starts with a slash on the boot volume: "/tmp/t" becomes
    // "Boot:/tmp/t".
    std::string full(const std::string &native) { return "Boot:" + native; }

    std::string dir_;
    std::string oldapp_;
    int16_t oldbase_ = 0;
};

TEST_F(PathNameFolders, NamesRelativeToTheApplicationFolderResolveBothWays)
{
    EXPECT_EQ(conform("./x/y", PATH_STYLE_SLASH, PATH_FORM_ABSOLUTE), full(dir_ + "/app/x/y"));
    EXPECT_EQ(conform(full(dir_ + "/app/x/y"), PATH_STYLE_SLASH, PATH_FORM_APPRELATIVE), "./x/y");
    EXPECT_EQ(conform(dir_ + "/app/x", PATH_STYLE_SLASH, PATH_FORM_APPRELATIVE), "./x");
    EXPECT_EQ(conform("./x/y", PATH_STYLE_SLASH, PATH_FORM_NATIVE), dir_ + "/app/x/y");
    int16_t err = 0;
    // The text "/apple/z" starts with "/app", but what follows is no separator, so it lies outside
    // the application folder. The refusal gives -1 and an empty name.
    EXPECT_EQ(conform(dir_ + "/apple/z", PATH_STYLE_SLASH, PATH_FORM_APPRELATIVE, &err), "");  // merely begins alike
    EXPECT_EQ(err, -1);
    // The way from one relative form to the other leads through the full name, and app does not
    // lie inside a base folder.
    EXPECT_EQ(conform("./x", PATH_STYLE_SLASH, PATH_FORM_BASERELATIVE, &err), "");
    EXPECT_EQ(err, -1);
}

TEST_F(PathNameFolders, NamesRelativeToTheBaseFolderNeedOne)
{
    int16_t err = 0;
    // With id 0 the prefix "Q37:" stands for nothing, so a name that uses it cannot be converted.
    path_setsupportpath(0);  // standalone: no base folder
    EXPECT_EQ(conform("Q37:/patches/x", PATH_STYLE_SLASH, PATH_FORM_ABSOLUTE, &err), "");
    EXPECT_EQ(err, -1);
    path_setsupportpath(id_of(dir_ + "/base"));
    EXPECT_EQ(conform("Q37:/patches/x", PATH_STYLE_SLASH, PATH_FORM_ABSOLUTE), full(dir_ + "/base/patches/x"));
    // The prefix is recognised in lower case too; the conversion back, below, writes the capital
    // letter.
    EXPECT_EQ(conform("q37:/patches/x", PATH_STYLE_SLASH, PATH_FORM_NATIVE), dir_ + "/base/patches/x");
    EXPECT_EQ(conform(dir_ + "/base/patches", PATH_STYLE_SLASH, PATH_FORM_BASERELATIVE), "Q37:/patches");
    // The base folder lies beside app and not inside it, so the name has no form relative to the
    // application.
    EXPECT_EQ(conform("Q37:/patches", PATH_STYLE_SLASH, PATH_FORM_APPRELATIVE, &err), "");
    EXPECT_EQ(err, -1);
}

//==============================================================================
// Full names and path ids.

TEST_F(PathNameFolders, AFileInAFolderHasAFullNameThatLeadsBack)
{
    int16_t files = id_of(dir_ + "/My Files");
    char out[KRO_PATH_MAX];
    ASSERT_EQ(path_topathname(files, "x.html", out), 0);
    EXPECT_EQ(std::string(out), full(dir_ + "/My Files/x.html"));
    // A null or empty file name asks for the folder itself, and no separator is added at the end.
    ASSERT_EQ(path_topathname(files, nullptr, out), 0);
    EXPECT_EQ(std::string(out), full(dir_ + "/My Files"));
    ASSERT_EQ(path_topathname(id_of("/"), "tmp", out), 0);
    EXPECT_STREQ(out, "Boot:/tmp");  // no doubled separator at the root
    ASSERT_EQ(path_topathname(id_of("/"), "", out), 0);
    EXPECT_STREQ(out, "Boot:/");

    // On failure the output is emptied, so the name left by the previous call cannot be mistaken
    // for a result.
    EXPECT_NE(path_topathname(files, "new.txt", out), 0);  // must exist
    EXPECT_STREQ(out, "");
    ASSERT_EQ(path_topotentialname(files, "new.txt", out, 0), 0);
    EXPECT_EQ(std::string(out), full(dir_ + "/My Files/new.txt"));
    // An id that stands for no folder is refused, and so is a positive one, which means a group of
    // folders and thus has no single name.
    EXPECT_EQ(path_topathname(-32000, "x", out), -1);
    EXPECT_EQ(path_topathname(5, "x", out), -1);  // a collective id
}

TEST_F(PathNameFolders, AFullNameInAnyFormGivesTheFolderIdAndFileName)
{
    int16_t files = id_of(dir_ + "/My Files");
    int16_t app = path_getapppath();
    // Made before the table is filled. The link stands outside "My Files", so following it changes
    // both the folder id and the file name.
    std::filesystem::create_symlink(dir_ + "/My Files/x.html", dir_ + "/link.html");
    struct Case {
        std::string pathname;
        int16_t path;
        const char *name;
    };
    // Every form must end at the same id. A folder gives its own id and an empty file name, with
    // or without a closing slash, and the link gives the target's name "x.html", not its own.
    const Case cases[] = {
        {dir_ + "/My Files/x.html", files, "x.html"},
        {full(dir_ + "/My Files/x.html"), files, "x.html"},
        {"Boot:" + dir_ + "/My Files/x.html", files, "x.html"},
        {dir_ + "/My Files", files, ""},  // a folder gives its own id
        {full(dir_ + "/My Files/"), files, ""},
        {"./x", id_of(dir_ + "/app/x"), ""},
        {dir_ + "/link.html", files, "x.html"},  // links are followed
    };
    for (const Case &c : cases) {
        int16_t path = 0;
        // Filled beforehand to prove that the name is written for folders as well, where it
        // becomes empty.
        char name[KRO_FILENAME_MAX] = "unchanged";
        ASSERT_EQ(path_frompathname(c.pathname.c_str(), &path, name), 0) << c.pathname;
        EXPECT_EQ(path, c.path) << c.pathname;
        EXPECT_STREQ(name, c.name) << c.pathname;
    }
    // Ids of single folders are negative, which keeps them apart from 0 and the positive
    // collective ids.
    EXPECT_LT(app, 0);
}

TEST_F(PathNameFolders, APotentialNameNeedsOnlyItsFolder)
{
    int16_t files = id_of(dir_ + "/My Files");
    int16_t path = 0;
    char name[KRO_FILENAME_MAX];
    std::string missing = dir_ + "/My Files/new.txt";
    // The strict call reports a missing file with the system's error number, whereas null and
    // empty names give -1. The lenient call accepts the same name, because its folder exists.
    EXPECT_EQ(path_frompathname(missing.c_str(), &path, name), ENOENT);
    ASSERT_EQ(path_frompotentialpathname(missing.c_str(), &path, name), 0);
    EXPECT_EQ(path, files);
    EXPECT_STREQ(name, "new.txt");
    // Only the last part of a name may be missing; a missing folder has no id to return.
    EXPECT_NE(path_frompotentialpathname((dir_ + "/nowhere/new.txt").c_str(), &path, name), 0);
    EXPECT_EQ(path_frompathname(nullptr, &path, name), -1);
    EXPECT_EQ(path_frompathname("", &path, name), -1);
    // The folder exists here, so the refusal is due to the 600 letters alone. An overlong file
    // name is turned down and not cut, unlike in path_nameconform.
    std::string longname = dir_ + "/" + std::string(600, 'n');
    EXPECT_NE(path_frompotentialpathname(longname.c_str(), &path, name), 0);
}

TEST_F(PathNameFolders, ANameWithAColonSurvivesTheRoundTrip)
{
    // A colon also ends a volume name and separates the parts in colon style, so this file name
    // could be split at the wrong place. The text in between is not checked, only that it leads
    // back.
    std::ofstream(dir_ + "/a:b.txt") << "x";
    int16_t top = id_of(dir_);
    char out[KRO_PATH_MAX];
    ASSERT_EQ(path_topathname(top, "a:b.txt", out), 0);
    int16_t path = 0;
    char name[KRO_FILENAME_MAX];
    ASSERT_EQ(path_frompathname(out, &path, name), 0);
    EXPECT_EQ(path, top);
    EXPECT_STREQ(name, "a:b.txt");
}

TEST_F(PathNameFolders, NativeNamesComeOutAsTheyAreOnDisk)
{
    int16_t files = id_of(dir_ + "/My Files");
    char out[KRO_PATH_MAX];
    ASSERT_EQ(path_tonativename(files, "new.txt", out), 0);
    EXPECT_EQ(std::string(out), dir_ + "/My Files/new.txt");
    // With path 0 the name is taken as a full name in itself, and no folder is put before it.
    ASSERT_EQ(path_tonativename(0, "/etc/hosts", out), 0);
    EXPECT_STREQ(out, "/etc/hosts");
    // The call allocates the text and passes it to the caller, who must release it with
    // sysmem_freeptr.
    uint16_t *units = nullptr;
    kro_int length = 0;
    ASSERT_EQ(path_topotentialunicodename(files, "x.html", &units, &length), 0);
    int16_t path = 0;
    char name[KRO_FILENAME_MAX];
    // No length is passed, so the text has to end with a zero unit.
    ASSERT_EQ(path_fromunicodepathname(units, &path, name, 1), 0);
    EXPECT_EQ(path, files);
    EXPECT_STREQ(name, "x.html");
    // The length counts UTF-16 units. It equals the number of bytes here because the name is plain
    // ASCII; an accented letter would take two bytes in UTF-8 but one unit.
    EXPECT_EQ(size_t(length), (dir_ + "/My Files/x.html").size());
    sysmem_freeptr(units);
}

//==============================================================================
// URLs.

TEST(PathUrl, EveryCharacterAUrlPathCannotHoldIsEscaped)
{
    struct Case {
        const char *native;
        const char *encoded;
    };
    // Escaping goes byte by byte, so the two UTF-8 bytes of the accented letter become "%C3%A9". A
    // number sign or question mark would otherwise begin the fragment or query, and the percent
    // sign is escaped so that decoding gives it back. Slashes stay, as they divide the path.
    const Case cases[] = {
        {"/Users/me/My Files/x.html", "/Users/me/My%20Files/x.html"},
        {"/a/b#c?d%e", "/a/b%23c%3Fd%25e"},
        {"/a/\"<q>\"", "/a/%22%3Cq%3E%22"},
        {"/caf\xC3\xA9", "/caf%C3%A9"},
        {"/a-b_c.d~e/f(1)+g=h;i:j@k", "/a-b_c.d~e/f(1)+g=h;i:j@k"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(path_urlencode(c.native), c.encoded) << c.native;
}

TEST_F(PathNameFolders, AFileFoundByNameGivesItsFileUrl)
{
    // With the lists set aside, the default folder set below is the only place searched, so a file
    // of the same name elsewhere cannot be found.
    pathlist_stash_for_tests();
    path_setdefault(id_of(dir_ + "/My Files"), 0);
    char url[KRO_PATH_MAX] = "unchanged";
    ASSERT_EQ(path_tourl("x.html", url), 0);
    // Two slashes belong to the scheme and the third begins the path. The space in the folder name
    // comes out escaped.
    EXPECT_EQ(std::string(url), "file://" + dir_ + "/My%20Files/x.html");
    // Filled again so that the failing call can be seen to leave the buffer alone;
    // path_topathname, by contrast, empties it.
    strcpy(url, "unchanged");
    EXPECT_EQ(path_tourl("missing.html", url), -1);
    EXPECT_STREQ(url, "unchanged");
    pathlist_unstash_for_tests();
}

//==============================================================================
// Name utilities and messages.

TEST(PathNameUtilities, NamesAreSplitAtTheirSeparators)
{
    struct Case {
        const char *name;
        const char *folder;  // path_splitnames
        const char *last;
        const char *lastname;  // path_lastname
        const char *after;     // path_namefrompathname
    };
    // The three functions differ at the edges. For "Boot:/a/b/", splitting and path_lastname
    // disregard the closing slash and give "b", while path_namefrompathname takes what follows it,
    // which is nothing. A name without separators counts as the folder when split, leaving the
    // last part empty.
    const Case cases[] = {
        {"Boot:/a/b", "Boot:/a", "b", "b", "b"},
        {"Boot:/a/b/", "Boot:/a", "b", "b", ""},
        {"a\\b", "a", "b", "b", "b"},
        {"plain", "plain", "", "plain", "plain"},
        {"/x", "", "x", "x", "/x"},  // the only separator first: given whole
    };
    for (const Case &c : cases) {
        char folder[KRO_PATH_MAX];
        char last[KRO_PATH_MAX];
        path_splitnames(c.name, folder, last);
        EXPECT_STREQ(folder, c.folder) << c.name;
        EXPECT_STREQ(last, c.last) << c.name;
        path_lastname(c.name, last);
        EXPECT_STREQ(last, c.lastname) << c.name;
        path_namefrompathname(c.name, last);
        EXPECT_STREQ(last, c.after) << c.name;
    }
}

TEST(PathNameUtilities, StylesSeparatorsAndPrefixesAreTold)
{
    struct Case {
        const char *name;
        int16_t style;
        char separator;
        int16_t relative;  // prefix length, 0: not relative
        int16_t hasseparators;
    };
    // Style and separator are separate answers. "C:\a" has backslash style but reports the colon,
    // and "a\b" has no recognised style, -1, yet reports its backslash. In "a/b:c" the slash
    // decides and the colon is part of a name.
    const Case cases[] = {
        {"Boot:/a", PATH_STYLE_SLASH, '/', 0, 1},   {"a/b:c", PATH_STYLE_SLASH, '/', 0, 1},
        {"Boot:a", PATH_STYLE_COLON, ':', 0, 1},    {"C:\\a", PATH_STYLE_BACKSLASH, ':', 0, 1},
        {"./a", PATH_STYLE_SLASH, '/', 2, 1},       {":a", PATH_STYLE_COLON, ':', 1, 1},
        {"a\\b", -1, '\\', 0, 1},                    {"plain", -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Starts at 9 so that a name which is not relative must be seen to set the length to 0.
        int16_t prefix = 9;
        EXPECT_EQ(path_getstyle(c.name), c.style) << c.name;
        EXPECT_EQ(path_getseparator(c.name), c.separator) << c.name;
        EXPECT_EQ(path_nameisrelative(c.name, &prefix), c.relative ? 1 : 0) << c.name;
        EXPECT_EQ(prefix, c.relative) << c.name;
        EXPECT_EQ(path_namehasseparators(c.name, nullptr), c.hasseparators) << c.name;
    }
}

TEST(PathNameUtilities, JoiningNeverDoublesASeparator)
{
    char out[KRO_PATH_MAX];
    ASSERT_EQ(path_concat(out, "Boot:/a", "b", '/'), 0);
    EXPECT_STREQ(out, "Boot:/a/b");
    // The first part already ends in a slash, so none is added.
    ASSERT_EQ(path_concat(out, "Boot:/", "b", '/'), 0);
    EXPECT_STREQ(out, "Boot:/b");
    // The joined name does not fit the buffer. Joining refuses it and empties the output, where
    // path_nameconform would cut it.
    EXPECT_EQ(path_concat(out, std::string(3000, 'a').c_str(), "b", '/'), -1);
    EXPECT_STREQ(out, "");
    strcpy(out, "Boot:a");
    path_finalseparator(out, PATH_STYLE_COLON);
    EXPECT_STREQ(out, "Boot:a:");
    // The name already ends in a separator, though of another style, and that is enough: it is
    // neither replaced nor followed by a slash.
    path_finalseparator(out, PATH_STYLE_SLASH);
    EXPECT_STREQ(out, "Boot:a:");
}

TEST_F(PathNameFolders, PathtestPostsTheResultAndTheFullName)
{
    pathlist_stash_for_tests();
    path_setdefault(id_of(dir_ + "/My Files"), 0);
    path_test(nullptr, gensym("x.html"), 0);
    path_test(nullptr, gensym("missing.html"), 0);
    pathlist_unstash_for_tests();
    // A file that is found gives two lines, the result and the full name; a missing one gives only
    // the line with its result, 2. The volume is 0 because the name is already complete without a
    // folder id.
    const std::vector<std::string> expected = {
        "result is 0", "filename is " + full(dir_ + "/My Files/x.html") + " and vol is 0", "result is 2"};
    EXPECT_EQ(kro_test::console_texts(), expected);
}

// A receiver that keeps the selector of the last message it got.
struct t_selrec {
    // Kept as the first member, so that a pointer to the object is also a pointer to the whole
    // structure.
    t_object ob;
    t_symbol *got;  // last selector, null before any
};

// Bound to "anything", it takes selectors that have no method of their own. That is needed here,
// as the selector will be a folder name.
void selrec_anything(t_selrec *x, t_symbol *s, kro_int ac, t_atom *av) { x->got = s; }

t_selrec *make_selrec(const char *bindname)
{
    // The class is made and registered on the first call and reused afterwards, so it is not
    // registered twice.
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("pathname_test_receiver", nullptr, nullptr, sizeof(t_selrec), nullptr, 0);
        class_addmethod(c, kro_native::as_method(&selrec_anything), "anything", A_GIMME, 0);
        class_register(gensym("nobox"), c);
    }
    auto *x = static_cast<t_selrec *>(object_alloc(c));
    // Binds the object to the symbol. A sender that is given only the name finds its receiver
    // here.
    gensym(bindname)->s_thing = &x->ob;
    return x;
}

TEST_F(PathNameFolders, SendapppathSendsTheApplicationFolderAsASelector)
{
    path_sendapppath(nullptr, gensym("pathname_test_nobody"));  // nothing bound: nothing happens
    t_selrec *x = make_selrec("pathname_test_app");
    path_sendapppath(nullptr, gensym("pathname_test_app"));
    ASSERT_NE(x->got, nullptr);
    // The folder name is the message itself, not an argument, and it ends in a slash so that a
    // file name can be put straight after it.
    EXPECT_EQ(std::string(x->got->s_name), full(dir_ + "/app/"));
    // Unbound before the object is freed; otherwise the symbol would keep pointing at freed
    // memory.
    gensym("pathname_test_app")->s_thing = nullptr;
    object_free(x);
}

}  // namespace
