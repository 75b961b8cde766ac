// docwindow.cpp - the documentation window, its kinds ("docstyle" objects)
// and their rectangle preferences, its related-documents table and browser
// commands, and the "searchentry" box it shows above the page (see
// docwindow.h).
//
// Invariant: s_inuse is the window reused by "showdoc"; it is cleared when
// that window goes. A window owns its patcher until the patcher's "free".
#include "reference/docwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "graphics/jmonitor.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/atomformat.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "reference/docdb.h"
#include "reference/docsearch.h"
#include "reference/searchentryview.h"
#include "patcher/windowpatcher.h"
#include "files/path_internal.h"
#include "kernel/binbuf_internal.h"

#ifndef KRO_DOCS_SITE
#define KRO_DOCS_SITE ""
#endif

using kro_native::as_method;
namespace fs = std::filesystem;

namespace {

struct t_docwindow {
    t_object ob;             // header
    t_object *patcher;       // the window's patcher, owned; null once it is being freed
    t_object *view;          // the patcher's first view, or null; not owned
    t_object *webbox;        // the "jweb" box; not owned
    t_symbol *url;           // the current document URL
    t_symbol *kind;          // the window kind
    double rect[4];          // the rectangle made with or last resized to
    t_object *searchentry;   // the "searchentry" box; not owned
};

// A window kind: an object of class "docstyle", one per kind, kept in the
// kind table by its name.
struct t_docstyle {
    t_object ob;             // header
    t_symbol *name;          // the kind's name, its key in the kind table
    double rect[4];          // where a new window of the kind goes
    kro_int usecount;        // windows made with the kind (counted only)
    double *storedrect;      // the kind's preference rectangle; not owned
    double color[4];         // the background of the window's patcher
};

// The five preference rectangles and the default colour.
double s_docwindow_docrect[4] = {100, 100, 500, 400};
double s_docwindow_tocrect[4] = {100, 100, 500, 400};
double s_docwindow_tutrect[4] = {600, 100, 300, 500};
double s_docwindow_refrect[4] = {500, 100, 400, 500};
double s_docwindow_searchrect[4] = {100, 100, 500, 400};
const double s_docwindow_defcolor[4] = {1, 1, 1, 1};

// The kinds, their preferences and the rectangles those keep.
const struct KindRow {
    const char *name, *pref, *label;
    double *stored;
} k_kinds[] = {
    {"document", "docwindow_docrect", "Document Window Location", s_docwindow_docrect},
    {"toc", "docwindow_tocrect", "TOC Window Location", s_docwindow_tocrect},
    {"tutorial", "docwindow_tutrect", "Tutorials Window Location", s_docwindow_tutrect},
    {"reference", "docwindow_refrect", "Reference Window Location", s_docwindow_refrect},
    {"search", "docwindow_searchrect", "Search Window Location", s_docwindow_searchrect},
};

struct RelatedDoc {
    std::string name;     // file name without the suffix
    std::string title;    // "" when the file gave none
    std::string patcher;  // "" when none
};

struct RelatedRecord {
    std::vector<RelatedDoc> docs;  // in menu order
    std::string suffix;
    bool patchers = false;         // some document names a patcher
    int mode = 0;                  // 1: reference pages
};

t_class *s_docwindow_class = nullptr;
t_class *s_docstyle_class = nullptr;
t_class *s_searchentry_class = nullptr;
std::map<t_symbol *, t_docstyle *> s_kinds;   // the kind table, by name
t_docstyle *s_defstyle = nullptr;             // the "document" kind, used for kinds not in the table
bool s_preferences_read = false;              // the rectangles were read from the preferences file
t_docwindow *s_inuse = nullptr;
std::map<std::string, RelatedRecord> s_related;  // read at first need from s_related_docs
std::string s_related_docs;  // the "docs" folder whose lists are still to be read; empty once read
void (*s_launcher)(const char *) = nullptr;
std::string s_website = KRO_DOCS_SITE;

// The kind of that name (null when not in the table).
t_docstyle *style_of(t_symbol *kind)
{
    auto it = kind ? s_kinds.find(kind) : s_kinds.end();
    return it == s_kinds.end() ? nullptr : it->second;
}

// Copies the kind's preference rectangle into the kind.
void docstyle_updaterect(t_docstyle *x)
{
    if (x->storedrect)
        std::copy(x->storedrect, x->storedrect + 4, x->rect);
}

void *docstyle_new(t_symbol *name, double *storedrect, const double *color)
{
    auto *x = static_cast<t_docstyle *>(object_alloc(s_docstyle_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->usecount = 0;
    x->storedrect = storedrect;
    std::copy(color, color + 4, x->color);
    docstyle_updaterect(x);
    s_kinds[name] = x;
    return x;
}

void docstyle_free(t_docstyle *x)
{
    auto it = s_kinds.find(x->name);
    if (it != s_kinds.end() && it->second == x)
        s_kinds.erase(it);
    if (s_defstyle == x)
        s_defstyle = nullptr;
}

//==============================================================================
// The search entry: shows a prompt, takes a text, tells its clients.

struct t_searchentry {
    t_jbox j_box;             // box header
    t_symbol *emptytext;      // the prompt
    kro_int output_on_keypress;
    kro_int repetitious;
    t_symbol *text;           // the text last entered
};

void *searchentry_new(t_symbol *, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_searchentry *>(object_alloc(s_searchentry_class));
    if (!x)
        return nullptr;
    x->emptytext = gensym("");
    x->text = gensym("");
    kro_int err = jbox_new(&x->j_box, 0, ac, av);
    x->j_box.object = reinterpret_cast<t_object *>(x);
    object_attach_byptr_register(x, x, _common_symbols->s_box);
    for (kro_int i = 0; i < ac; i++)
        if (av[i].a_type == A_OBJ)
            attr_dictionary_process(x, reinterpret_cast<t_dictionary *>(av[i].a_w.w_obj));
    if (err == 0)
        jbox_ready(&x->j_box);
    return x;
}

void searchentry_free(t_searchentry *x) { jbox_free(&x->j_box); }

// "entertext": the text typed and entered.
void searchentry_entertext(t_searchentry *x, t_symbol *, kro_int ac, t_atom *av)
{
    char *text = nullptr;
    kro_int size = 0;
    // The text as typed: the field hands it over as one symbol, whose
    // blanks, quotes, commas and backslashes are part of what is sought.
    atom_gettext(ac, av, &size, &text, ATOMTEXT_PLAIN_SYMBOLS);
    x->text = gensym(text ? text : "");
    sysmem_freeptr(text);
    object_notify(x, gensym("searchtext"), const_cast<char *>(x->text->s_name));
}

// A new view shows the box: its field goes over it.
void searchentry_newpatcherview(t_searchentry *x, t_object *view)
{
    searchentry_makefield(&x->j_box.b_ob, view, x->emptytext);
}

void searchentry_initclass()
{
    t_class *c = class_new("searchentry", as_method(searchentry_new), as_method(searchentry_free),
                           kro_int(sizeof(t_searchentry)), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR);  // "fontname", "fontsize": the field's font
    class_addmethod(c, as_method(searchentry_entertext), "entertext", A_GIMME, 0);
    class_addmethod(c, as_method(searchentry_newpatcherview), "newpatcherview", A_CANT, 0);
    class_addattr(c, attr_offset_new("emptytext", gensym("symbol"), 0, nullptr, nullptr,
                                     kro_int(offsetof(t_searchentry, emptytext))));
    class_addattr(c, attr_offset_new("output_on_keypress", gensym("long"), 0, nullptr, nullptr,
                                     kro_int(offsetof(t_searchentry, output_on_keypress))));
    class_addattr(c, attr_offset_new("repetitious", gensym("long"), 0, nullptr, nullptr,
                                     kro_int(offsetof(t_searchentry, repetitious))));
    class_register(_common_symbols->s_box, c);
    s_searchentry_class = c;
}

//==============================================================================
// Making a window.

t_symbol *url_from_name(t_symbol *name)
{
    if (!name || std::strstr(name->s_name, "://"))
        return name ? name : gensym("");
    char url[KRO_PATH_MAX];
    if (std::strlen(name->s_name) >= KRO_FILENAME_MAX || path_tourl(name->s_name, url) != 0) {
        // Not found: the name is loaded as it is, which shows no page, so the
        // console says which document is missing.
        error("docwindow: no document named %s", name->s_name);
        return name;
    }
    return gensym(url);
}

void seturl(t_docwindow *x, t_symbol *name)
{
    x->url = url_from_name(name);
}

void makepatcher(t_docwindow *x)
{
    t_docstyle *style = style_of(x->kind);
    if (!style)
        style = s_defstyle;
    if (!style)
        return;
    style->usecount++;
    std::copy(style->rect, style->rect + 4, x->rect);
    jmonitor_fitwindow(x->rect);  // its toolbar in reach on a small screen
    const double *c = style->color;
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title Documentation @bgcolor %.6f %.6f %.6f "
                                         "%.6f @presentation 0 @toolbarid docwindow",
                                         x->rect[0], x->rect[1], x->rect[2], x->rect[3], c[0], c[1], c[2], c[3]);
    x->patcher = windowpatcher_new(d);
    object_free(d);
    if (!x->patcher)
        return;
    object_attach_byptr_register(x, x->patcher, _common_symbols->s_nobox);
}

void makewebviewer(t_docwindow *x, t_symbol *name)
{
    seturl(x, name);
    double w = x->rect[2], h = x->rect[3];
    x->webbox = newobject_sprintf(x->patcher,
                                  "@kroclass jweb @url \"%s\" @patching_rect 0. 24. %.2f %.2f @scrollbars 1 "
                                  "@mirroractive 1 @patcher_title 1 @patcher_title_prefix Documentation @enablefind 1",
                                  x->url->s_name, w, h - 24);
    // The entry shows its text in the interface font.
    t_symbol *font = preferences_getsym(gensym("system_fontname"));
    x->searchentry = newobject_sprintf(x->patcher,
                                       "@kroclass searchentry @emptytext \"Search Documentation\" @patching_rect 1. 1. "
                                       "%.6f 22. @fontname %s @fontsize 11.6 @output_on_keypress 0 @repetitious 1",
                                       w - 2, quotestring(font && *font->s_name ? font->s_name : "Arial"));
    if (x->searchentry)
        object_attach_byptr_register(x, x->searchentry, _common_symbols->s_box);
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view) {
        object_attach_byptr(x, x->view);
        object_attr_setobj(x->view, gensym("owner"), &x->ob);
        // Typing in a new window goes into the search entry.
        if (x->searchentry)
            searchentry_focusfield(x->searchentry, x->view);
    }
}

// On the first window: each kind's rectangle as the preferences file holds
// it (an array of four numbers, read as whole numbers).
void read_preference_rects()
{
    if (s_preferences_read)
        return;
    s_preferences_read = true;
    for (const KindRow &k : k_kinds) {
        t_atom a;
        if (preferences_getatomforkey(gensym(k.pref), &a) != 0 || a.a_type != A_OBJ || !a.a_w.w_obj)
            continue;
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_method(a.a_w.w_obj, gensym("getatoms"), &ac, &av);
        if (ac != 4 || !av)
            continue;
        for (int i = 0; i < 4; i++)
            k.stored[i] = double(atom_getlong(av + i));
        if (t_docstyle *style = style_of(gensym(k.name)))
            docstyle_updaterect(style);
    }
}

void *docwindow_new(t_symbol *name, t_symbol *kind, kro_int newwindow)
{
    t_symbol *k = kind && kind->s_name[0] ? kind : gensym("document");
    if (!newwindow && s_inuse) {
        t_docwindow *x = s_inuse;
        docwindow_updatestyle(&x->ob, nullptr);
        x->kind = k;
        if (x->patcher)
            object_method(x->patcher, gensym("vis"));
        seturl(x, name);
        if (x->webbox)
            object_method(x->webbox, gensym("read"), x->url);
        return x;
    }
    auto *x = static_cast<t_docwindow *>(object_alloc(s_docwindow_class));
    if (!x)
        return nullptr;
    read_preference_rects();
    x->patcher = x->view = x->webbox = x->searchentry = nullptr;
    x->url = gensym("");
    x->kind = k;
    makepatcher(x);
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    object_method(x->patcher, gensym("vis"));
    makewebviewer(x, name);
    if (!newwindow)
        s_inuse = x;
    return x;
}

void docwindow_free(t_docwindow *x)
{
    docwindow_updatestyle(&x->ob, nullptr);
    if (s_inuse == x)
        s_inuse = nullptr;
    // The view and the search entry may outlive us while the patcher goes:
    // they must not tell a freed window of their own freeing.
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->searchentry)
        object_detach_byptr(x, x->searchentry);
    x->view = x->searchentry = nullptr;
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        t_object *p = x->patcher;
        x->patcher = nullptr;
        object_free(p);
    }
}

