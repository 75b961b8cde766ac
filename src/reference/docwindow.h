// docwindow.h - the documentation window: a locked patcher holding a "jweb"
// box under a "searchentry" box, made by the "kro" object's documentation
// commands ("showdoc", "opendoc", ...). One window is reused unless a new
// one is asked for. Window kinds ("document", "toc", "tutorial",
// "reference", "search") are "docstyle" objects: each places new windows by
// the rectangle kept as its preference ("docwindow_docrect" ...
// "docwindow_searchrect") and colours their patcher; "document" is also the
// kind of every name not in the table. The window is titled "Documentation"
// until its page reports a title, then "Documentation: <page title>". The browser
// commands ("browser_back", "browser_patch", "browser_web", ...) run through
// the view's owner. Main thread.
#pragma once

#include <string>
#include <vector>

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

void docwindow_initclass(void);
// The window in use (null when none).
t_object *docwindow_inuse(void);
// Deletes the temporary "kro" folder with the search pages.
void docwindow_cleanup(void);

KRO_EXTERN_C_END

// What the window's tests look at.
struct DocwindowState {
    t_object *patcher;     // not owned
    t_object *webbox;      // not owned
    t_object *searchentry; // not owned
    std::string url;
    std::string kind;
    double rect[4];
};
DocwindowState docwindow_state(t_object *window);
// The rectangle new windows of a kind get.
std::vector<double> docwindow_kindrect(const char *kind);
// The "docstyle" object of a kind, and its colour (null, empty: no such kind).
t_object *docwindow_kindstyle(const char *kind);
std::vector<double> docwindow_kindcolor(const char *kind);
// Records the window's rectangle for its kind (as when reused or freed).
void docwindow_updatestyle(t_object *window, const double *rect);
// Related documents of a folder key ("vignettes|intro"): names in menu order.
std::vector<std::string> docwindow_related_names(const char *key);
// Builds the related-documents table from a "docs" folder (native name).
void docwindow_buildrelated_from(const char *docs);
// The folder key of a page URL ("" when none).
std::string docwindow_related_parsekey(const std::string &url);
// Whether the first title stands before the second in the related lists.
bool docwindow_related_before(const char *a, const char *b);
// Replaces what "browser_web" hands the URL to (null: "launchbrowser" to "kro").
void docwindow_set_launcher(void (*launch)(const char *url));
// Replaces what shows the "browser_related" menu and answers the chosen
// item (null: the menu at the mouse).
void docwindow_set_relatedchooser(kro_int (*choose)(struct _jpopupmenu *menu));
// The web documentation site ("" disables "browser_web").
void docwindow_set_website(const char *base);
