// docdb_test.cpp - the documentation database built from a docs folder, and
// the "sqlite" class: read-only, with outside text only ever bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "reference/docdb.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"

namespace {

// The first "?" takes the search text, already escaped, and the SQL puts the surrounding percent
// signs on; the second takes the role name. The name must stay the first column, because the
// callers read rec[0]. The doubled backslash in the C++ text reaches SQL as one, the same
// character like_escaped() puts in front.
const char *const k_query =
    "SELECT DISTINCT name, filename, doc_content FROM docs JOIN objects on docs.object_id_ext = objects.object_id "
    "JOIN files on objects.file_id_ext = files.file_id WHERE doc_content LIKE '%' || ? || '%' ESCAPE '\\' AND "
    "role_id_ext IN (SELECT role_id FROM roles WHERE rolename = ?) AND VALIDITY = 1";

// The value bound for a search text: "%", "_" and "\" stand for themselves.
std::string like_escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // The backslash has to be escaped too, since it is the escape character of the query.
        // "100% a_b" becomes "100\% a\_b", and a lone backslash becomes two.
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Each test gets its own small docs folder, a database built from it and an open "sqlite" object.
// The tests go through search(), which escapes the text, binds it with the role and hands back
// plain names.
class DocdbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kernel comes up first, then the class is registered; object_new_typed() below needs
        // both to find "sqlite" by name.
        kro_test_kernel_init();
        sqlite_initclass();
        std::filesystem::create_directories(dir.file("docs/refpages/kro-ref"));
        std::filesystem::create_directories(dir.file("docs/help"));
        // This digest holds the one "%" and the one "_" in the fixture texts, which the test of
        // literal wildcards relies on.
        write("docs/refpages/kro-ref/gate.kroref.xml",
              "<q37object name=\"gate\"><digest>the gate and the gate, 100% a_b</digest></q37object>");
        write("docs/refpages/kro-ref/loadbang.kroref.xml",
              "<q37object name=\"loadbang\"><digest>Send a bang</digest><description>TEXT_HERE</description>"
              "<methodlist><method name=\"set\"><arglist><arg id=\"0\" name=\"ARG_NAME\"/></arglist>"
              "</method></methodlist></q37object>");
        write("docs/help/loadbang.krohelp", "{ \"patcher\": { \"boxes\": [] }, \"text\": \"loadbang help\" }");
        // The source files must all be written by now, because the build reads the folder as it
        // stands. A failed assertion here ends SetUp, and the test body is then not run.
        ASSERT_EQ(docdb_build(dir.file("docs").c_str(), dir.file("docs/kro5db.sqlite").c_str()), 0);
        t_atom args[2];
        atom_setsym(&args[0], gensym("@db"));
        atom_setsym(&args[1], gensym(dir.file("docs/kro5db.sqlite").c_str()));
        db = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("sqlite"), 2, args));
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override { object_free(db); }

    void write(const std::string &relative, const std::string &text) { std::ofstream(dir.file(relative)) << text; }

    // The names found for the text in the role, or {"error"}.
    std::vector<std::string> search(const std::string &text, const char *role = "reffile")
    {
        t_atom v[2];
        atom_setsym(&v[0], gensym(like_escaped(text).c_str()));
        atom_setsym(&v[1], gensym(role));
        t_object *r = nullptr;
        // A refused query comes back as the single name "error", so it can't pass for an empty
        // result in a test that expects no matches.
        if (sqlite_execstring_safe(db, k_query, &r, 2, v) != 0)
            return {"error"};
        std::vector<std::string> names;
        // The names are copied into strings while the result is alive, so the vector stays valid
        // after the result object is freed below.
        while (const char *const *rec = sqlresult_nextrecord(r))
            names.push_back(rec[0]);
        EXPECT_EQ(sqlresult_numrecords(r), kro_int(names.size()));
        object_free(r);
        return names;
    }

    // This member is destroyed after TearDown has run, so the database object is freed while its
    // folder object still exists.
    kro_test::TempDir dir;
    t_object *db = nullptr;
};

