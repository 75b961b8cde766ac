// docdb.cpp - the documentation database: built from the "docs" folder, and
// served read-only by the "sqlite" class with every outside value bound
// (see docdb.h).
#include "reference/docdb.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/locatefile.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/refpage.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/xmltree.h"
#include "files/path_internal.h"
#include "obex/xmltree_internal.h"
#include "obex/refpage_internal.h"

using kro_native::as_method;
namespace fs = std::filesystem;

//==============================================================================
// Building.

namespace {

// Run once by docdb_build on a fresh file. The tables are created without IF NOT EXISTS, so the
// script fails on a file that already holds them. The _ext columns carry ids of other tables but
// declare no REFERENCES, so the matching is kept by insert alone. The role ids written here must
// agree with the numbers in collect's table of suffixes.
const char *const k_schema =
    "CREATE TABLE files (file_id INTEGER PRIMARY KEY, filename TEXT NOT NULL);"
    "CREATE TABLE objects (object_id INTEGER PRIMARY KEY, name TEXT NOT NULL, file_id_ext INTEGER NOT NULL);"
    "CREATE TABLE roles (role_id INTEGER PRIMARY KEY, rolename TEXT NOT NULL UNIQUE);"
    "CREATE TABLE docs (doc_id INTEGER PRIMARY KEY, object_id_ext INTEGER NOT NULL, role_id_ext INTEGER NOT NULL,"
    " doc_content TEXT NOT NULL, VALIDITY INTEGER NOT NULL DEFAULT 1);"
    "INSERT INTO roles (role_id, rolename) VALUES (1, 'reffile'), (2, 'vignette'), (3, 'tutorial'), (4, 'helpfile');";

struct Document {
    std::string filename;  // file name alone: the search page finds it by name
    std::string name;      // the title shown
    std::string content;   // the searchable text
    int role;              // 1 reffile, 2 vignette, 3 tutorial, 4 helpfile
};

// The length test comes first because s.size() - n is unsigned and would wrap round for a name
// shorter than the suffix.
bool ends_with(const std::string &s, const char *suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The words of the text without the reference generator's placeholders,
// which stand for texts nobody has written yet: nothing to find.
std::string without_placeholders(const std::string &text)
{
    // Compared with whole words only: "INLET_NAME" is dropped, but "INLET_NAME," with its comma
    // stays.
    static const char *const k_placeholders[] = {"TEXT_HERE",   "INLET_NAME",  "OUTLET_NAME",
                                                 "OBJARG_NAME", "OBJARG_TYPE", "ARG_NAME"};
    std::string out;
    std::istringstream words(text);
    // Splitting on white space also turns line breaks and runs of blanks into single spaces, so
    // "Sets  INLET_NAME gain" becomes "Sets gain".
    for (std::string w; words >> w;) {
        if (std::any_of(std::begin(k_placeholders), std::end(k_placeholders),
                        [&](const char *p) { return w == p; }))
            continue;
        out += out.empty() ? "" : " ";
        out += w;
    }
    return out;
}

// The searchable text and title of an XML document file; false when it
// cannot be read.
bool page_text(const fs::path &file, Document &d)
{
    // Read in binary so that the bytes reach the parser unchanged, with a length that matches
    // them.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    t_xmltree_document *doc = xmltree_document_new();
    bool ok = doc && xmltree_document_read_frombuffer(doc, s.c_str(), kro_int(s.size())) == 0;
    if (ok) {
        t_refpage_text t = {nullptr, 0};
        char *title = nullptr;
        // One walk over the tree fills both the text buffer and the title. The value returned is
        // taken as the length of the text, so the string is built from pointer and length, not up
        // to a terminating zero.
        kro_int end = object_refpage_text_from_node(&doc->xd_node, &t, 0, &title, 1);
        d.content = t.text ? without_placeholders(std::string(t.text, size_t(end))) : std::string();
        if (title && title[0])
            d.name = title;
        // Both buffers are released here, after d has taken its own copies.
        sysmem_freeptr(title);
        sysmem_freeptr(t.text);
    }
    if (doc)
        object_free(doc);
    return ok;
}

// Takes a help patcher's whole source as searchable text, with no parsing and no placeholder
// filter; d.name keeps the name collect gave it.
bool help_text(const fs::path &file, Document &d)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    d.content = text.str();
    // A file that could not be opened leaves the stream failed and the content empty, which gives
    // false. An empty file that did open still counts as read.
    return bool(in) || !d.content.empty();
}

// Walks the folder and its subfolders and turns each file with a known suffix into a Document;
// files with other suffixes, and pages that cannot be read, are passed over without an error.
std::vector<Document> collect(const fs::path &docs)
{
    static const struct {
        const char *suffix;
        int role;
    } kinds[] = {{".kroref.xml", 1}, {".krovig.xml", 2}, {".krotut.xml", 3}, {".krohelp", 4}};
    std::vector<Document> out;
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(docs))
        if (e.is_regular_file())
            files.push_back(e.path());
    // Directory iteration has no fixed order. Sorting makes the ids that docdb_build hands out
    // depend only on the paths and not on the file system.
    std::sort(files.begin(), files.end());
    for (const fs::path &f : files) {
        std::string name = f.filename().string();
        for (const auto &k : kinds) {
            if (!ends_with(name, k.suffix))
                continue;
            // The title starts as the file name without its suffix, so "gain.kroref.xml" gives
            // "gain"; page_text replaces it when the page has a title of its own.
            Document d{name, name.substr(0, name.size() - std::strlen(k.suffix)), "", k.role};
            if (k.role == 4 ? help_text(f, d) : page_text(f, d))
                out.push_back(d);
        }
    }
    return out;
}

