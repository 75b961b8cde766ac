// refpage.cpp - reference pages: page names, the reader that builds a
// class-information dictionary from a page, the flattening of marked-up text
// and the searchable text of a page (see kro/refpage.h).
//
// Flattened text never holds two white-space characters from the source in a
// row, never starts with white space, and has no space before a comma.
#include "kro/refpage.h"

#include <cstring>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/fileformat.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/fileformat_internal.h"
#include "obex/refpage_internal.h"

// Null before object_refpage_init and again after object_refpage_free, so code using the table has
// to allow for null.
t_hashtab *g_kro_class_info = nullptr;

// Repeated calls keep the existing table.
void object_refpage_init(void)
{
    if (!g_kro_class_info)
        g_kro_class_info = hashtab_new(0);
}

void object_refpage_free(void)
{
    if (g_kro_class_info)
        object_free(g_kro_class_info);
    // Cleared so that no dangling pointer remains and a later object_refpage_init makes a new
    // table.
    g_kro_class_info = nullptr;
    // The message goes to whatever object is bound to the symbol "kro"; when none is bound,
    // nothing is sent.
    if (t_object *kro = gensym("kro")->s_thing)
        object_method(kro, gensym("killjargon"));
}

// Tries the help name first, then the fixed change from "jpatcher" to "patcher", and otherwise
// answers the name itself. The result is null just for a null name, which
// object_refpage_getdictionary relies on.
t_symbol *object_refpage_objname2objname(t_symbol *name)
{
    if (!name)
        return nullptr;
    // A help name is kept in 256 bytes: a longer one is taken as none rather
    // than cut into the name of some other page.
    char help[512];
    if (nametab_helpname(help, name) && help[0] && std::strlen(help) < 256)
        return gensym(help);
    if (std::strcmp(name->s_name, "jpatcher") == 0)
        return gensym("patcher");
    return name;
}

t_dictionary *object_refpage_get_class_info(t_class *) { return nullptr; }
t_dictionary *object_refpage_get_class_info_fromclassname(t_symbol *) { return nullptr; }
t_dictionary *object_refpage_get_fallback_dictionary_item(t_object *, t_symbol *, t_symbol *) { return nullptr; }

//==============================================================================
// Flattening.

static bool is_element(t_xmltree_node *n, const char *tag = nullptr)
{
    // Without a tag, any element matches. The node type is tested before xn_nodename is read, so
    // the name of a text node is not touched.
    return n && n->xn_nodetype == gensym("element") && (!tag || std::strcmp(n->xn_nodename->s_name, tag) == 0);
}