void docwindow_resize(t_docwindow *x)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x->view, gensym("rect"), &ac, &av) == 0 && ac == 4)
        for (int i = 0; i < 4; i++)
            x->rect[i] = atom_getfloat(av + i);
    sysmem_freeptr(av);
}

void show_search(t_docwindow *x, const char *text)
{
    std::string page;
    if (docsearch_write_page(text, &page) != 0)
        return;
    char url[KRO_PATH_MAX];
    t_symbol *u = gensym(("file://" + page).c_str());
    if (path_tourl(page.c_str(), url) == 0)
        u = gensym(url);
    x->url = u;
    if (x->webbox)
        object_attr_setsym(x->webbox, gensym("url"), u);
}

void docwindow_notify(t_docwindow *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("free") && sender && sender == x->view) {
        x->view = nullptr;
    } else if (msg == gensym("free") && sender && sender == x->searchentry) {
        x->searchentry = nullptr;
    } else if (msg == gensym("free") && sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
        object_free(x);
    } else if (msg == gensym("attr_modified") && sender == x->view && x->view) {
        t_symbol *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
        if (name == gensym("rect"))
            docwindow_resize(x);
    } else if (msg == gensym("searchtext") && data && *static_cast<const char *>(data)) {
        show_search(x, static_cast<const char *>(data));
    }
}