// Writes one document as a row in each of files, objects and docs, all three under the same id, so
// a docs row finds its object and file by that number. It runs inside the transaction docdb_build
// has opened, and false makes the caller drop the whole build.
bool insert(sqlite3 *db, const Document &d, int id)
{
    sqlite3_stmt *st = nullptr;
    const char *sql = "INSERT INTO files VALUES (?1, ?2); INSERT INTO objects VALUES (?1, ?3, ?1);"
                      "INSERT INTO docs (doc_id, object_id_ext, role_id_ext, doc_content) VALUES (?1, ?1, ?4, ?5);";
    const char *tail = sql;
    // Each prepare compiles one statement and moves tail to the start of the next; the loop ends
    // when tail reaches the terminating zero.
    while (tail && *tail) {
        if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK)
            return false;
        if (!st)
            break;
        // SQLite's count is the highest parameter number, not how many are used. The objects
        // statement uses ?1 and ?3, so the count is 3 and index 2 has no name; it then falls back
        // to i and gets a value the statement ignores.
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); i++) {
            const char *p = sqlite3_bind_parameter_name(st, i);
            int which = p ? std::atoi(p + 1) : i;
            if (which == 1)
                sqlite3_bind_int(st, i, id);
            else if (which == 2)
                sqlite3_bind_text(st, i, d.filename.c_str(), -1, SQLITE_TRANSIENT);
            else if (which == 3)
                sqlite3_bind_text(st, i, d.name.c_str(), -1, SQLITE_TRANSIENT);
            else if (which == 4)
                sqlite3_bind_int(st, i, d.role);
            else
                sqlite3_bind_text(st, i, d.content.c_str(), -1, SQLITE_TRANSIENT);
        }
        bool done = sqlite3_step(st) == SQLITE_DONE;
        // Finalized before the result is looked at, since a statement left open would keep
        // sqlite3_close from closing the database.
        sqlite3_finalize(st);
        if (!done)
            return false;
    }
    return true;
}

}  // namespace