static bool is_text(t_xmltree_node *n)
{
    return n && (n->xn_nodetype == gensym("text") || n->xn_nodetype == gensym("cdata"));
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Must stay in step with flatten_children, whose output buffer is sized from this. Text counts in
// full, "br" as one newline, "p" as two, another element as one possible leading space: a "p"
// holding "ab" counts 4. Folding and skipped nodes can only make the real text shorter.
kro_int object_refpage_xmltree_text_length(t_xmltree_node *node)
{
    kro_int n = 0;
    for (t_xmltree_node *c = node ? node->xn_firstchild : nullptr; c; c = c->xn_nextsibling) {
        if (is_text(c))
            n += reinterpret_cast<t_xmltree_charnode *>(c)->xc_length;
        else if (is_element(c, "br"))
            n += 1;
        else if (is_element(c, "p"))
            n += 2 + object_refpage_xmltree_text_length(c);
        else
            n += 1 + object_refpage_xmltree_text_length(c);
    }
    return n;
}

// Copies a text node's characters to out, folding white space; start is
// where the current run of content began.
static char *flatten_text(const t_xmltree_charnode *t, char *start, char *out)
{
    // Stops at xc_length or at a zero character, whichever comes first.
    for (kro_int i = 0; i < t->xc_length && t->xc_data[i]; i++) {
        char c = t->xc_data[i];
        if (is_space(c)) {
            // The test against start keeps out[-1] inside this run and drops leading white space.
            // A newline left by "br" also counts as space, so "a", a "br" and " b" give "a",
            // newline, "b".
            if (out != start && !is_space(out[-1]))
                *out++ = ' ';
        } else {
            // Takes back a space already written: "one , two" becomes "one, two".
            if (c == ',' && out != start && out[-1] == ' ')
                out--;  // no space before a comma
            *out++ = c;
        }
    }
    return out;
}

// Recurses through the tree and hands the moving end back. It writes no terminating zero and
// checks no bounds, so the caller provides room by object_refpage_xmltree_text_length. A nested
// call has its own start, so leading white space inside a nested element is dropped too.
static char *flatten_children(t_xmltree_node *node, char *out)
{
    char *start = out;
    for (t_xmltree_node *c = node->xn_firstchild; c; c = c->xn_nextsibling) {
        if (is_text(c)) {
            out = flatten_text(reinterpret_cast<t_xmltree_charnode *>(c), start, out);
        } else if (is_element(c, "br")) {
            *out++ = '\n';
        } else if (is_element(c, "p")) {
            out = flatten_children(c, out);
            *out++ = '\n';
            *out++ = '\n';
        } else if (is_element(c)) {
            // Separates an inline element from the text before it: "see" followed by an element
            // holding "dac" gives "see dac". At the start of the run, or after white space, no
            // space is added.
            if (out != start && !is_space(out[-1]))
                *out++ = ' ';
            out = flatten_children(c, out);
        }
    }
    return out;
}

// The text is not zero-terminated; the caller adds the zero at the answered end. With a null node,
// out comes back unchanged.
char *object_refpage_xmltree_text_fromnode(t_xmltree_node *node, char *out)
{
    return node && out ? flatten_children(node, out) : out;
}

// Works in two steps: flatten into a buffer of the upper-bound size, then copy into a block of the
// exact size.
char *object_refpage_xmltree_text_fromelement(t_xmltree_node *element, kro_int *length)
{
    if (length)
        *length = 0;
    if (!element)
        return nullptr;
    // The extra byte is for the terminating zero, so the buffer is not empty even when the bound
    // is 0.
    std::vector<char> work(size_t(object_refpage_xmltree_text_length(element)) + 1);
    char *end = flatten_children(element, work.data());
    // *length is still 0 from the top here, as it is when the allocation below fails.
    if (end == work.data())
        return nullptr;
    *end = 0;
    // Counts the zero too: the text "ab" has size 3.
    kro_int size = kro_int(end - work.data()) + 1;
    auto *out = static_cast<char *>(sysmem_newptr(size));
    if (!out)
        return nullptr;
    std::memcpy(out, work.data(), size_t(size));
    if (length)
        *length = size;
    return out;
}

//==============================================================================
// Reading a page.

// The elements named tag under node (node included), in document order.
static std::vector<t_xmltree_node *> elements(t_xmltree_node *node, const char *tag)
{
    std::vector<t_xmltree_node *> out;
    t_linklist *list = node ? xmltree_element_getelementsbytagname(node, gensym(tag)) : nullptr;
    if (!list)
        return out;
    for (kro_int i = 0, n = linklist_getsize(list); i < n; i++)
        out.push_back(static_cast<t_xmltree_node *>(linklist_getindex(list, i)));
    // The nodes in out are used after the list is gone, so this step must dispose of the list
    // without them.
    linklist_chuck(list);
    return out;
}

// Answers null for a null node or when nothing matches, so calls can be nested without a check
// between them.
static t_xmltree_node *first(t_xmltree_node *node, const char *tag)
{
    auto all = elements(node, tag);
    return all.empty() ? nullptr : all.front();
}

// The direct children of node named tag.
static std::vector<t_xmltree_node *> children(t_xmltree_node *node, const char *tag)
{
    // Unlike elements(), looks one level down and no further, which keeps nested lists of the same
    // tag apart.
    std::vector<t_xmltree_node *> out;
    for (t_xmltree_node *c = node ? node->xn_firstchild : nullptr; c; c = c->xn_nextsibling)
        if (is_element(c, tag))
            out.push_back(c);
    return out;
}

// The attribute's atoms as text ("" when it has none).
static std::string attr_text(t_xmltree_node *e, const char *name)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (xmltree_element_getattribute(e, gensym(name), &ac, &av) != 0 || ac == 0) {
        sysmem_freeptr(av);
        return "";
    }
    char *text = xmltree_atoms_totext(ac, av, nullptr);
    // The string holds its own copy, so both blocks can be released before returning.
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    sysmem_freeptr(av);
    return out;
}

// Adds the flattened text of the first element tag under node as a string.
static void add_text(t_dictionary *d, t_xmltree_node *node, const char *tag)
{
    // The tag serves as the dictionary key as well. If the element is missing or flattens to
    // nothing, the key is left out rather than stored empty.
    kro_int length = 0;
    char *text = object_refpage_xmltree_text_fromelement(first(node, tag), &length);
    if (text)
        dictionary_appendstring(d, gensym(tag), text);
    sysmem_freeptr(text);
}