//==============================================================================
// Related documents.

// The value of the element's "name" (and its "private" flag) in the head of
// a document: 0 when read, -1 otherwise.
int getxmlkeystr(const std::string &text, const char *element, std::string *value, bool *priv)
{
    size_t at = text.find(std::string("<") + element);
    if (at == std::string::npos)
        return -1;
    size_t close = text.find('>', at);
    size_t name = text.find(" name=\"", at);
    if (name == std::string::npos || (close != std::string::npos && name > close))
        return -1;
    size_t from = name + 7, to = text.find('"', from);
    if (to == std::string::npos)
        return -1;
    std::string v = text.substr(from, to - from);
    static const struct {
        const char *entity, *c;
    } entities[] = {{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto &e : entities)
        for (size_t p; (p = v.find(e.entity)) != std::string::npos;)
            v.replace(p, std::strlen(e.entity), e.c);
    *value = v;
    if (priv) {
        size_t p = text.find(" private=\"", at);
        *priv = p != std::string::npos && (close == std::string::npos || p < close) &&
                std::atoi(text.c_str() + p + 10) != 0;
    }
    return 0;
}

void buildrelated(const fs::path &docs, const char *folder, const char *suffix, const char *sub,
                  const char *titleelem, const char *patcherelem, int mode)
{
    std::error_code ec;
    fs::path dir = docs / folder / sub;
    if (!fs::is_directory(dir, ec))
        return;
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(dir, ec))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    RelatedRecord rec;
    rec.suffix = suffix;
    rec.mode = mode;
    for (const fs::path &f : files) {
        std::string file = f.filename().string();
        size_t at = file.find(suffix);
        if (at == std::string::npos)
            continue;
        RelatedDoc d{file.substr(0, at), "", ""};
        if (titleelem || patcherelem) {
            std::ifstream in(f, std::ios::binary);
            std::string head(2048, '\0');
            in.read(head.data(), 2048);
            head.resize(size_t(in.gcount()));
            bool priv = false;
            if (titleelem && getxmlkeystr(head, titleelem, &d.title, &priv) == 0 && priv)
                continue;
            if (patcherelem && getxmlkeystr(head, patcherelem, &d.patcher, nullptr) == 0)
                rec.patchers = true;
        } else {
            d.title = d.name;
        }
        // Insertion sort as the list does it: before the first that does not stand before it.
        auto pos = rec.docs.begin();
        while (pos != rec.docs.end() && docwindow_related_before(pos->title.c_str(), d.title.c_str()) &&
               !docwindow_related_before(d.title.c_str(), pos->title.c_str()))
            ++pos;
        rec.docs.insert(pos, d);
    }
    if (!rec.docs.empty())
        s_related[std::string(folder) + "|" + sub] = rec;
}

