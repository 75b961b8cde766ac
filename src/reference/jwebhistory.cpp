// jwebhistory.cpp - the browsing history of a "jweb" box: the list of visited
// pages (newest first, entries of class "jweb_history") and the navigation
// stack that "back" and "forward" step through; output and XML file.
//
// Invariants: the list owns its entries and is never cut; the stack loses
// only the pages ahead of the current one when a new page is pushed;
// 0 <= stackpos < stack size whenever the stack is not empty. Main thread.
#include <cstring>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "files/workgate.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/filedialog.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systimer.h"
#include "kro/xmltree.h"
#include "platform/prefsfolder.h"
#include "reference/jweb.h"
#include "files/path_internal.h"

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_history_class = nullptr;  // "jweb_history" in "nobox"; made once

static void *jweb_history_new(void)
{
    auto *e = static_cast<t_jweb_history *>(object_alloc(s_history_class));
    if (!e)
        return nullptr;
    e->url = gensym("");
    e->title = gensym("");
    e->views = 0;
    e->last_access = 0;
    return e;
}

static void jweb_history_entryfree(t_jweb_history *) {}

void jweb_history_init(void)
{
    if (s_history_class)
        return;
    s_history_class = class_new("jweb_history", kro_native::as_method(jweb_history_new),
                                kro_native::as_method(jweb_history_entryfree), kro_int(sizeof(t_jweb_history)),
                                nullptr, 0, 0);
    gensym("_default");
    gensym("_documentation");
    class_register(SYM(nobox), s_history_class);
}

//==============================================================================
// Visits and the stack.

static t_jweb_history *find_entry(t_linklist *list, t_symbol *url)
{
    kro_int n = linklist_getsize(list);
    for (kro_int i = 0; i < n; i++) {
        auto *e = static_cast<t_jweb_history *>(linklist_getindex(list, i));
        if (e && e->url == url)
            return e;
    }
    return nullptr;
}

t_jweb_history *jweb_history_add(t_jweb *x, char *url, t_symbol *title)
{
    size_t len = std::strlen(url);
    size_t slashes = 0;
    for (size_t i = 0; i < len; i++)
        slashes += url[i] == '/';
    if (len && slashes < 3 && url[len - 1] != '/') {
        url[len] = '/';
        url[len + 1] = 0;
    }
    t_symbol *s = gensym(url);
    if (!*s->s_name)
        return nullptr;
    if (!x->history && !(x->history = linklist_new())) {
        post("NO HISTORY!");
        return nullptr;
    }
    t_jweb_history *e = find_entry(x->history, s);
    if (e)
        linklist_chuckobject(x->history, e);
    else if (!(e = static_cast<t_jweb_history *>(object_new(SYM(nobox), gensym("jweb_history")))))
        return nullptr;
    e->url = s;
    e->title = title ? title : gensym("");
    e->views++;
    e->last_access = kro_int(systime_seconds());
    linklist_insertindex(x->history, e, 0);
    jweb_history_pushtostack(x, e);
    return e;
}

void jweb_history_pushtostack(t_jweb *x, t_jweb_history *entry)
{
    if (!x || !entry)
        return;
    if (!x->stack && !(x->stack = linklist_new())) {
        post("NO HISTORYSTACK!");
        return;
    }
    if (x->push) {
        for (; x->stackpos > 0; x->stackpos--)
            linklist_chuckindex(x->stack, 0);
        if (linklist_getindex(x->stack, 0) != entry->url)
            linklist_insertindex(x->stack, entry->url, 0);
    }
    x->push = 1;
}

// The URL at position pos + step, which becomes the position; null (and the
// position kept) when that is outside the stack.
static t_symbol *step(t_jweb *x, kro_int delta)
{
    kro_int pos = x->stackpos + delta;
    if (!x->stack || pos < 0 || pos >= linklist_getsize(x->stack))
        return nullptr;
    x->stackpos = pos;
    return static_cast<t_symbol *>(linklist_getindex(x->stack, pos));
}

t_symbol *jweb_history_back(t_jweb *x) { return step(x, 1); }
t_symbol *jweb_history_forward(t_jweb *x) { return step(x, -1); }

void jweb_history_canback(t_jweb *x, kro_int *out)
{
    kro_int n = x->stack ? linklist_getsize(x->stack) : 0;
    *out = n > 0 && x->stackpos != n - 1;
}

void jweb_history_canforward(t_jweb *x, kro_int *out)
{
    kro_int n = x->stack ? linklist_getsize(x->stack) : 0;
    *out = n > 0 && x->stackpos != 0;
}