int docdb_build(const char *docsfolder, const char *dbfile)
{
    std::error_code ec;
    if (!fs::is_directory(docsfolder, ec)) {
        std::fprintf(stderr, "docdb: %s is not a folder\n", docsfolder);
        return -1;
    }
    // The database is built under a temporary name and renamed only when complete, so a build that
    // fails on the way leaves an existing dbfile as it was. A leftover from an earlier run is
    // removed first, because the schema needs an empty file.
    std::string temp = std::string(dbfile) + ".part";
    fs::remove(temp, ec);
    sqlite3 *db = nullptr;
    // From here each step runs only if the ones before it succeeded, so the first failure skips
    // the rest and leads to the clean-up below.
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    // One transaction around the schema and all rows spares a disk sync for each insert.
    ok = ok && sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, k_schema, nullptr, nullptr, nullptr) == SQLITE_OK;
    int id = 1;
    for (const Document &d : ok ? collect(docsfolder) : std::vector<Document>{})
        ok = ok && insert(db, d, id++);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "docdb: %s\n", db ? sqlite3_errmsg(db) : "cannot open");
    // Needed after a failed open too, as SQLite usually hands out a handle even then. It comes
    // after sqlite3_errmsg, which reads from the handle, and before the rename, so that the file
    // is no longer open when it moves.
    sqlite3_close(db);
    if (ok)
        fs::rename(temp, dbfile, ec);
    else
        fs::remove(temp, ec);
    return ok && !ec ? 0 : -1;
}

//==============================================================================
// The classes.

namespace {

// The header must stay the first member: the methods cast between t_object and this struct.
struct t_sqlite {
    t_object ob;    // header
    sqlite3 *db;    // the open database (read-only), or null; owned
};

// Holds copies of all the rows, so it no longer depends on the statement or the database it came
// from.
struct t_sqlresult {
    t_object ob;                                   // header
    std::vector<std::vector<std::string>> *rows;   // every record's column texts; owned
    std::vector<const char *> *current;            // the record handed out last, zero-ended; owned
    size_t next;                                   // index of the next record
};

t_class *s_sqlite_class = nullptr;
t_class *s_sqlresult_class = nullptr;

// The file a database name stands for: "__kro5db__" is the documentation
// database, any other name a file found in the search path.
std::string database_file(t_symbol *name)
{
    // The result of the search is a folder id and a name, which path_tonativename joins into the
    // native path SQLite needs.
    std::string file = std::strcmp(name->s_name, "__kro5db__") == 0 ? "kro5db.sqlite" : name->s_name;
    char found[KRO_FILENAME_MAX];
    std::snprintf(found, sizeof found, "%s", file.c_str());
    int16_t path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0)
        return "";
    char native[KRO_PATH_MAX];
    if (path_tonativename(path, found, native) != 0)
        return "";
    return native;
}