// The related-documents table, read from the documentation folder the first
// time it is asked for: starting the program reads no page for it.
std::map<std::string, RelatedRecord> &related_table()
{
    if (!s_related_docs.empty()) {
        std::string docs = std::move(s_related_docs);
        docwindow_buildrelated_from(docs.c_str());
    }
    return s_related;
}

// The record and document name of the window's page; false when none.
bool page_record(t_docwindow *x, RelatedRecord **rec, std::string *element)
{
    std::string url = x->url ? x->url->s_name : "";
    std::map<std::string, RelatedRecord> &table = related_table();
    auto it = table.find(docwindow_related_parsekey(url));
    if (it == table.end())
        return false;
    *rec = &it->second;
    *element = url.substr(url.rfind('/') + 1);
    return true;
}

std::string patcher_of(t_docwindow *x)
{
    RelatedRecord *rec = nullptr;
    std::string element;
    if (!page_record(x, &rec, &element))
        return "";
    if (rec->mode == 1) {
        for (int i = 0; i < 2; i++)
            if (size_t dot = element.rfind('.'); dot != std::string::npos)
                element.resize(dot);
        return element + ".krohelp";
    }
    element = element.substr(0, element.find('.'));
    for (const RelatedDoc &d : rec->docs)
        if (d.name == element)
            return d.patcher;
    return "";
}

