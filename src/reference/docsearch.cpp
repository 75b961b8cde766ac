// docsearch.cpp - the documentation search page (see docsearch.h).
//
// Invariant: a page is written only when all four queries answered; its file
// is made new (O_EXCL) in the private temporary folder and always closed.
#include "reference/docsearch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/locatefile.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "platform/guiprims.h"
#include "reference/docdb.h"
#include "files/path_internal.h"

namespace fs = std::filesystem;

namespace {

kro_int s_search_count = 0;  // pages written since start-up

// The column order is the index order of each record: rec[0] is the name, rec[1] the file name and
// rec[2] the text that write_results cuts its excerpt from.
const char *const k_select_docs = "SELECT DISTINCT name, filename, doc_content FROM docs";
// Two columns only, so a record of this query has no rec[2] and must go to write_help, not to
// write_results.
const char *const k_select_help = "SELECT DISTINCT name, filename FROM docs";
// Ends inside an open SQL quote: run_query appends the role and then the text that closes the
// quote and the bracket. The first "?" is parameter 1, the escaped search text.
const char *const k_query_tail =
    " \t\t\t JOIN objects on docs.object_id_ext = objects.object_id \t\t\t JOIN files on objects.file_id_ext = "
    "files.file_id \t\t\t WHERE doc_content LIKE '%' || ? || '%' ESCAPE '\\' AND role_id_ext IN \t\t\t (SELECT "
    "role_id FROM roles WHERE rolename = '";

struct List {
    const char *role;     // the documents' role in the database
    const char *heading;  // the heading's format, with the count
    t_object *result;     // the query's result; owned
};

// The bound value: "%", "_" and "\" stand for themselves in LIKE.
std::string like_value(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // The escape character needs escaping too, or a backslash typed by the user would change
        // the meaning of what follows it. "50%_a" becomes "50\%\_a".
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// The documents of a role that contain the text; a document named as the
// text is (a class's page for its class name, whatever the case) comes
// first, the others follow in the database's order.
bool run_query(t_object *db, const char *select, const char *role, const std::string &text, t_object **result)
{
    // The role can be joined into the statement because it comes from the fixed table in
    // docsearch_write_page; the search text goes in as bound values. The comparison with ?2 yields
    // 1 or 0, so DESC puts the equal names first and doc_id orders the rest.
    std::string sql = std::string(select) + k_query_tail + role +
                      "') AND VALIDITY = 1 ORDER BY lower(name) = lower(?2) DESC, docs.doc_id";
    t_atom values[2];
    atom_setsym(&values[0], gensym(like_value(text).c_str()));
    // The plain text, without the LIKE escapes: it is compared with "=", where an added backslash
    // would stop a name such as "my_name" from matching.
    atom_setsym(&values[1], gensym(text.c_str()));
    return sqlite_execstring_safe(db, sql.c_str(), result, 2, values) == 0;
}

// Writes one line to the page; a failed write is reported and counted out.
void writeline(int fd, kro_int *bytes, const std::string &line)
{
    std::string out = line + "\n";
    // The count grows by what write returned, not by the length of the line, because write_file
    // later sets the file's end from it.
    ssize_t n = write(fd, out.data(), out.size());
    if (n < 0)
        cpost("docwindow: error writing search results (%d)\n", errno);
    else
        *bytes += kro_int(n);
}

std::string percent_encoded(const std::string &piece)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned so that bytes from 128 up are valid arguments for isalnum and the shift
    // below gives an index from 0 to 15.
    for (unsigned char c : piece) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // High half first, then the low half: "/" is 0x2F, which gives "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Tells UTF-8 from the older 8-bit text by the shape of its sequences: each lead byte sets a
// length and that many bytes less one must be continuations. Empty text counts as valid.
bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. Zero marks
        // a byte that cannot begin a sequence, such as a stray continuation byte.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Tested before the inner loop, which would otherwise read past the end when the text
        // stops in the middle of a sequence.
        if (!n || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

bool continuation(const std::string &s, size_t i)
{
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// Tab and line feed become spaces; in 8-bit text also the non-breaking
// space, dash and curly quotes of the documents' old encoding.
void replace_bytes(std::string &s, bool eightbit)
{
    for (char &ch : s) {
        // Unsigned, since a signed char would be negative for 202 and the other high values. In
        // UTF-8 those values are lead bytes, so replacing them there would break characters; hence
        // the eightbit condition.
        auto c = static_cast<unsigned char>(ch);
        if (c == '\t' || c == '\n' || (eightbit && c == 202))
            ch = ' ';
        else if (eightbit && c == 209)
            ch = '-';
        else if (eightbit && (c == 210 || c == 211))
            ch = '"';
        else if (eightbit && (c == 212 || c == 213))
            ch = '\'';
    }
}

// Matches are looked for in the raw excerpt and each piece is escaped on its own, so the tags
// added here stay markup and a search for "<" still finds its character.
std::string highlighted(const std::string &excerpt, const std::string &text)
{
    std::string out;
    size_t from = 0;
    // Empty text has to be kept out: find would succeed at the same place each time and the loop
    // would never advance.
    for (size_t at; !text.empty() && (at = excerpt.find(text, from)) != std::string::npos; from = at + text.size())
        out += docsearch_html_escape(excerpt.substr(from, at - from)) + "<strong>" + docsearch_html_escape(text) +
               "</strong>";
    return out + docsearch_html_escape(excerpt.substr(from));
}

// The native name of the file found by name in the search path ("" when none).
std::string located(const std::string &name, std::string *url)
{
    char found[KRO_FILENAME_MAX];
    // A name that does not fit with its terminating zero counts as not found, rather than being
    // cut to the name of another file.
    if (name.size() >= sizeof found)
        return "";
    std::snprintf(found, sizeof found, "%s", name.c_str());
    int16_t path = 0;
    t_fourcc type = 0;
    char native[KRO_PATH_MAX], link[KRO_PATH_MAX];
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0 || path_tonativename(path, found, native) != 0 ||
        path_tourl(name.c_str(), link) != 0)
        return "";
    *url = link;
    return native;
}

void write_results(int fd, kro_int *bytes, t_object *result, const std::string &text)
{
    writeline(fd, bytes, "\t<ul>");
    while (const char *const *rec = sqlresult_nextrecord(result)) {
        std::string url;
        // A document whose file cannot be located has no link target, so it is left out of the
        // list.
        if (located(rec[1], &url).empty())
            continue;
        writeline(fd, bytes,
                  "\t\t<li><a href=\"" + docsearch_html_escape(url) + "\">" + docsearch_html_escape(rec[0]) + "</a>");
        // The excerpt arrives already escaped and with its highlighting; escaping it again would
        // show the tags as text. This line also closes the item opened by the line before.
        writeline(fd, bytes, "\t\t<p>" + docsearch_excerpt(rec[2], text) + "</p></li>");
    }
    writeline(fd, bytes, "\t</ul>");
}

void write_help(int fd, kro_int *bytes, t_object *result)
{
    writeline(fd, bytes, "\t<div class='header2'>Help Patchers (" + std::to_string(sqlresult_numrecords(result)) +
                             " results)</div>");
    writeline(fd, bytes, "\t<ul>");
    while (const char *const *rec = sqlresult_nextrecord(result)) {
        // "/" separates the two pieces of the link, so one inside the name must be encoded.
        std::string file = percent_encoded(rec[1]);
        writeline(fd, bytes, "\t\t<li><a href=\"kro:openfilefront/" + file + "/" + file + "\">" +
                                 docsearch_html_escape(rec[0]) + "</a></li>");
    }
    writeline(fd, bytes, "\t</ul>");
}

// The style sheet's path climbs three folders, from "kro/docwindow/search/results" to "kro", where
// copy_styles puts that file. Moving the page means changing this path too.
const char *const k_header =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\t<html xmlns=\"http://www.w3.org/1999/xhtml\">\t"
    "<head>\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\t<title>Search "
    "Results</title>\t<link rel=\"stylesheet\" href=\"../../../_q37_common.css\" type=\"text/css\" />\t</head>\t<body>";

void write_lines(int fd, kro_int *bytes, List *lists, const std::string &text)
{
    kro_int total = 0;
    for (int i = 0; i < 4; i++)
        total += sqlresult_numrecords(lists[i].result);
    // Opens three nested divs: the innermost is closed after the total, the other two by the last
    // line of the page.
    for (const char *line : {k_header, "<div class='basestyle'>", "<div class='searchresults'>", "\t<div class='bodytext'>"})
        writeline(fd, bytes, line);
    writeline(fd, bytes, "\t\t " + std::to_string(total) + " total search results");
    writeline(fd, bytes, "\t</div>");
    // The first three lists come from k_select_docs and have excerpts; the fourth has none and is
    // written by write_help. A role without results gets no heading.
    for (int i = 0; i < 3; i++) {
        kro_int n = sqlresult_numrecords(lists[i].result);
        if (n == 0)
            continue;
        writeline(fd, bytes, std::string("\t<div class='header2'>") + lists[i].heading + " (" + std::to_string(n) +
                                 " results)</div>");
        write_results(fd, bytes, lists[i].result, text);
    }
    if (sqlresult_numrecords(lists[3].result) > 0)
        write_help(fd, bytes, lists[3].result);
    writeline(fd, bytes, "</div></div></body></html>");
}

// The style files the page refers to, copied where missing: source below
// "docs" beside the program, folder below the temporary "kro" folder.
void copy_styles(const fs::path &kro)
{
    static const struct {
        const char *source, *folder;
    } styles[] = {{"_q37_common.css", ""},
                  {"_q37_common.xml", "docwindow"},
                  {"_q37_common.xsl", "docwindow"},
                  {"_q37_platform.xsl", "docwindow"},
                  {"vignettes/_q37_vig_common.xsl", "docwindow/search"},
                  {"vignettes/core/_q37_vig.xsl", "docwindow/search/results"}};
    char docs[KRO_PATH_MAX];
    if (path_tonativename(-1, "docs", docs) != 0)
        return;
    for (const auto &s : styles) {
        // Only the file name of the source is kept: "vignettes/core/_q37_vig.xsl" goes to
        // "kro/docwindow/search/results/_q37_vig.xsl".
        fs::path to = kro / s.folder / fs::path(s.source).filename();
        std::error_code ec;
        // Errors land in ec instead of being thrown, so a style file that cannot be copied does
        // not fail the page.
        if (!fs::exists(to, ec))
            fs::copy_file(fs::path(docs) / s.source, to, ec);
    }
}

int write_file(List *lists, const std::string &text, std::string *page)
{
    char temp[KRO_PATH_MAX];
    if (path_tonativename(path_tempfolder(), "", temp) != 0)
        return -1;
    fs::path kro = fs::path(temp) / "kro";
    fs::path results = kro / "docwindow" / "search" / "results";
    std::error_code ec;
    // Makes the parent folders as well, which copy_styles relies on. A failure here is not tested;
    // it shows when the file is created.
    fs::create_directories(results, ec);
    // Raised before the file is made, so a failed attempt uses up its number and the next one
    // tries a new name.
    s_search_count++;
    std::string name = "searchresults" + std::to_string(s_search_count) + ".html";
    std::string full = (results / name).string();
    int fd = guiprim_createfile(full.c_str(), true);
    if (fd < 0) {
        cpost("docwindow: %s - error %d creating temp file\n", name.c_str(), errno);
        return -1;
    }
    kro_int bytes = 0;
    write_lines(fd, &bytes, lists, text);
    // The outcome is kept rather than returned at once, so that the descriptor is closed on both
    // paths.
    bool ended = ftruncate(fd, off_t(bytes)) == 0;
    if (!ended)
        cpost("docwindow: %s - error %d creating eof\n", name.c_str(), errno);
    close(fd);
    copy_styles(kro);
    if (!ended)
        return -1;
    *page = full;
    return 0;
}

}  // namespace

std::string docsearch_html_escape(const std::string &text)
{
    std::string out;
    // One pass over the input, so the "&" of an entity just written is not escaped a second time.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string docsearch_excerpt(const std::string &content, const std::string &text)
{
    size_t match = text.empty() ? std::string::npos : content.find(text);
    // SQLite's LIKE by default ignores the case of ASCII letters while find does not, so a
    // document can be a result without an exact match; its excerpt then starts from the beginning.
    if (match == std::string::npos)
        match = 0;
    size_t start = match;
    // Looks back at most 49 bytes for the nearest capital, to begin at a likely sentence start. In
    // "See The cat", "cat" is at 8 and the "T" at 4, so the excerpt begins with "The". Without a
    // capital it begins at the match.
    for (size_t back = 0; back < 50 && back <= match; back++) {
        char c = content[match - back];
        if (c >= 'A' && c <= 'Z') {
            start = match - back;
            break;
        }
    }
    // Judged on the whole text, so the encoding does not depend on where the excerpt is cut.
    bool utf8 = valid_utf8(content);
    size_t end = content.size();
    if (end - start > 149) {
        // Counted from the match, not from the start: with a match at 1000 and a start at 960, the
        // first space from 1150 on ends the excerpt. When there is none, the excerpt runs to the
        // end of the text.
        size_t space = content.find(' ', match + 150);
        if (space != std::string::npos)
            end = space;
    }
    while (utf8 && end < content.size() && continuation(content, end))
        end++;
    std::string excerpt = content.substr(start, end - start);
    replace_bytes(excerpt, !utf8);
    std::string out = highlighted(excerpt, text);
    if (excerpt.size() > 150)
        out += " ...";
    return out;
}

kro_int docsearch_count(void) { return s_search_count; }

int docsearch_write_page(const char *text, std::string *page)
{
    if (!text || !*text || !page)
        return -1;
    sqlite_initclass();  // made on first use: other modules take a loaded "sqlite" for theirs
    t_atom args[2];
    atom_setsym(&args[0], gensym("@db"));
    atom_setsym(&args[1], gensym("__kro5db__"));
    auto *db = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("sqlite"), 2, args));
    if (!db)
        return -1;
    // The order is that of the page, and the helpfile row must stay last: the query loop and
    // write_lines both treat index 3 as the help list.
    List lists[4] = {{"vignette", "Vignettes", nullptr},
                     {"tutorial", "Tutorials", nullptr},
                     {"reffile", "Reference Pages", nullptr},
                     {"helpfile", "Help Patchers", nullptr}};
    bool ok = true;
    // run_query stands left of "&&" so that it runs even after an earlier failure, while ok stays
    // false once any query has failed.
    for (int i = 0; i < 4; i++)
        ok = run_query(db, i == 3 ? k_select_help : k_select_docs, lists[i].role, text, &lists[i].result) && ok;
    int result = ok ? write_file(lists, text, page) : -1;
    // Reached whether or not the page was written; a result still null was never set by its query.
    for (List &l : lists)
        if (l.result)
            object_free(l.result);
    object_free(db);
    return result;
}