void *sqlite_new(t_symbol *, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_sqlite *>(object_alloc(s_sqlite_class));
    if (!x)
        return nullptr;
    x->db = nullptr;
    // Looks at neighbouring pairs of atoms, so "@db" may stand anywhere but must be followed by a
    // symbol; a last "@db" with nothing after it is ignored.
    for (kro_int i = 0; i + 1 < ac; i++) {
        if (av[i].a_type != A_SYM || std::strcmp(av[i].a_w.w_sym->s_name, "@db") != 0 || av[i + 1].a_type != A_SYM)
            continue;
        std::string file = database_file(av[i + 1].a_w.w_sym);
        // A missing database is no error: every query then answers -1.
        if (file.empty() || sqlite3_open_v2(file.c_str(), &x->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // A failed open can still leave a handle to release; closing null does nothing.
            sqlite3_close(x->db);
            x->db = nullptr;
        }
    }
    return x;
}

void sqlite_free(t_sqlite *x) { sqlite3_close(x->db); }

void sqlresult_free(t_sqlresult *r)
{
    delete r->rows;
    delete r->current;
}

// Binds the atoms in order to the statement's parameters. The counts must match exactly, so a
// query with two "?" and one atom is refused and does not run with a NULL in the gap.
bool bind(sqlite3_stmt *st, kro_int ac, const t_atom *av)
{
    if (sqlite3_bind_parameter_count(st) != ac)
        return false;
    // SQLite numbers parameters from 1, atoms from 0. SQLITE_TRANSIENT makes SQLite copy the text,
    // and an atom that is neither long, float nor symbol is bound as NULL.
    for (kro_int i = 0; i < ac; i++) {
        int rc = SQLITE_OK;
        if (av[i].a_type == A_LONG)
            rc = sqlite3_bind_int64(st, int(i) + 1, av[i].a_w.w_long);
        else if (av[i].a_type == A_FLOAT)
            rc = sqlite3_bind_double(st, int(i) + 1, av[i].a_w.w_float);
        else if (av[i].a_type == A_SYM)
            rc = sqlite3_bind_text(st, int(i) + 1, av[i].a_w.w_sym->s_name, -1, SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(st, int(i) + 1);
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// The same query with the out result as last argument; the status code travels back in the
// pointer, so success (0) arrives as null.
void *sqlite_execparams(t_sqlite *x, const char *sql, kro_int ac, const t_atom *av, t_object **result)
{
    return reinterpret_cast<void *>(sqlite_execstring_safe(&x->ob, sql, result, ac, av));
}

}  // namespace

kro_int sqlite_execstring_safe(t_object *ob, const char *sql, t_object **result, kro_int ac, const t_atom *av)
{
    auto *x = reinterpret_cast<t_sqlite *>(ob);
    // Cleared before any check, so that every failure below leaves the caller with null.
    if (result)
        *result = nullptr;
    if (!x || !x->db || !sql || !result || ac < 0 || (ac && !av))
        return -1;
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    // Text left after the first statement is refused, which keeps a call to one statement. An
    // empty query compiles to a null statement and is refused as well.
    if (sqlite3_prepare_v2(x->db, sql, -1, &st, &tail) != SQLITE_OK || !st || (tail && *tail) || !bind(st, ac, av)) {
        sqlite3_finalize(st);
        return -1;
    }
    // Owned here until the result object exists, so the early returns below free the rows.
    auto rows = std::make_unique<std::vector<std::vector<std::string>>>();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); c++) {
            const unsigned char *t = sqlite3_column_text(st, c);
            // SQLite's text pointer is only good until the next step, hence the copy. A NULL
            // column becomes an empty string and cannot be told from one afterwards.
            row.emplace_back(t ? reinterpret_cast<const char *>(t) : "");
        }
        rows->push_back(std::move(row));
    }
    sqlite3_finalize(st);
    // The loop also ends on an error; the rows read so far are then dropped and no partial result
    // is given.
    if (rc != SQLITE_DONE)
        return -1;
    auto *r = static_cast<t_sqlresult *>(object_alloc(s_sqlresult_class));
    if (!r)
        return -1;
    r->rows = rows.release();
    r->current = new std::vector<const char *>();
    r->next = 0;
    *result = &r->ob;
    return 0;
}

// Counts all records of the result, however many nextrecord has already handed out.
kro_int sqlresult_numrecords(t_object *ob)
{
    return ob ? kro_int(reinterpret_cast<t_sqlresult *>(ob)->rows->size()) : 0;
}

const char *const *sqlresult_nextrecord(t_object *ob)
{
    auto *r = reinterpret_cast<t_sqlresult *>(ob);
    if (!r || r->next >= r->rows->size())
        return nullptr;
    // The strings handed out point into rows, which does not change after the query; only the
    // pointer array in current is refilled by each call. A record of two columns gives two
    // pointers and a closing null.
    const auto &row = (*r->rows)[r->next++];
    r->current->clear();
    for (const std::string &s : row)
        r->current->push_back(s.c_str());
    r->current->push_back(nullptr);
    return r->current->data();
}

void sqlite_initclass(void)
{
    // A second call returns here and does not register the classes again. The first must come
    // before any sqlite object is made, since sqlite_new and the query allocate from these class
    // pointers.
    if (s_sqlite_class)
        return;
    t_class *c = class_new("sqlite", as_method(sqlite_new), as_method(sqlite_free), kro_int(sizeof(t_sqlite)),
                           nullptr, A_GIMME, 0);
    class_addmethod(c, as_method(sqlite_execstring_safe), "execstring_safe", A_CANT, 0);
    class_addmethod(c, as_method(sqlite_execparams), "execparams", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_sqlite_class = c;
    // No constructor is given: results are made by sqlite_execstring_safe, which fills in the
    // vectors that the other methods use without a check.
    c = class_new("sqlresult", nullptr, as_method(sqlresult_free), kro_int(sizeof(t_sqlresult)), nullptr, 0);
    class_addmethod(c, as_method(sqlresult_numrecords), "numrecords", A_CANT, 0);
    class_addmethod(c, as_method(sqlresult_nextrecord), "nextrecord", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_sqlresult_class = c;
}