//==============================================================================
// Commands.

t_docwindow *self(void *x) { return static_cast<t_docwindow *>(x); }

// The web box answers its questions through a pointer.
kro_int ask(t_docwindow *x, const char *question)
{
    kro_int answer = 0;
    if (x->webbox)
        object_method(x->webbox, gensym(question), &answer);
    return answer;
}

kro_int cmd_fwd(void *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (self(x)->webbox)
        object_method(self(x)->webbox, gensym("forward"));
    return 0;
}
kro_int en_fwd(void *x, t_symbol *) { return ask(self(x), "canforward"); }
kro_int cmd_back(void *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (self(x)->webbox)
        object_method(self(x)->webbox, gensym("back"));
    return 0;
}
kro_int en_back(void *x, t_symbol *) { return ask(self(x), "canback"); }
kro_int cmd_home(void *, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (t_object *kro = _common_symbols->s_kro->s_thing)
        object_method_typed(kro, gensym("docintro"), 0, nullptr, nullptr);
    return 0;
}
kro_int en_webbox(void *x, t_symbol *) { return self(x)->webbox != nullptr; }

// Opens the patcher related to the page, found by name in the search path,
// with the placeholders #1 to #9 as its arguments, and shows its window; a
// window of it already open comes to the front instead. A name found nowhere
// is told on the console.
kro_int cmd_patch(void *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    const std::string name = patcher_of(self(x));
    if (name.empty())
        return 0;
    t_atom args[9];
    char placeholder[3] = "#1";
    for (int i = 0; i < 9; i++) {
        placeholder[1] = char('1' + i);
        atom_setsym(args + i, gensym(placeholder));
    }
    int16_t err = 0;
    nameload_unique(name.c_str(), 9, args, 1, 1, &err);
    if (err == 0)
        return 0;
    char found[KRO_FILENAME_MAX];
    std::snprintf(found, sizeof found, "%s", name.c_str());
    int16_t path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0) {
        const bool help = name.size() > 8 && name.compare(name.size() - 8, 8, ".krohelp") == 0;
        object_error(&self(x)->ob, "%s: %s not found", name.c_str(), help ? "help patcher" : "patcher");
    }
    return 0;
}
kro_int en_patch(void *x, t_symbol *) { return !patcher_of(self(x)).empty(); }

kro_int cmd_web(void *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    std::string url = self(x)->url ? self(x)->url->s_name : "";
    size_t docs = url.find("docs");
    size_t slash = docs == std::string::npos ? docs : url.find('/', docs);
    if (s_website.empty() || url.find("file://") == std::string::npos || slash == std::string::npos)
        return 0;
    std::string web = s_website + "/docs/kro5" + url.substr(slash);
    size_t xml = web.find(".xml");
    if (xml == std::string::npos)
        return 0;
    web.resize(xml);
    size_t dot = web.rfind('.');
    if (dot == std::string::npos)
        return 0;
    web = web.substr(0, dot) + ".html";
    if (s_launcher) {
        s_launcher(web.c_str());
    } else if (t_object *kro = _common_symbols->s_kro->s_thing) {
        t_atom a;
        atom_setsym(&a, gensym(web.c_str()));
        object_method_typed(kro, gensym("launchbrowser"), 1, &a, nullptr);
    }
    return 0;
}
kro_int popup_at_mouse(t_jpopupmenu *menu)
{
    kro_int mx = 0, my = 0;
    jmouse_getposition_global(&mx, &my);
    return jpopupmenu_popup(menu, t_pt{double(mx), double(my)}, 0);
}

kro_int (*s_related_chooser)(t_jpopupmenu *) = popup_at_mouse;