// Writes the key in either case: the attribute's atoms, or the number 0 when it is missing or
// empty.
static void add_attr_atoms(t_dictionary *d, const char *key, t_xmltree_node *e, const char *name)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (xmltree_element_getattribute(e, gensym(name), &ac, &av) == 0 && ac > 0)
        dictionary_appendatoms(d, gensym(key), ac, av);
    else
        dictionary_appendlong(d, gensym(key), 0);
    sysmem_freeptr(av);
}

static t_dictionary *read_objargs(t_xmltree_node *list)
{
    auto *d = dictionary_new();
    for (t_xmltree_node *a : elements(list, "objarg")) {
        t_symbol *name = xmltree_element_getattribute_sym(a, gensym("name"));
        // The name becomes the key in d, so an item without one is passed over before anything is
        // allocated for it.
        if (!name || !name->s_name[0])
            continue;
        auto *item = dictionary_new();
        dictionary_appendstring(item, gensym("fullname"), attr_text(a, "name").c_str());
        t_symbol *type = xmltree_element_getattribute_sym(a, gensym("type"));
        if (type && type->s_name[0])
            dictionary_appendsym(item, gensym("type"), type);
        dictionary_appendlong(item, gensym("optional"), xmltree_element_getattribute_long(a, gensym("optional")));
        add_text(item, a, "digest");
        add_text(item, a, "description");
        // The item is not freed here: from now on it is reached through d.
        dictionary_appenddictionary(d, name, reinterpret_cast<t_object *>(item));
    }
    return d;
}

static t_dictionary *read_args(t_xmltree_node *list)
{
    auto *d = dictionary_new();
    for (t_xmltree_node *a : elements(list, "arg")) {
        auto *item = dictionary_new();
        dictionary_appendsym(item, gensym("name"), xmltree_element_getattribute_sym(a, gensym("name")));
        dictionary_appendsym(item, gensym("type"), xmltree_element_getattribute_sym(a, gensym("type")));
        // Reduced to 0 or 1, whereas read_objargs stores the attribute's number as it is.
        dictionary_appendlong(item, gensym("optional"), xmltree_element_getattribute_long(a, gensym("optional")) ? 1 : 0);
        // Arguments are keyed by their id in decimal, not by name: id 2 gives the key "2".
        std::string id = std::to_string(xmltree_element_getattribute_long(a, gensym("id")));
        dictionary_appenddictionary(d, gensym(id.c_str()), reinterpret_cast<t_object *>(item));
    }
    return d;
}

static t_dictionary *read_methods(t_xmltree_node *list)
{
    auto *d = dictionary_new();
    for (t_xmltree_node *m : elements(list, "method")) {
        t_symbol *name = xmltree_element_getattribute_sym(m, gensym("name"));
        if (!name || !name->s_name[0])
            continue;
        auto *item = dictionary_new();
        add_text(item, m, "digest");
        add_text(item, m, "description");
        add_attr_atoms(item, "inlet", m, "inlet");
        // The "args" key is added when the "arglist" holds at least one "arg", so readers do not
        // meet an empty dictionary under it.
        t_xmltree_node *args = first(m, "arglist");
        if (args && first(args, "arg"))
            dictionary_appenddictionary(item, gensym("args"), reinterpret_cast<t_object *>(read_args(args)));
        dictionary_appenddictionary(d, name, reinterpret_cast<t_object *>(item));
    }
    return d;
}

// Whether the attribute is left out of the page's dictionary; *dflt the
// inner "default" element, when there is one.
static bool attribute_excluded(t_xmltree_node *a, bool boxpage, t_xmltree_node **dflt)
{
    *dflt = nullptr;
    // Just the first direct "attributelist" is consulted; with none, inner stays null, children()
    // answers an empty vector and the attribute is kept.
    t_xmltree_node *inner = nullptr;
    for (t_xmltree_node *c : children(a, "attributelist")) {
        inner = c;
        break;
    }
    for (t_xmltree_node *ia : children(inner, "attribute")) {
        std::string n = xmltree_element_getattribute_sym(ia, gensym("name"))->s_name;
        // The mere presence of one of these inner attributes decides; its value is not looked at.
        // A "jboxattr" attribute is kept on the box page itself.
        if (n == "alias" || n == "invisible" || (n == "jboxattr" && !boxpage))
            return true;
        // Remembered rather than returned at once, since a later sibling may still exclude the
        // attribute. With several, the last one counts.
        if (n == "default")
            *dflt = ia;
    }
    return false;
}