void jweb_history_free(t_jweb *x)
{
    if (x->history) {
        while (linklist_getsize(x->history) > 0) {
            auto *e = static_cast<t_object *>(linklist_getindex(x->history, 0));
            linklist_chuckindex(x->history, 0);
            object_free(e);
        }
        object_free(x->history);
        x->history = nullptr;
    }
    if (x->stack) {
        linklist_chuck(x->stack);
        x->stack = nullptr;
    }
}

//==============================================================================
// Output and file.

void jweb_history_get(t_jweb *x)
{
    kro_int n = x->history ? linklist_getsize(x->history) : 0;
    for (kro_int i = 0; i < n; i++) {
        auto *e = static_cast<t_jweb_history *>(linklist_getindex(x->history, i));
        t_atom a[4];
        atom_setsym(a, e->url);
        atom_setsym(a + 1, e->title);
        atom_setlong(a + 2, e->views);
        atom_setlong(a + 3, e->last_access);
        outlet_anything(x->outlet, gensym("history"), 4, a);
    }
    t_atom done;
    atom_setsym(&done, gensym("done"));
    outlet_anything(x->outlet, gensym("history"), 1, &done);
}

// The user's history folder (made or not).
static juce::File history_folder()
{
    return juce::File(juce::String::fromUTF8(prefsfolder_appdata().c_str())).getChildFile("Borvane");
}

int16_t jweb_history_getpath(void)
{
    juce::File folder = history_folder();
    juce::Result made = folder.createDirectory();
    if (made.failed()) {
        post("jweb: error %d path_createfolder looking for or creating user-domain Borvane folder", errno);
        return 0;
    }
    int16_t path = 0;
    char name[KRO_PATH_MAX];
    if (path_frompathname(folder.getFullPathName().toRawUTF8(), &path, name) != 0) {
        post("jweb: error %d locating user-domain Application Support folder", -1);
        return 0;
    }
    return path;
}

// A name that stays in the history folder: not empty, no "/" and no "..".
static bool plain_name(const char *name)
{
    return *name && !std::strchr(name, '/') && !std::strstr(name, "..");
}

// The file name a "writehistory" or read names with its first atom: the two
// reserved names, or a plain name; false (and an error on the box) for a
// name that would leave the history folder.
static bool named_file(t_jweb *x, t_symbol *s, const char *what, char *name)
{
    if (s == gensym("_documentation")) {
        std::strcpy(name, "jweb_documentation_history.xml");
    } else if (s == gensym("_default")) {
        std::strcpy(name, "jweb_history.xml");
    } else {
        if (!plain_name(s->s_name) || std::strlen(s->s_name) >= KRO_FILENAME_MAX) {
            object_error(reinterpret_cast<t_object *>(x), "%s: bad file name '%s'", what, s->s_name);
            return false;
        }
        std::strcpy(name, s->s_name);
    }
    return true;
}

// The full name of the file to write, or "" when nothing is to be written.
static std::string history_file(t_jweb *x, kro_int ac, t_atom *av)
{
    const t_fourcc text = KRO_FOURCC('T', 'E', 'X', 'T');
    char name[KRO_PATH_MAX] = "jweb_history.xml";
    int16_t path = 0;
    if (ac > 0 && av[0].a_type == A_SYM) {
        if (!named_file(x, av[0].a_w.w_sym, "writehistory", name))
            return "";
        // The history folder is the user's: a document's automatic work
        // writes nothing there, nor makes the folder.
        const juce::String file = history_folder().getChildFile(juce::String::fromUTF8(name)).getFullPathName();
        if (workgate_refuses("jweb", file.toRawUTF8(), "written"))
            return "";
        path = jweb_history_getpath();
    } else {
        t_fourcc type = text;
        if (saveasdialog_extended(name, &path, &type, &text, 1) != 0)
            return "";
    }
    char full[KRO_PATH_MAX];
    if (path_topotentialname(path, name, full, 0) != 0)
        return "";
    return full;
}

void jweb_history_write(t_jweb *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (!x->history)
        return;
    std::string file = history_file(x, ac, av);
    if (file.empty())
        return;
    t_xmltree_document *doc = xmltree_document_new();
    if (!doc) {
        object_error(reinterpret_cast<t_object *>(x), "could not create new XML document");
        return;
    }
    xmltree_document_createheader(doc, gensym("utf-8"));
    t_xmltree_element *root = xmltree_document_createelement(doc, gensym("jweb_history"));
    xmltree_node_appendchild(reinterpret_cast<t_xmltree_node *>(doc), reinterpret_cast<t_xmltree_node *>(root));
    kro_int n = linklist_getsize(x->history);
    for (kro_int i = 0; i < n; i++) {
        auto *e = static_cast<t_jweb_history *>(linklist_getindex(x->history, i));
        auto *el = reinterpret_cast<t_xmltree_node *>(xmltree_document_createelement(doc, gensym("history_entry")));
        xmltree_element_setattribute_sym(el, gensym("url"), e->url);
        xmltree_element_setattribute_sym(el, gensym("title"), e->title);
        xmltree_element_setattribute_long(el, gensym("views"), e->views);
        xmltree_element_setattribute_long(el, gensym("last_access"), e->last_access);
        xmltree_node_appendchild(reinterpret_cast<t_xmltree_node *>(root), el);
    }
    t_atom a;
    atom_setsym(&a, gensym(file.c_str()));
    xmltree_document_write(doc, nullptr, 1, &a);
    xmltree_document_free(doc);
}