// "browser_related": the documents of the page's folder in a menu at the
// mouse; the chosen one is shown through "kro".
kro_int cmd_related(void *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    RelatedRecord *rec = nullptr;
    std::string element;
    if (!self(x)->webbox || !page_record(self(x), &rec, &element))
        return 0;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu)
        return 0;
    t_symbol *fontname = preferences_getsym(gensym("system_fontname"));
    if (t_jfont *font = jfont_create(fontname ? fontname->s_name : "", 0,
                                     /* bold */ 1, 11.5)) {
        jpopupmenu_setfont(menu, font);
        jfont_destroy(font);
    }
    for (size_t i = 0; i < rec->docs.size(); i++) {
        const RelatedDoc &d = rec->docs[i];
        jpopupmenu_additem(menu, kro_int(i + 1), (d.title.empty() ? d.name : d.title).c_str(), nullptr, 0, 0,
                           nullptr);
    }
    kro_int chosen = s_related_chooser(menu);
    jpopupmenu_destroy(menu);
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (chosen < 1 || size_t(chosen) > rec->docs.size() || !kro)
        return 0;
    char name[KRO_PATH_MAX];
    std::snprintf(name, sizeof name, "%s%s", rec->docs[size_t(chosen - 1)].name.c_str(), rec->suffix.c_str());
    t_atom a;
    atom_setsym(&a, gensym(name));
    object_method_typed(kro, gensym("showdoc"), 1, &a, nullptr);
    return 0;
}
kro_int en_related(void *x, t_symbol *)
{
    RelatedRecord *rec = nullptr;
    std::string element;
    return self(x)->webbox && page_record(self(x), &rec, &element);
}

kro_int en_web(void *x, t_symbol *)
{
    return !s_website.empty() && self(x)->url && std::strstr(self(x)->url->s_name, "file://");
}

kro_int cmd_find(void *x, t_symbol *, kro_int ac, t_atom *av, t_atom *)
{
    if (self(x)->webbox && self(x)->view)
        object_method_typed(self(x)->view, gensym("rawfind"), ac, av, nullptr);
    return 0;
}
kro_int en_always(void *, t_symbol *) { return 1; }

// The edit commands go to the web box under its own names.
const struct {
    const char *command, *message, *question;
} k_edits[] = {{"cut", "bcut", "cancut"}, {"copy", "bcopy", "cancopy"}, {"paste", "bpaste", "canpaste"},
               {"selectall", "selectall", "canselectall"}};

kro_int cmd_edit(void *x, t_symbol *name, kro_int, t_atom *, t_atom *)
{
    for (const auto &e : k_edits)
        if (self(x)->webbox && std::strcmp(name->s_name, e.command) == 0)
            object_method(self(x)->webbox, gensym(e.message));
    return 0;
}
kro_int en_edit(void *x, t_symbol *name)
{
    for (const auto &e : k_edits)
        if (std::strcmp(name->s_name, e.command) == 0)
            return ask(self(x), e.question);
    return 0;
}

kro_int docwindow_updatecommand(t_docwindow *x, t_symbol *name, kro_int *flag)
{
    if (flag)
        *flag = 1;
    return object_commandenabled(x, name);
}

//==============================================================================
// Rectangle preferences.

// The kind whose preference the attribute is.
t_docstyle *style_of_attr(t_object *attr)
{
    t_symbol *name = reinterpret_cast<t_attr *>(attr)->name;
    for (const KindRow &k : k_kinds)
        if (std::strcmp(name->s_name, k.pref) == 0)
            return style_of(gensym(k.name));
    return nullptr;
}

kro_int docwindow_attr_getrect(t_object *, t_object *attr, kro_int *ac, t_atom **av)
{
    t_docstyle *s = style_of_attr(attr);
    if (!s || !s->storedrect)
        return -1;
    if (*ac < 4 || !*av) {
        *av = static_cast<t_atom *>(sysmem_newptr(kro_int(sizeof(t_atom)) * 4));
        if (!*av)
            return -1;
    }
    *ac = 4;
    for (int i = 0; i < 4; i++)
        atom_setfloat(*av + i, s->storedrect[i]);
    return 0;
}

// Exactly four numbers change the rectangle; anything else changes nothing.
kro_int docwindow_attr_setrect(t_object *, t_object *attr, kro_int ac, t_atom *av)
{
    t_docstyle *s = style_of_attr(attr);
    if (!s || !s->storedrect || ac != 4 || !av)
        return -1;
    for (int i = 0; i < 4; i++)
        if (av[i].a_type != A_LONG && av[i].a_type != A_FLOAT)
            return -1;
    for (int i = 0; i < 4; i++)
        s->storedrect[i] = double(float(atom_getfloat(av + i)));
    docstyle_updaterect(s);
    return 0;
}

}  // namespace