static t_dictionary *read_attributes(t_xmltree_node *list, bool boxpage)
{
    auto *d = dictionary_new();
    // Uses children() because an attribute can hold an inner "attributelist" with "attribute"
    // elements of its own; elements() would list those as attributes of the class.
    for (t_xmltree_node *a : children(list, "attribute")) {
        t_symbol *name = xmltree_element_getattribute_sym(a, gensym("name"));
        t_xmltree_node *dflt = nullptr;
        // The name is tested first, and attribute_excluded also fills dflt for the code below.
        if (!name || !name->s_name[0] || attribute_excluded(a, boxpage, &dflt))
            continue;
        auto *item = dictionary_new();
        add_text(item, a, "digest");
        add_text(item, a, "description");
        dictionary_appendsym(item, gensym("type"), xmltree_element_getattribute_sym(a, gensym("type")));
        for (const char *key : {"size", "get", "set"})
            dictionary_appendlong(item, gensym(key), xmltree_element_getattribute_long(a, gensym(key)));
        if (dflt) {
            kro_int ac = 0;
            t_atom *av = nullptr;
            // Without a value the "default" key is left out, unlike add_attr_atoms, which would
            // store 0 and so make up a default.
            if (xmltree_element_getattribute(dflt, gensym("value"), &ac, &av) == 0 && ac > 0)
                dictionary_appendatoms(item, gensym("default"), ac, av);
            sysmem_freeptr(av);
        }
        dictionary_appenddictionary(d, name, reinterpret_cast<t_object *>(item));
    }
    return d;
}

// The dictionary serves as a set: the names are the keys, and the 0 stored under them carries
// nothing.
static t_dictionary *read_seealsos(t_xmltree_node *list)
{
    auto *d = dictionary_new();
    for (t_xmltree_node *s : elements(list, "seealso")) {
        std::string name = attr_text(s, "name");
        if (!name.empty())
            dictionary_appendlong(d, gensym(name.c_str()), 0);
    }
    return d;
}

// Adds under key what read makes of the first list element named tag, when
// that list holds at least one item.
template <typename Read>
static void add_list(t_dictionary *d, t_xmltree_node *root, const char *key, const char *tag, const char *item,
                     Read read)
{
    // The test for an item runs before read, so an empty list produces neither a dictionary nor a
    // key.
    t_xmltree_node *list = first(root, tag);
    if (list && first(list, item))
        dictionary_appenddictionary(d, gensym(key), reinterpret_cast<t_object *>(read(list)));
}

t_dictionary *object_refpage_dictionary_fromdocument(t_xmltree_document *doc, t_symbol *classname)
{
    // The search starts at the document's own node and takes the first "q37object" in document
    // order, at whatever depth.
    t_xmltree_node *root = doc ? first(&doc->xd_node, "q37object") : nullptr;
    if (!root)
        return nullptr;
    // Decided by the class name passed in, not by the page; a null classname reads as an ordinary
    // page.
    bool boxpage = classname && std::strcmp(classname->s_name, "jbox") == 0;
    auto *d = dictionary_new();
    dictionary_appendsym(d, gensym("q37object"), xmltree_element_getattribute_sym(root, gensym("name")));
    add_text(d, root, "digest");
    add_text(d, root, "description");
    add_list(d, root, "objargs", "objarglist", "objarg", read_objargs);
    add_list(d, root, "methods", "methodlist", "method", read_methods);
    // add_list passes nothing but the list to its reader, so the lambda carries boxpage along.
    add_list(d, root, "attributes", "attributelist", "attribute",
             [boxpage](t_xmltree_node *l) { return read_attributes(l, boxpage); });
    add_list(d, root, "seealsos", "seealsolist", "seealso", read_seealsos);
    return d;
}