//==============================================================================
// Reading back.

// The full name of an existing history file to read, or "" (reported on the
// box) when there is none.
static std::string history_file_toread(t_jweb *x, kro_int ac, t_atom *av)
{
    const t_fourcc text = KRO_FOURCC('T', 'E', 'X', 'T');
    char name[KRO_PATH_MAX] = "";
    int16_t path = 0;
    if (ac > 0 && av[0].a_type == A_SYM) {
        if (!named_file(x, av[0].a_w.w_sym, "readhistory", name))
            return "";
        path = jweb_history_getpath();
        char full[KRO_PATH_MAX];
        if (!path || !path_exists(path, name) || path_topathname(path, name, full) != 0) {
            object_error(reinterpret_cast<t_object *>(x), "could not find specified history file");
            return "";
        }
        return full;
    }
    t_fourcc type = text;
    if (open_dialog(name, &path, &type, &text, 1) != 0)
        return "";
    char full[KRO_PATH_MAX];
    return path_topathname(path, name, full) == 0 ? full : "";
}

// The text of an element's attribute, whole (spaces included); null when the
// element has no such attribute.
static t_symbol *attribute_text(t_xmltree_node *el, const char *attr)
{
    t_xmltree_attribute *a = xmltree_element_getattributenode(el, gensym(attr));
    if (!a)
        return nullptr;
    kro_int size = 0;
    char *text = nullptr;
    if (xmltree_node_getnodevalasstring(&a->xa_node, &size, &text) != 0 || !text)
        return gensym("");
    t_symbol *s = gensym(text);
    sysmem_freeptr(text);
    return s;
}

// Records the visit one "history_entry" element describes, with its views and
// last access; an element without a URL records nothing.
static void read_entry(t_jweb *x, t_xmltree_node *el)
{
    t_symbol *url = attribute_text(el, "url");
    if (!url)
        return;
    t_symbol *title = attribute_text(el, "title");
    std::string text(url->s_name);
    std::vector<char> buf(text.begin(), text.end());
    buf.resize(buf.size() + 2, 0);  // room for the host slash and the end
    if (t_jweb_history *e = jweb_history_add(x, buf.data(), title ? title : gensym(""))) {
        e->views = xmltree_element_getattribute_long(el, gensym("views"));
        e->last_access = xmltree_element_getattribute_long(el, gensym("last_access"));
    }
}

void jweb_history_read(t_jweb *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (!x || !x->history)
        return;
    std::string file = history_file_toread(x, ac, av);
    if (file.empty())
        return;
    t_object *box = reinterpret_cast<t_object *>(x);
    t_xmltree_document *doc = xmltree_document_new();
    if (!doc) {
        object_error(box, "could not create new XML document");
        return;
    }
    t_atom a;
    atom_setsym(&a, gensym(file.c_str()));
    t_linklist *roots = nullptr;
    if (xmltree_document_read(doc, nullptr, 1, &a) != 0)
        object_error(box, "error reading document '%s'", file.c_str());
    else if (!(roots = xmltree_document_getelementsbytagname(doc, gensym("jweb_history"))))
        object_error(box, "not a jweb_history file");
    if (roots) {
        t_linklist *entries = xmltree_document_getelementsbytagname(doc, gensym("history_entry"));
        kro_int n = entries ? linklist_getsize(entries) : 0;
        for (kro_int i = 0; i < n; i++)
            read_entry(x, static_cast<t_xmltree_node *>(linklist_getindex(entries, i)));
        if (entries)
            linklist_chuck(entries);
        linklist_chuck(roots);
        jweb_history_sort(x);
    }
    xmltree_document_free(doc);
}

// Whether a stands before b: last access as an unsigned number, ascending.
static kro_int jweb_history_sortfn(void *a, void *b)
{
    return uint32_t(static_cast<t_jweb_history *>(a)->last_access) <=
           uint32_t(static_cast<t_jweb_history *>(b)->last_access);
}

void jweb_history_sort(t_jweb *x)
{
    if (x && x->history)
        linklist_sort(x->history, jweb_history_sortfn);
}
