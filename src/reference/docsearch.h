// docsearch.h - the documentation search page: the documents whose text
// holds the search text, asked of the documentation database ("sqlite" with
// "@db" "__kro5db__", docdb.h) with the text only ever bound, written as an
// HTML page "searchresults<n>.html" into the folder
// "kro/docwindow/search/results" of the program's private temporary folder.
//
// Every text put into the page is HTML-escaped and the pieces of program
// links are percent-encoded ("/" too), so a document's text or name never
// becomes markup. Main thread.
#pragma once

#include <string>

#include "kro/kro_types.h"

// Writes the page for text (non-empty): 0 and the page's native full name in
// *page, or -1 (nothing written when the database or a query fails; a line on
// standard output when the file cannot be made or ended).
int docsearch_write_page(const char *text, std::string *page);
// The page's excerpt of a document's text for the search text: cut around
// the first match, on character boundaries of UTF-8 text, " ..." when cut
// short, escaped, each match in <strong>.
std::string docsearch_excerpt(const std::string &content, const std::string &text);
// The number of the last page written (0 before the first).
kro_int docsearch_count(void);
// Text with "&", "<", ">", '"' and "'" as entities.
std::string docsearch_html_escape(const std::string &text);