t_dictionary *object_refpage_getdictionary(t_symbol *classname)
{
    if (!classname)
        return nullptr;
    t_xmltree_document *doc = xmltree_document_new();
    if (!doc)
        return nullptr;
    // The name lookup cannot answer null here, as classname was checked above. For "jpatcher"
    // without a usable help name the file is "patcher.kroref.xml".
    std::string file = std::string(object_refpage_objname2objname(classname)->s_name) + ".kroref.xml";
    t_atom a;
    atom_setsym(&a, gensym(file.c_str()));
    t_dictionary *d = nullptr;
    // If reading fails, d stays null and the document is still freed below.
    if (xmltree_document_read(doc, nullptr, 1, &a) == 0)
        d = object_refpage_dictionary_fromdocument(doc, classname);
    object_free(doc);
    return d;
}

//==============================================================================
// Searchable text.

kro_int object_refpage_text_from_node_append(t_refpage_text *t, kro_int end, const char *chars, kro_int count)
{
    if (!t || !chars || count <= 0)
        return end;
    // The buffer is made on first use. The end passed in has no meaning for a new buffer, so it
    // restarts at 0.
    if (!t->text) {
        t->size = 1024;
        t->text = static_cast<char *>(sysmem_newptrclear(t->size));
        end = 0;
        if (!t->text)
            return 0;
    }
    // The 2 covers the separating space and the terminating zero, the most this call can write
    // besides the characters themselves.
    kro_int need = end + count + 2;
    if (need > t->size) {
        // Takes the larger of twice the size and twice the need plus 4. At size 1024 with end 1020
        // and count 10, need is 1032 and the new size 2068.
        kro_int grown = t->size * 2 > need * 2 + 4 ? t->size * 2 : need * 2 + 4;
        char *bigger = static_cast<char *>(sysmem_resizeptr(t->text, grown));
        // When the block cannot grow, this run is left out; end, t->text and t->size stay as they
        // were.
        if (!bigger)
            return end;
        t->text = bigger;
        t->size = grown;
    }
    // Keeps the words of neighbouring nodes apart: "gain" and then "level" give "gain level". No
    // second space is added if the text already ends in one.
    if (end > 0 && t->text[end - 1] != ' ')
        t->text[end++] = ' ';
    for (kro_int i = 0; i < count && chars[i]; i++) {
        char c = is_space(chars[i]) ? ' ' : chars[i];
        // Drops white space at the very start and after a space, so runs shrink to one space even
        // across two calls.
        if (c == ' ' && (end == 0 || t->text[end - 1] == ' '))
            continue;
        t->text[end++] = c;
    }
    // Terminated after each run, so the text can be read as a string between calls; end does not
    // count the zero.
    t->text[end] = 0;
    return end;
}

// These elements are passed over with their whole subtree, including the words of their own
// "name".
static bool skipped_list(t_xmltree_node *n)
{
    return is_element(n, "inletlist") || is_element(n, "outletlist") || is_element(n, "metadatalist") ||
           is_element(n, "examplelist");
}

// *title must be null or a sysmem block on entry, because it is freed before being replaced. If
// the new block cannot be had, *title is left null.
static void store_title(t_xmltree_node *n, char **title)
{
    std::string text = attr_text(n, "title");
    if (text.empty())
        text = attr_text(n, "name");
    sysmem_freeptr(*title);
    *title = static_cast<char *>(sysmem_newptr(kro_int(text.size()) + 1));
    if (*title)
        std::memcpy(*title, text.c_str(), text.size() + 1);
}

// Walks the subtree depth first, putting a node's own words before those of its children. As
// nested elements may store a title too, the last one visited wins.
kro_int object_refpage_text_from_node(t_xmltree_node *node, t_refpage_text *t, kro_int end, char **title,
                                      kro_int titleflag)
{
    if (!node || !t || skipped_list(node))
        return end;
    if (titleflag && title &&
        (is_element(node, "q37object") || is_element(node, "vignette") || is_element(node, "tutorial")))
        store_title(node, title);
    if (is_element(node)) {
        // Elements contribute their "name" attribute to the search text; without one the count is
        // 0 and end comes back unchanged.
        std::string words = attr_text(node, "name");
        end = object_refpage_text_from_node_append(t, end, words.c_str(), kro_int(words.size()));
    } else if (is_text(node)) {
        auto *c = reinterpret_cast<t_xmltree_charnode *>(node);
        end = object_refpage_text_from_node_append(t, end, c->xc_data, c->xc_length);
    }
    // The answered end feeds the next call, which keeps the words in document order; ignoring it
    // would overwrite the words of the previous child.
    for (t_xmltree_node *c = node->xn_firstchild; c; c = c->xn_nextsibling)
        end = object_refpage_text_from_node(c, t, end, title, titleflag);
    return end;
}