//==============================================================================
// Interface.

void docwindow_updatestyle(t_object *window, const double *rect)
{
    t_docwindow *x = self(window);
    if (!x)
        return;
    const char *kind = x->kind ? x->kind->s_name : "document";
    double *stored = nullptr;
    for (const KindRow &k : k_kinds)
        if (std::strcmp(kind, k.name) == 0 && std::strcmp(k.name, "search") != 0)
            stored = k.stored;
    if (!stored) {
        x->kind = gensym("search");
        stored = s_docwindow_searchrect;
    }
    double r[4];
    if (rect) {
        std::copy(rect, rect + 4, r);
    } else {
        kro_int ac = 0;
        t_atom *av = nullptr;
        bool got = x->view && object_attr_getvalueof(x->view, gensym("rect"), &ac, &av) == 0 && ac == 4;
        for (int i = 0; got && i < 4; i++)
            r[i] = atom_getfloat(av + i);
        sysmem_freeptr(av);
        if (!got)
            return;
    }
    for (int i = 0; i < 4; i++)
        stored[i] = double(float(r[i]));
    t_docstyle *s = style_of(x->kind);
    if (!s)
        s = s_defstyle;
    if (s)
        docstyle_updaterect(s);
}

t_object *docwindow_inuse(void) { return s_inuse ? &s_inuse->ob : nullptr; }

DocwindowState docwindow_state(t_object *window)
{
    t_docwindow *x = self(window);
    DocwindowState s{x->patcher, x->webbox, x->searchentry, x->url ? x->url->s_name : "",
                     x->kind ? x->kind->s_name : "", {x->rect[0], x->rect[1], x->rect[2], x->rect[3]}};
    return s;
}

std::vector<double> docwindow_kindrect(const char *kind)
{
    t_docstyle *s = style_of(gensym(kind));
    return s ? std::vector<double>(s->rect, s->rect + 4) : std::vector<double>{};
}

t_object *docwindow_kindstyle(const char *kind)
{
    t_docstyle *s = style_of(gensym(kind));
    return s ? &s->ob : nullptr;
}

std::vector<double> docwindow_kindcolor(const char *kind)
{
    t_docstyle *s = style_of(gensym(kind));
    return s ? std::vector<double>(s->color, s->color + 4) : std::vector<double>{};
}

std::vector<std::string> docwindow_related_names(const char *key)
{
    std::vector<std::string> out;
    std::map<std::string, RelatedRecord> &table = related_table();
    auto it = table.find(key);
    if (it != table.end())
        for (const RelatedDoc &d : it->second.docs)
            out.push_back(d.title.empty() ? d.name : d.title);
    return out;
}

void docwindow_buildrelated_from(const char *docs)
{
    static const struct {
        const char *folder, *sub, *suffix, *title, *patcher;
        int mode;
    } rows[] = {
        {"vignettes", "intro", ".krovig.xml", "vignette", nullptr, 0},
        {"vignettes", "core", ".krovig.xml", "vignette", nullptr, 0},
        {"refpages", "dvn-ref", ".kroref.xml", "q37object", nullptr, 1},
        {"refpages", "kro-ref", ".kroref.xml", "q37object", nullptr, 1},
        {"refpages", "wov-ref", ".kroref.xml", "q37object", nullptr, 1},
        {"tutorials", "kro-tut", ".krotut.xml", "chapter", "openfile", 0},
        {"tutorials", "wov-tut", ".krotut.xml", "chapter", "openfile", 0},
        {"tutorials", "dvn-tut", ".krotut.xml", "chapter", "openfile", 0},
    };
    s_related_docs.clear();
    s_related.clear();
    for (const auto &r : rows)
        buildrelated(docs, r.folder, r.suffix, r.sub, r.title, r.patcher, r.mode);
}

std::string docwindow_related_parsekey(const std::string &url)
{
    if (url.find(".xml") == std::string::npos)
        return "";
    size_t last = url.rfind('/');
    if (last == std::string::npos)
        return "";
    std::string s = url.substr(0, last);
    size_t sub = s.rfind('/');
    if (sub == std::string::npos)
        return "";
    s[sub] = '|';
    size_t folder = s.rfind('/', sub);
    if (folder == std::string::npos)
        return "";
    return s.substr(folder + 1);
}