TEST_F(DocdbTest, FindsPagesAndHelpPatchersByTheirText)
{
    EXPECT_EQ(search("bang"), std::vector<std::string>{"loadbang"});
    EXPECT_EQ(search("gate"), std::vector<std::string>{"gate"});
    // The text stands in the help patcher, and the role "helpfile" selects it. With the default
    // role the same page name would come from the reference page.
    EXPECT_EQ(search("loadbang help", "helpfile"), std::vector<std::string>{"loadbang"});
    EXPECT_TRUE(search("zzqq").empty());
    // The generator's placeholders are not the page's text.
    EXPECT_TRUE(search("TEXT_HERE").empty());
    EXPECT_TRUE(search("ARG_NAME").empty());
    // "set" occurs just as the name of a method in the fixture, so finding it shows that names in
    // attributes are searchable as well as element text.
    EXPECT_EQ(search("set"), std::vector<std::string>{"loadbang"});
}

// The database built from the shipped documentation finds the everyday
// objects by name, each among the pages that mention it.
TEST(ShippedDocs, TheSearchFindsTheEverydayObjects)
{
    kro_test_kernel_init();
    sqlite_initclass();
    kro_test::TempDir dir;
    // The documentation is read from the source tree, while the database is written to the
    // temporary folder.
    const std::string docs = std::string(KRO_FIXTURES_DIR) + "/../../appdocs";
    ASSERT_EQ(docdb_build(docs.c_str(), dir.file("kro5db.sqlite").c_str()), 0);
    t_atom args[2];
    atom_setsym(&args[0], gensym("@db"));
    atom_setsym(&args[1], gensym(dir.file("kro5db.sqlite").c_str()));
    auto *db = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("sqlite"), 2, args));
    ASSERT_NE(db, nullptr);
    // None of these names holds "%", "_" or a backslash, so they are bound without like_escaped().
    for (const char *name : {"pack", "trigger", "print", "send", "receive", "expr", "route", "loadbang", "tcin"}) {
        t_atom v[2];
        atom_setsym(&v[0], gensym(name));
        atom_setsym(&v[1], gensym("reffile"));
        t_object *r = nullptr;
        ASSERT_EQ(sqlite_execstring_safe(db, k_query, &r, 2, v), 0);
        std::vector<std::string> found;
        while (const char *const *rec = sqlresult_nextrecord(r))
            found.push_back(rec[0]);
        object_free(r);
        // The query matches parts of words, so "pack" also finds a page that mentions "unpack".
        // The test therefore asks that the name is among the results, not that it stands alone.
        EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name;
    }
    object_free(db);
}

TEST_F(DocdbTest, HostileSearchTextsFindOnlyLiteralMatchesAndChangeNothing)
{
    // The whole file is kept as bytes, so a change anywhere in the database shows in the
    // comparison at the end.
    std::string before = kro_test::read_file(dir.file("docs/kro5db.sqlite"));
    struct {
        const char *text;
        std::vector<std::string> found;
    } cases[] = {
        {"x\" OR 1=1 --", {}},
        {"'; DROP TABLE docs; --", {}},
        {"%", {"gate"}},  // only the page holding a percent sign
        {"_", {"gate"}},  // only the page holding an underscore
        {"\\", {}},
    };
    // Unescaped, "%" would give the pattern "%%%" and match both reference pages. Escaped, it
    // gives "%\%%" and matches the gate page with its "100%".
    for (const auto &c : cases)
        EXPECT_EQ(search(c.text), c.found) << c.text;
    EXPECT_EQ(search("bang"), std::vector<std::string>{"loadbang"});  // the table is still there
    EXPECT_EQ(kro_test::read_file(dir.file("docs/kro5db.sqlite")), before);
}

TEST_F(DocdbTest, RefusesWritesSecondStatementsAndWrongValueCounts)
{
    // The three refused calls share this pointer, and it must still be null after them: a failure
    // hands out no result object to free.
    t_object *r = nullptr;
    EXPECT_NE(sqlite_execstring_safe(db, "DELETE FROM docs", &r, 0, nullptr), 0);
    EXPECT_NE(sqlite_execstring_safe(db, "SELECT 1; DELETE FROM docs", &r, 0, nullptr), 0);
    // The statement has one "?" but no value is given, and that mismatch must be an error rather
    // than a silent null.
    EXPECT_NE(sqlite_execstring_safe(db, "SELECT ?", &r, 0, nullptr), 0);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(search("bang"), std::vector<std::string>{"loadbang"});
}

}  // namespace