// A title's number: the part before ":" when it holds a space, split at its
// last space; false when the title has no such part.
static bool numbered(const char *title, std::string *word, long *number)
{
    const char *colon = std::strchr(title, ':');
    if (!colon)
        return false;
    std::string head(title, size_t(std::min<long>(colon - title, 255)));
    size_t space = head.rfind(' ');
    if (space == std::string::npos)
        return false;
    *word = head.substr(0, space);
    *number = std::atol(head.c_str() + space + 1);
    return true;
}

bool docwindow_related_before(const char *a, const char *b)
{
    if (!a[0] || !b[0])
        return !a[0] && b[0];
    std::string wa, wb;
    long na = 0, nb = 0;
    if (numbered(a, &wa, &na) && numbered(b, &wb, &nb) && wa == wb)
        return na < nb;
    return std::strcmp(a, b) < 0;
}

void docwindow_set_launcher(void (*launch)(const char *url)) { s_launcher = launch; }
void docwindow_set_website(const char *base) { s_website = base ? base : ""; }
void docwindow_set_relatedchooser(kro_int (*choose)(t_jpopupmenu *menu))
{
    s_related_chooser = choose ? choose : popup_at_mouse;
}

void docwindow_cleanup(void)
{
    char temp[KRO_PATH_MAX];
    std::error_code ec;
    if (path_tonativename(path_tempfolder(), "", temp) == 0)
        fs::remove_all(fs::path(temp) / "kro", ec);
}

void docwindow_initclass(void)
{
    if (s_docwindow_class)
        return;
    searchentry_initclass();
    t_class *c = class_new("docwindow", as_method(docwindow_new), as_method(docwindow_free),
                           kro_int(sizeof(t_docwindow)), nullptr, A_CANT, 0);
    class_addmethod(c, as_method(docwindow_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(docwindow_updatecommand), "updatecommand", A_CANT, 0);
    const struct {
        const char *name;
        method command, enabler;
    } commands[] = {
        {"browser_fwd", as_method(cmd_fwd), as_method(en_fwd)},
        {"browser_back", as_method(cmd_back), as_method(en_back)},
        {"find", as_method(cmd_find), as_method(en_always)},
        {"browser_home", as_method(cmd_home), as_method(en_webbox)},
        {"browser_patch", as_method(cmd_patch), as_method(en_patch)},
        {"browser_related", as_method(cmd_related), as_method(en_related)},
        {"browser_web", as_method(cmd_web), as_method(en_web)},
        {"cut", as_method(cmd_edit), as_method(en_edit)},
        {"copy", as_method(cmd_edit), as_method(en_edit)},
        {"paste", as_method(cmd_edit), as_method(en_edit)},
        {"selectall", as_method(cmd_edit), as_method(en_edit)},
    };
    for (const auto &cmd : commands)
        class_addcommand(c, cmd.command, cmd.enabler, nullptr, cmd.name);
    class_register(_common_symbols->s_nobox, c);
    s_docwindow_class = c;
    c = class_new("docstyle", as_method(docstyle_new), as_method(docstyle_free), kro_int(sizeof(t_docstyle)), nullptr,
                  A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_docstyle_class = c;
    for (const KindRow &k : k_kinds)
        if (auto *style = static_cast<t_docstyle *>(docstyle_new(gensym(k.name), k.stored, s_docwindow_defcolor));
            style && !s_defstyle)
            s_defstyle = style;  // the first row, "document"
    for (const KindRow &k : k_kinds)
        preferences_define(k.pref, "atom", k.label, "rect", "", 0, as_method(docwindow_attr_getrect),
                           as_method(docwindow_attr_setrect), PREFERENCES_FLAGS_INVISIBLE);
    char docs[KRO_PATH_MAX];
    if (path_tonativename(-1, "docs", docs) == 0)
        s_related_docs = docs;  // read when a window first needs it
    // A site named in the environment (a mirror) replaces the built-in one;
    // only a web address is taken, and an empty value turns "browser_web" off.
    if (const char *site = std::getenv("KRO_DOCS_SITE")) {
        if (!*site || std::strncmp(site, "http://", 7) == 0 || std::strncmp(site, "https://", 8) == 0)
            s_website = site;
        else
            error("docwindow: KRO_DOCS_SITE %s: not a web address, ignored", site);
    }
}
