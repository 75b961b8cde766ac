// xmltree.cpp - the XML tree's node classes: constructors and free functions,
// tree operations, node values, character data, element attributes and the
// classes' registered attributes. Reading, writing and printing are in
// xmlread.cpp.
//
// Invariant: a node's firstchild and lastchild always mirror the ends of its
// childnodes list, and the sibling links mirror the list's order; the list
// owns the nodes (flags 0), so freeing a node frees its whole subtree. The
// registered attributes read those links but never write them.
#include "kro/xmltree.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/critical.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/xmltree_internal.h"

// The six classes, made by xmltree_init (main thread, start-up); never freed.
static t_class *s_document_class = nullptr;
static t_class *s_element_class = nullptr;
static t_class *s_tree_attribute_class = nullptr;
static t_class *s_text_class = nullptr;
static t_class *s_comment_class = nullptr;
static t_class *s_cdata_class = nullptr;

// Symbols made once by xmltree_init; never freed.
static t_symbol *ps_document, *ps_element, *ps_attribute, *ps_text, *ps_comment, *ps_cdata;

//==============================================================================
// Constructors and free functions.

void xmltree_node_new(t_xmltree_node *x, t_symbol *nodetype)
{
    if (!x)
        return;
    x->xn_nodename = gensym("");
    x->xn_nodevalue = nullptr;
    x->xn_nodevaluecount = 0;
    x->xn_nodevaluetext = nullptr;
    x->xn_nodetype = nodetype;
    x->xn_parentnode = x->xn_firstchild = x->xn_lastchild = nullptr;
    x->xn_previoussibling = x->xn_nextsibling = x->xn_ownerdocument = nullptr;
    x->xn_childnodes = x->xn_attributes = nullptr;
    x->xn_valuekind = XMLTREE_VALUE_NONE;
}

void xmltree_charnode_new(t_xmltree_charnode *x, t_symbol *nodetype)
{
    if (!x)
        return;
    xmltree_node_new(&x->xc_node, nodetype);
    x->xc_node.xn_nodename = nodetype;
    x->xc_length = 0;
    x->xc_data = nullptr;
}

// Frees the atom or text value (object atoms belong to the node).
static void value_clear(t_xmltree_node *x)
{
    for (kro_int i = 0; i < x->xn_nodevaluecount; i++)
        if (x->xn_nodevalue[i].a_type == A_OBJ && x->xn_nodevalue[i].a_w.w_obj)
            object_free(x->xn_nodevalue[i].a_w.w_obj);
    sysmem_freeptr(x->xn_nodevalue);
    sysmem_freeptr(x->xn_nodevaluetext);
    x->xn_nodevalue = nullptr;
    x->xn_nodevaluetext = nullptr;
    x->xn_nodevaluecount = 0;
    x->xn_valuekind = XMLTREE_VALUE_NONE;
}

void xmltree_node_free(t_xmltree_node *x)
{
    if (!x)
        return;
    if (x->xn_childnodes)
        object_free(x->xn_childnodes);
    if (x->xn_attributes)
        object_free(x->xn_attributes);
    x->xn_childnodes = x->xn_attributes = nullptr;
    x->xn_firstchild = x->xn_lastchild = nullptr;
    value_clear(x);
}

void xmltree_charnode_free(t_xmltree_charnode *x)
{
    if (!x)
        return;
    xmltree_node_free(&x->xc_node);
    sysmem_freeptr(x->xc_data);
    x->xc_data = nullptr;
    x->xc_length = 0;
}

void xmltree_element_free(t_xmltree_element *x) { xmltree_node_free(x ? &x->xe_node : nullptr); }
void xmltree_attribute_free(t_xmltree_attribute *x) { xmltree_node_free(x ? &x->xa_node : nullptr); }
void xmltree_text_free(t_xmltree_text *x) { xmltree_charnode_free(x); }
void xmltree_comment_free(t_xmltree_comment *x) { xmltree_charnode_free(x); }
void xmltree_cdata_free(t_xmltree_cdata *x) { xmltree_charnode_free(x); }

void xmltree_document_free(t_xmltree_document *x)
{
    if (!x)
        return;
    if (x->xd_converter)
        object_free(x->xd_converter);
    x->xd_converter = nullptr;
    xmltree_node_free(&x->xd_node);
}

template <class T>
static T *alloc_node(t_class *c)
{
    return c ? static_cast<T *>(object_alloc(c)) : nullptr;
}

t_xmltree_document *xmltree_document_new(void)
{
    auto *x = alloc_node<t_xmltree_document>(s_document_class);
    if (!x)
        return nullptr;
    xmltree_node_new(&x->xd_node, ps_document);
    x->xd_filename = gensym("");
    x->xd_path = 0;
    x->xd_currentnode = nullptr;
    x->xd_depth = 0;
    x->xd_header = 0;
    x->xd_encoding = gensym("utf-8");
    x->xd_pi = 0;
    x->xd_pitarget = x->xd_pidata = gensym("");
    x->xd_converter = nullptr;
    return x;
}

t_xmltree_element *xmltree_element_new(void)
{
    auto *x = alloc_node<t_xmltree_element>(s_element_class);
    if (x) {
        xmltree_node_new(&x->xe_node, ps_element);
        x->xe_flag = 0;
    }
    return x;
}

t_xmltree_attribute *xmltree_attribute_new(void)
{
    auto *x = alloc_node<t_xmltree_attribute>(s_tree_attribute_class);
    if (x) {
        xmltree_node_new(&x->xa_node, ps_attribute);
        x->xa_specified = 0;
    }
    return x;
}

static t_xmltree_charnode *charnode_make(t_class *c, t_symbol *type)
{
    auto *x = alloc_node<t_xmltree_charnode>(c);
    if (x)
        xmltree_charnode_new(x, type);
    return x;
}

t_xmltree_text *xmltree_text_new(void) { return charnode_make(s_text_class, ps_text); }
t_xmltree_comment *xmltree_comment_new(void) { return charnode_make(s_comment_class, ps_comment); }
t_xmltree_cdata *xmltree_cdata_new(void) { return charnode_make(s_cdata_class, ps_cdata); }

//==============================================================================
// Document factories.

t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *tagname)
{
    t_xmltree_element *e = x ? xmltree_element_new() : nullptr;
    if (e) {
        e->xe_node.xn_nodename = tagname ? tagname : gensym("");
        e->xe_node.xn_ownerdocument = &x->xd_node;
    }
    return e;
}

t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, t_symbol *name)
{
    t_xmltree_attribute *a = x ? xmltree_attribute_new() : nullptr;
    if (a) {
        a->xa_node.xn_nodename = name ? name : gensym("");
        a->xa_node.xn_ownerdocument = &x->xd_node;
    }
    return a;
}

static t_xmltree_charnode *create_charnode(t_xmltree_document *x, t_xmltree_charnode *c, const char *text)
{
    if (!c)
        return nullptr;
    c->xc_node.xn_ownerdocument = &x->xd_node;
    if (text && *text && xmltree_charnode_appenddata(c, text) != 0) {
        object_free(c);
        return nullptr;
    }
    return c;
}

t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text)
{
    return x ? create_charnode(x, xmltree_text_new(), text) : nullptr;
}

t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text)
{
    return x ? create_charnode(x, xmltree_comment_new(), text) : nullptr;
}

t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text)
{
    return x ? create_charnode(x, xmltree_cdata_new(), text) : nullptr;
}

kro_int xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding)
{
    if (!x)
        return -1;
    static const char *const kHeaderEncodings[] = {"utf-8", "utf-16", "iso-8859-1", "us-ascii"};
    for (const char *name : kHeaderEncodings) {
        if (encoding && encoding == gensym(name)) {
            x->xd_encoding = encoding;
            x->xd_header = 1;
            return 0;
        }
    }
    x->xd_encoding = gensym("utf-8");
    x->xd_header = 0;
    return 0;
}

kro_int xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target, t_symbol *data)
{
    if (!x)
        return -1;
    x->xd_pitarget = target ? target : gensym("");
    x->xd_pidata = data ? data : gensym("");
    x->xd_pi = 1;
    return 0;
}

//==============================================================================
// Tree operations.

namespace {

// Holds the global critical region for one tree change.
struct TreeLock {
    TreeLock() { critical_enter(nullptr); }
    ~TreeLock() { critical_exit(nullptr); }
    TreeLock(const TreeLock &) = delete;
    TreeLock &operator=(const TreeLock &) = delete;
};

}  // namespace

// Refreshes firstchild, lastchild and every sibling link from the list.
static void relink_children(t_xmltree_node *x)
{
    kro_int n = linklist_getsize(x->xn_childnodes);
    t_xmltree_node *prev = nullptr;
    x->xn_firstchild = x->xn_lastchild = nullptr;
    for (kro_int i = 0; i < n; i++) {
        auto *c = static_cast<t_xmltree_node *>(linklist_getindex(x->xn_childnodes, i));
        c->xn_previoussibling = prev;
        c->xn_nextsibling = nullptr;
        if (prev)
            prev->xn_nextsibling = c;
        else
            x->xn_firstchild = c;
        prev = c;
    }
    x->xn_lastchild = prev;
}

// The new child's parent and document.
static void adopt(t_xmltree_node *x, t_xmltree_node *child)
{
    child->xn_parentnode = x;
    child->xn_ownerdocument = x->xn_ownerdocument ? x->xn_ownerdocument : x;
}

static bool ensure_children(t_xmltree_node *x)
{
    if (!x->xn_childnodes)
        x->xn_childnodes = linklist_new();
    return x->xn_childnodes != nullptr;
}

kro_int xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child)
{
    if (!x || !child)
        return -1;
    TreeLock lock;
    if (!ensure_children(x) || linklist_append(x->xn_childnodes, child) < 0)
        return -1;
    t_xmltree_node *before = x->xn_lastchild;
    child->xn_previoussibling = before;
    child->xn_nextsibling = nullptr;
    if (before)
        before->xn_nextsibling = child;
    else
        x->xn_firstchild = child;
    x->xn_lastchild = child;
    adopt(x, child);
    return 0;
}

kro_int xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *refchild)
{
    if (!x || !child)
        return -1;
    TreeLock lock;
    if (!ensure_children(x))
        return -1;
    kro_int index = refchild ? linklist_objptr2index(x->xn_childnodes, refchild) : 0;
    if (linklist_insertindex(x->xn_childnodes, child, std::max(index, kro_int(0))) < 0)
        return -1;
    adopt(x, child);
    relink_children(x);
    return 0;
}

kro_int xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild)
{
    if (!x || !x->xn_childnodes || !oldchild || !newchild)
        return -1;
    {
        TreeLock lock;
        if (linklist_substitute(x->xn_childnodes, oldchild, newchild) != 0)
            return 0;
        adopt(x, newchild);
        relink_children(x);
    }
    object_free(oldchild);
    return 0;
}

kro_int xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child)
{
    if (!x || !x->xn_childnodes || !child)
        return -1;
    {
        TreeLock lock;
        if (linklist_chuckobject(x->xn_childnodes, child) < 0)
            return 0;
        relink_children(x);
    }
    object_free(child);
    return 0;
}

kro_int xmltree_node_haschildnodes(t_xmltree_node *x)
{
    return x && x->xn_childnodes && linklist_getsize(x->xn_childnodes) > 0 ? 1 : 0;
}

t_xmltree_node *xmltree_node_clonenode(t_xmltree_node *x, kro_int deep) { return nullptr; }

kro_int xmltree_node_removeallchildren(t_xmltree_node *x)
{
    if (!x)
        return -1;
    t_linklist *list;
    {
        TreeLock lock;
        list = x->xn_childnodes;
        x->xn_childnodes = nullptr;
        x->xn_firstchild = x->xn_lastchild = nullptr;
    }
    if (list)
        object_free(list);
    return 0;
}

// Depth first, a node before its children.
static void collect_named(t_xmltree_node *x, t_symbol *name, t_linklist **out)
{
    if (x->xn_nodename == name) {
        if (!*out)
            *out = linklist_new();
        if (*out)
            linklist_append(*out, x);
    }
    kro_int n = linklist_getsize(x->xn_childnodes);
    for (kro_int i = 0; i < n; i++)
        collect_named(static_cast<t_xmltree_node *>(linklist_getindex(x->xn_childnodes, i)), name, out);
}

t_linklist *xmltree_element_getelementsbytagname(t_xmltree_node *x, t_symbol *name)
{
    t_linklist *out = nullptr;
    if (x && name)
        collect_named(x, name, &out);
    return out;
}

t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, t_symbol *name)
{
    return x ? xmltree_element_getelementsbytagname(&x->xd_node, name) : nullptr;
}

//==============================================================================
// Node values.

// An object of the old value that the new value holds too stays alive: it
// is taken out of the old value before that is freed.
static void keep_shared_objects(t_xmltree_node *x, const t_atom *incoming, kro_int ac)
{
    for (kro_int i = 0; i < x->xn_nodevaluecount; i++) {
        t_atom &old = x->xn_nodevalue[i];
        for (kro_int j = 0; old.a_type == A_OBJ && j < ac; j++)
            if (incoming[j].a_type == A_OBJ && incoming[j].a_w.w_obj == old.a_w.w_obj)
                old.a_type = A_NOTHING;
    }
}

kro_int xmltree_node_nodevalue(t_xmltree_node *x, t_symbol *attr, kro_int ac, const t_atom *av)
{
    if (!x)
        return -1;
    t_atom *copy = nullptr;
    if (ac > 0 && av) {
        copy = static_cast<t_atom *>(sysmem_newptr(kro_int(sizeof(t_atom)) * ac));
        if (!copy)
            return -1;
        memcpy(copy, av, sizeof(t_atom) * size_t(ac));
        keep_shared_objects(x, copy, ac);
    }
    value_clear(x);
    if (copy) {
        x->xn_nodevalue = copy;
        x->xn_nodevaluecount = ac;
        x->xn_valuekind = XMLTREE_VALUE_ATOMS;
    }
    return 0;
}

// Delivers n atoms to the caller: into its array (at most its count), or a
// new array of all of them.
static void deliver_atoms(const t_atom *atoms, kro_int n, kro_int *ac, t_atom **av)
{
    if (*ac > 0 && *av) {
        *ac = std::min(*ac, n);
        memcpy(*av, atoms, sizeof(t_atom) * size_t(*ac));
        return;
    }
    *av = n > 0 ? static_cast<t_atom *>(sysmem_newptr(kro_int(sizeof(t_atom)) * n)) : nullptr;
    *ac = *av ? n : 0;
    if (*av)
        memcpy(*av, atoms, sizeof(t_atom) * size_t(n));
}

// The text read with the message lexer, at most XMLTREE_MAX_VALUES atoms.
static kro_int text_atoms(const char *text, t_atom *atoms)
{
    std::string word(KRO_READATOM_WORDSIZE, '\0');
    kro_int offset = 0, n = 0, length = kro_int(strlen(text));
    while (n < XMLTREE_MAX_VALUES && offset < length) {
        kro_int before = offset;
        if (readatom(word.data(), &text, &offset, length, &atoms[n]))
            n++;
        else if (offset == before)
            break;
    }
    return n;
}

kro_int xmltree_node_getnodevalue(t_xmltree_node *x, t_symbol *attr, kro_int *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return -1;
    if (x->xn_valuekind == XMLTREE_VALUE_ATOMS) {
        deliver_atoms(x->xn_nodevalue, x->xn_nodevaluecount, ac, av);
    } else if (x->xn_valuekind == XMLTREE_VALUE_TEXT && x->xn_nodevaluetext) {
        auto *atoms = static_cast<t_atom *>(sysmem_newptr(kro_int(sizeof(t_atom)) * XMLTREE_MAX_VALUES));
        if (!atoms)
            return -1;
        deliver_atoms(atoms, text_atoms(x->xn_nodevaluetext, atoms), ac, av);
        sysmem_freeptr(atoms);
    } else if (!(*ac > 0 && *av)) {
        *ac = 0;
        *av = nullptr;
    } else {
        *ac = 0;
    }
    return 0;
}

kro_int xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text)
{
    if (!x)
        return -1;
    char *copy = newstr(text ? text : "");
    if (!copy)
        return -1;
    value_clear(x);
    x->xn_nodevaluetext = copy;
    x->xn_valuekind = XMLTREE_VALUE_TEXT;
    return 0;
}

// One atom's text for xmltree_atoms_totext (empty for types that add nothing).
static std::string xmltree_atom_text(const t_atom &a)
{
    char buf[64];
    switch (a.a_type) {
    case A_LONG:  // decimal
        snprintf(buf, sizeof buf, "%ld", long(a.a_w.w_long));
        return buf;
    case A_FLOAT:  // "%f" less trailing zeros, a whole number keeping its point
        snprintf(buf, sizeof buf, "%f", double(a.a_w.w_float));
        truncate_zeros(buf);
        return buf;
    case A_SYM:  // the name
        return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
    case A_OBJ: {  // the class name, or "pointer" without a valid header
        // An atom may hold any pointer (a function's address among others):
        // one not aligned as an object can hold no object header to read.
        t_object *o = a.a_w.w_obj;
        if (!o || reinterpret_cast<uintptr_t>(o) % alignof(t_object) != 0 || o->o_magic != OBJ_MAGIC)
            return "pointer";
        return object_classname(o)->s_name;
    }
    case A_DOLLAR:  // "$n"
        snprintf(buf, sizeof buf, "$%ld", long(a.a_w.w_long));
        return buf;
    case A_DOLLSYM:  // "$name"
        return std::string("$") + (a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    default:
        return std::string();
    }
}

char *xmltree_atoms_totext(kro_int ac, const t_atom *av, kro_int *length)
{
    std::string text;
    for (kro_int i = 0; av && i < ac; i++) {
        text += xmltree_atom_text(av[i]);
        text += ' ';
    }
    if (!text.empty())
        text.pop_back();
    if (text.size() > 8191)
        text.resize(8191);
    if (length)
        *length = kro_int(text.size());
    return newstr(text.c_str());
}

kro_int xmltree_node_getnodevalasstring(t_xmltree_node *x, kro_int *size, char **text)
{
    if (!x || !size || !text)
        return -1;
    std::string value;
    if (x->xn_valuekind == XMLTREE_VALUE_ATOMS) {
        char *t = xmltree_atoms_totext(x->xn_nodevaluecount, x->xn_nodevalue, nullptr);
        value = t ? t : "";
        sysmem_freeptr(t);
    } else if (x->xn_valuekind == XMLTREE_VALUE_TEXT && x->xn_nodevaluetext) {
        value = x->xn_nodevaluetext;
    }
    if (*size > 0 && *text) {
        size_t n = std::min(value.size(), size_t(*size - 1));
        memcpy(*text, value.data(), n);
        (*text)[n] = 0;
        *size = kro_int(n + 1);
        return 0;
    }
    *text = static_cast<char *>(sysmem_newptr(kro_int(value.size() + 1)));
    if (!*text) {
        *size = 0;
        return -1;
    }
    memcpy(*text, value.c_str(), value.size() + 1);
    *size = kro_int(value.size() + 1);
    return 0;
}

// The first atom of the value (kind 0: false).
static bool first_atom(t_xmltree_node *x, t_atom *out)
{
    kro_int n = 1;
    t_atom *p = out;
    return x && xmltree_node_getnodevalue(x, nullptr, &n, &p) == 0 && n > 0;
}

t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x)
{
    t_atom a;
    return first_atom(x, &a) ? atom_getsym(&a) : gensym("");
}

kro_int xmltree_node_getnodevalue_long(t_xmltree_node *x)
{
    t_atom a;
    return first_atom(x, &a) ? atom_getlong(&a) : 0;
}

kro_float xmltree_node_getnodevalue_float(t_xmltree_node *x)
{
    t_atom a;
    return first_atom(x, &a) ? atom_getfloat(&a) : 0;
}

kro_int xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s ? s : gensym(""));
    return x ? xmltree_node_nodevalue(x, nullptr, 1, &a) : -1;
}

kro_int xmltree_node_nodevalue_long(t_xmltree_node *x, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return x ? xmltree_node_nodevalue(x, nullptr, 1, &a) : -1;
}

kro_int xmltree_node_nodevalue_float(t_xmltree_node *x, kro_float f)
{
    t_atom a;
    atom_setfloat(&a, f);
    return x ? xmltree_node_nodevalue(x, nullptr, 1, &a) : -1;
}

// Every atom of the value through get(atom, index); the number of atoms.
template <class Get>
static kro_int each_value(t_xmltree_node *x, kro_int n, Get get)
{
    kro_int count = 0;
    t_atom *atoms = nullptr;
    if (!x || xmltree_node_getnodevalue(x, nullptr, &count, &atoms) != 0)
        return 0;
    for (kro_int i = 0; i < std::min(n, count); i++)
        get(atoms[i], i);
    sysmem_freeptr(atoms);
    return count;
}

kro_int xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, kro_int n, t_symbol **values)
{
    return each_value(x, values ? n : 0, [&](const t_atom &a, kro_int i) { values[i] = atom_getsym(&a); });
}

kro_int xmltree_node_getnodevalue_long_array(t_xmltree_node *x, kro_int n, kro_int *values)
{
    return each_value(x, values ? n : 0, [&](const t_atom &a, kro_int i) { values[i] = atom_getlong(&a); });
}

kro_int xmltree_node_getnodevalue_float_array(t_xmltree_node *x, kro_int n, kro_float *values)
{
    return each_value(x, values ? n : 0, [&](const t_atom &a, kro_int i) { values[i] = atom_getfloat(&a); });
}

// Sets the value from count values through set(atom, index).
template <class Set>
static kro_int set_values(t_xmltree_node *x, kro_int count, bool have, Set set)
{
    if (!x || !have)
        return -1;
    count = std::clamp(count, kro_int(0), kro_int(XMLTREE_MAX_VALUES));
    t_atom *atoms = count ? static_cast<t_atom *>(sysmem_newptr(kro_int(sizeof(t_atom)) * count)) : nullptr;
    if (count && !atoms)
        return -1;
    for (kro_int i = 0; i < count; i++)
        set(&atoms[i], i);
    kro_int result = xmltree_node_nodevalue(x, nullptr, count, atoms);
    sysmem_freeptr(atoms);
    return result;
}

kro_int xmltree_node_nodevalue_sym_array(t_xmltree_node *x, kro_int count, t_symbol **values)
{
    return set_values(x, count, values, [&](t_atom *a, kro_int i) { atom_setsym(a, values[i] ? values[i] : gensym("")); });
}

kro_int xmltree_node_nodevalue_long_array(t_xmltree_node *x, kro_int count, const kro_int *values)
{
    return set_values(x, count, values, [&](t_atom *a, kro_int i) { atom_setlong(a, values[i]); });
}

kro_int xmltree_node_nodevalue_float_array(t_xmltree_node *x, kro_int count, const kro_float *values)
{
    return set_values(x, count, values, [&](t_atom *a, kro_int i) { atom_setfloat(a, values[i]); });
}

//==============================================================================
// Character data.

// Replaces the data by text (a new buffer of its length plus one).
static kro_int set_data(t_xmltree_charnode *x, const std::string &text)
{
    char *data = nullptr;
    if (!text.empty()) {
        if (text.size() >= size_t(INT32_MAX))
            return -1;
        data = static_cast<char *>(sysmem_newptr(kro_int(text.size() + 1)));
        if (!data)
            return -1;
        memcpy(data, text.c_str(), text.size() + 1);
    }
    sysmem_freeptr(x->xc_data);
    x->xc_data = data;
    x->xc_length = kro_int(text.size());
    return 0;
}

static std::string data_of(const t_xmltree_charnode *x)
{
    return x->xc_data ? std::string(x->xc_data, size_t(x->xc_length)) : std::string();
}

static size_t clamp_offset(const t_xmltree_charnode *x, kro_int offset)
{
    return size_t(std::clamp(offset, kro_int(0), x->xc_length));
}

// Appends in place when the data block has room, else moves the data to a
// block of twice the length needed, so that a text delivered in many pieces
// costs time in proportion to its length. The block's size is its room: a
// block made elsewhere (by an external) is taken at its size too.
kro_int xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text)
{
    if (!x)
        return -1;
    size_t n = text ? strlen(text) : 0;
    if (n == 0)
        return 0;
    size_t length = x->xc_data ? size_t(x->xc_length) : 0;
    if (x->xc_data && text >= x->xc_data && text <= x->xc_data + length)
        return set_data(x, data_of(x) + std::string(text, n));  // its own data: copied first
    size_t need = length + n + 1;
    if (need >= size_t(INT32_MAX))
        return -1;
    size_t room = x->xc_data ? size_t(std::max<kro_int>(sysmem_ptrsize(x->xc_data), 0)) : 0;
    if (need > room) {
        size_t grown = std::min(std::max(need, 2 * room), size_t(INT32_MAX - 1));
        auto *data = static_cast<char *>(sysmem_newptr(kro_int(grown)));
        if (!data)
            return -1;
        if (length)
            memcpy(data, x->xc_data, length);
        sysmem_freeptr(x->xc_data);
        x->xc_data = data;
    }
    memcpy(x->xc_data + length, text, n + 1);
    x->xc_length = kro_int(length + n);
    return 0;
}

kro_int xmltree_charnode_insertdata(t_xmltree_charnode *x, kro_int offset, const char *text)
{
    if (!x)
        return -1;
    std::string data = data_of(x);
    data.insert(clamp_offset(x, offset), text ? text : "");
    return set_data(x, data);
}

kro_int xmltree_charnode_deletedata(t_xmltree_charnode *x, kro_int offset, kro_int count)
{
    if (!x)
        return -1;
    if (count <= 0)
        return 0;
    std::string data = data_of(x);
    data.erase(clamp_offset(x, offset), size_t(count));
    return set_data(x, data);
}

kro_int xmltree_charnode_replacedata(t_xmltree_charnode *x, kro_int offset, kro_int count, const char *text)
{
    if (xmltree_charnode_deletedata(x, offset, count) != 0)
        return -1;
    return xmltree_charnode_insertdata(x, offset, text);
}

char *xmltree_charnode_substringdata(t_xmltree_charnode *x, kro_int offset, kro_int count)
{
    if (!x || !x->xc_data || x->xc_length == 0)
        return nullptr;
    size_t from = size_t(std::clamp(offset, kro_int(0), kro_int(x->xc_length - 1)));
    size_t n = count < 0 ? 0 : std::min(size_t(count), size_t(x->xc_length) - from);
    return newstr(std::string(x->xc_data + from, n).c_str());
}

t_xmltree_node *xmltree_text_splittext(t_xmltree_charnode *x, kro_int offset) { return nullptr; }
t_xmltree_node *xmltree_cdata_splittext(t_xmltree_charnode *x, kro_int offset) { return nullptr; }

//==============================================================================
// Element attributes.

kro_int xmltree_attr_symcompare(t_xmltree_attribute *x, t_symbol *name)
{
    return x && name && x->xa_node.xn_nodename == name ? 1 : 0;
}

kro_int xmltree_element_symcompare(t_xmltree_node *x, t_symbol *name)
{
    return x && name && x->xn_nodename == name ? 1 : 0;
}

t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_node *x, t_symbol *name)
{
    if (!x || !name)
        return nullptr;
    kro_int n = linklist_getsize(x->xn_attributes);
    for (kro_int i = 0; i < n; i++) {
        auto *a = static_cast<t_xmltree_attribute *>(linklist_getindex(x->xn_attributes, i));
        if (xmltree_attr_symcompare(a, name))
            return a;
    }
    return nullptr;
}

kro_int xmltree_element_setattributenode(t_xmltree_node *x, t_xmltree_attribute *attr)
{
    if (!x || !attr)
        return -1;
    if (!x->xn_attributes && !(x->xn_attributes = linklist_new()))
        return -1;
    t_xmltree_attribute *old = xmltree_element_getattributenode(x, attr->xa_node.xn_nodename);
    if (old && old != attr) {
        linklist_chuckobject(x->xn_attributes, old);
        object_free(old);
    }
    if (linklist_objptr2index(x->xn_attributes, attr) < 0 && linklist_append(x->xn_attributes, attr) < 0)
        return -1;
    attr->xa_node.xn_parentnode = nullptr;
    return 0;
}

kro_int xmltree_element_removeattribute(t_xmltree_node *x, t_symbol *name)
{
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    if (!a)
        return -1;
    linklist_chuckobject(x->xn_attributes, a);
    object_free(a);
    return 0;
}

kro_int xmltree_element_removeattributenode(t_xmltree_node *x, t_xmltree_attribute *attr)
{
    if (!x || !attr)
        return -1;
    xmltree_element_removeattribute(x, attr->xa_node.xn_nodename);
    return 0;
}

kro_int xmltree_element_getattribute(t_xmltree_node *x, t_symbol *name, kro_int *ac, t_atom **av)
{
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    return a ? xmltree_node_getnodevalue(&a->xa_node, nullptr, ac, av) : -1;
}

kro_int xmltree_element_setattribute(t_xmltree_node *x, t_symbol *name, kro_int ac, const t_atom *av)
{
    if (!x || !name)
        return -1;
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    if (a)
        return xmltree_node_nodevalue(&a->xa_node, nullptr, ac, av);
    auto *doc = reinterpret_cast<t_xmltree_document *>(x->xn_ownerdocument);
    a = doc ? xmltree_document_createattribute(doc, name) : xmltree_attribute_new();
    if (!a)
        return -1;
    a->xa_node.xn_nodename = name;
    kro_int result = xmltree_node_nodevalue(&a->xa_node, nullptr, ac, av);
    if (xmltree_element_setattributenode(x, a) != 0) {
        object_free(a);
        return -1;
    }
    return result;
}

t_symbol *xmltree_element_getattribute_sym(t_xmltree_node *x, t_symbol *name)
{
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    return a ? xmltree_node_getnodevalue_sym(&a->xa_node) : gensym("");
}

kro_int xmltree_element_getattribute_long(t_xmltree_node *x, t_symbol *name)
{
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    return a ? xmltree_node_getnodevalue_long(&a->xa_node) : 0;
}

kro_float xmltree_element_getattribute_float(t_xmltree_node *x, t_symbol *name)
{
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    return a ? xmltree_node_getnodevalue_float(&a->xa_node) : 0;
}

kro_int xmltree_element_setattribute_sym(t_xmltree_node *x, t_symbol *name, t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s ? s : gensym(""));
    return xmltree_element_setattribute(x, name, 1, &a);
}

kro_int xmltree_element_setattribute_long(t_xmltree_node *x, t_symbol *name, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return xmltree_element_setattribute(x, name, 1, &a);
}

kro_int xmltree_element_setattribute_float(t_xmltree_node *x, t_symbol *name, kro_float f)
{
    t_atom a;
    atom_setfloat(&a, f);
    return xmltree_element_setattribute(x, name, 1, &a);
}

// The attribute node of that name, made (empty) when absent; null for null arguments.
static t_xmltree_node *attribute_for_set(t_xmltree_node *x, t_symbol *name)
{
    if (!x || !name)
        return nullptr;
    if (!xmltree_element_getattributenode(x, name) && xmltree_element_setattribute(x, name, 0, nullptr) != 0)
        return nullptr;
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    return a ? &a->xa_node : nullptr;
}

static t_xmltree_node *attribute_node(t_xmltree_node *x, t_symbol *name)
{
    t_xmltree_attribute *a = xmltree_element_getattributenode(x, name);
    return a ? &a->xa_node : nullptr;
}

kro_int xmltree_element_getattribute_sym_array(t_xmltree_node *x, t_symbol *name, kro_int n, t_symbol **values)
{
    return xmltree_node_getnodevalue_sym_array(attribute_node(x, name), n, values);
}

kro_int xmltree_element_getattribute_long_array(t_xmltree_node *x, t_symbol *name, kro_int n, kro_int *values)
{
    return xmltree_node_getnodevalue_long_array(attribute_node(x, name), n, values);
}

kro_int xmltree_element_getattribute_float_array(t_xmltree_node *x, t_symbol *name, kro_int n, kro_float *values)
{
    return xmltree_node_getnodevalue_float_array(attribute_node(x, name), n, values);
}

kro_int xmltree_element_setattribute_sym_array(t_xmltree_node *x, t_symbol *name, kro_int count, t_symbol **values)
{
    return values ? xmltree_node_nodevalue_sym_array(attribute_for_set(x, name), count, values) : -1;
}

kro_int xmltree_element_setattribute_long_array(t_xmltree_node *x, t_symbol *name, kro_int count,
                                                const kro_int *values)
{
    return values ? xmltree_node_nodevalue_long_array(attribute_for_set(x, name), count, values) : -1;
}

kro_int xmltree_element_setattribute_float_array(t_xmltree_node *x, t_symbol *name, kro_int count,
                                                 const kro_float *values)
{
    return values ? xmltree_node_nodevalue_float_array(attribute_for_set(x, name), count, values) : -1;
}

//==============================================================================
// Registered attributes.

kro_int xmltree_document_filename(t_xmltree_document *x, t_object *attr, kro_int ac, t_atom *av)
{
    (void)attr;
    if (!x)
        return -1;
    t_symbol *s = ac > 0 && av ? atom_getsym(av) : nullptr;  // the empty symbol for other atoms
    x->xd_filename = s ? s : gensym("");
    return 0;
}

// Setter of the fields only the tree operations may change (links, node
// type, data length): a write by name would leave a node in two lists, a
// node written as the wrong kind or data read past its end.
static kro_int set_refused(void *owner, t_object *attr, kro_int ac, t_atom *av)
{
    (void)owner;
    (void)attr;
    (void)ac;
    (void)av;
    return -1;
}

namespace {

using kro_native::as_method;

// Flags of the attributes whose setter refuses.
constexpr kro_int kReadOnly = ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET;

struct AttrRow {
    const char *name;  // attribute name
    const char *type;  // type symbol's name
    size_t offset;     // byte offset of the field inside the node
    method get;        // getter, null: the field's default
    method set;        // setter, null: the field's default
    kro_int flags;     // ATTR_FLAG_...
};

const AttrRow kNodeAttrs[] = {
    {"nodevalue", "atom", offsetof(t_xmltree_node, xn_nodevalue), as_method(&xmltree_node_getnodevalue),
     as_method(&xmltree_node_nodevalue), 0},
    {"nodename", "symbol", offsetof(t_xmltree_node, xn_nodename), nullptr, nullptr, 0},
    {"nodetype", "symbol", offsetof(t_xmltree_node, xn_nodetype), nullptr, as_method(&set_refused), kReadOnly},
    {"parentnode", "object", offsetof(t_xmltree_node, xn_parentnode), nullptr, as_method(&set_refused), kReadOnly},
    {"childnodes", "object", offsetof(t_xmltree_node, xn_childnodes), nullptr, as_method(&set_refused), kReadOnly},
    {"firstchild", "object", offsetof(t_xmltree_node, xn_firstchild), nullptr, as_method(&set_refused), kReadOnly},
    {"lastchild", "object", offsetof(t_xmltree_node, xn_lastchild), nullptr, as_method(&set_refused), kReadOnly},
    {"previoussibling", "object", offsetof(t_xmltree_node, xn_previoussibling), nullptr, as_method(&set_refused),
     kReadOnly},
    {"nextsibling", "object", offsetof(t_xmltree_node, xn_nextsibling), nullptr, as_method(&set_refused), kReadOnly},
    {"attributes", "object", offsetof(t_xmltree_node, xn_attributes), nullptr, as_method(&set_refused), kReadOnly},
    {"ownerdocument", "object", offsetof(t_xmltree_node, xn_ownerdocument), nullptr, as_method(&set_refused),
     kReadOnly},
};

const AttrRow kDocumentAttrs[] = {
    {"filename", "symbol", offsetof(t_xmltree_document, xd_filename), nullptr,
     as_method(&xmltree_document_filename), 0},
};

const AttrRow kElementAttrs[] = {
    {"tagname", "symbol", offsetof(t_xmltree_node, xn_nodename), nullptr, nullptr, 0},
};

const AttrRow kAttributeAttrs[] = {
    {"name", "symbol", offsetof(t_xmltree_node, xn_nodename), nullptr, nullptr, 0},
    {"specified", "long", offsetof(t_xmltree_attribute, xa_specified), nullptr, nullptr, 0},
};

const AttrRow kCharnodeAttrs[] = {
    {"length", "long", offsetof(t_xmltree_charnode, xc_length), nullptr, as_method(&set_refused), kReadOnly},
};

}  // namespace

// Adds one field attribute per row to the class (before it is registered).
template <size_t N>
static void add_attrs(t_class *c, const AttrRow (&rows)[N])
{
    for (const AttrRow &row : rows) {
        t_object *attr = attr_offset_new(row.name, gensym(row.type), row.flags, row.get, row.set, kro_int(row.offset));
        if (attr && class_addattr(c, attr) != 0)
            object_free(attr);
    }
}

//==============================================================================
// The classes.

namespace {

struct TreeMethodRow {
    const char *name;  // selector
    method fn;         // the handler
    short type;        // A_CANT, A_GIMME or A_NOTHING (no arguments)
};

const TreeMethodRow kNodeMethods[] = {
    {"insertbefore", as_method(&xmltree_node_insertbefore), A_CANT},
    {"replacechild", as_method(&xmltree_node_replacechild), A_CANT},
    {"removechild", as_method(&xmltree_node_removechild), A_CANT},
    {"appendchild", as_method(&xmltree_node_appendchild), A_CANT},
    {"haschildnodes", as_method(&xmltree_node_haschildnodes), A_CANT},
    {"clonenode", as_method(&xmltree_node_clonenode), A_CANT},
    {"removeallchildren", as_method(&xmltree_node_removeallchildren), A_CANT},
    {"setnodevalueasstring", as_method(&xmltree_node_setnodevalasstring), A_CANT},
    {"getnodevalueasstring", as_method(&xmltree_node_getnodevalasstring), A_CANT},
    {"setnodevalueasatoms", as_method(&xmltree_node_nodevalue), A_CANT},
    {"getnodevalueasatoms", as_method(&xmltree_node_getnodevalue), A_CANT},
};

const TreeMethodRow kCharnodeMethods[] = {
    {"substringdata", as_method(&xmltree_charnode_substringdata), A_CANT},
    {"appenddata", as_method(&xmltree_charnode_appenddata), A_CANT},
    {"insertdata", as_method(&xmltree_charnode_insertdata), A_CANT},
    {"deletedata", as_method(&xmltree_charnode_deletedata), A_CANT},
    {"replacedata", as_method(&xmltree_charnode_replacedata), A_CANT},
};

const TreeMethodRow kDocumentMethods[] = {
    {"read", as_method(&xmltree_document_read), A_GIMME},
    {"write", as_method(&xmltree_document_write), A_GIMME},
    {"createelement", as_method(&xmltree_document_createelement), A_CANT},
    {"createtextnode", as_method(&xmltree_document_createtextnode), A_CANT},
    {"createcomment", as_method(&xmltree_document_createcomment), A_CANT},
    {"createcdatasection", as_method(&xmltree_document_createcdatasection), A_CANT},
    {"createheader", as_method(&xmltree_document_createheader), A_CANT},
    {"createprocessinginstruction", as_method(&xmltree_document_createprocessinginstruction), A_CANT},
    {"createattribute", as_method(&xmltree_document_createattribute), A_CANT},
    {"getelementsbytagname", as_method(&xmltree_document_getelementsbytagname), A_CANT},
    {"print", as_method(&xmltree_document_print), A_NOTHING},
    {"readbuffer", as_method(&xmltree_document_read_frombuffer), A_CANT},
};

const TreeMethodRow kElementMethods[] = {
    {"getattribute", as_method(&xmltree_element_getattribute), A_CANT},
    {"setattribute", as_method(&xmltree_element_setattribute), A_CANT},
    {"removeattribute", as_method(&xmltree_element_removeattribute), A_CANT},
    {"getattributenode", as_method(&xmltree_element_getattributenode), A_CANT},
    {"setattributenode", as_method(&xmltree_element_setattributenode), A_CANT},
    {"removeattributenode", as_method(&xmltree_element_removeattributenode), A_CANT},
    {"getelementsbytagname", as_method(&xmltree_element_getelementsbytagname), A_CANT},
};

const TreeMethodRow kSplitTextMethods[] = {
    {"splittext", as_method(&xmltree_text_splittext), A_CANT},
};

const TreeMethodRow kSplitCdataMethods[] = {
    {"splittext", as_method(&xmltree_cdata_splittext), A_CANT},
};

}  // namespace

template <size_t N>
static void xmltree_add_methods(t_class *c, const TreeMethodRow (&rows)[N])
{
    for (const TreeMethodRow &row : rows) {
        if (row.type == A_NOTHING)
            class_addmethod(c, row.fn, row.name, 0);
        else
            class_addmethod(c, row.fn, row.name, row.type, 0);
    }
}

void xmltree_node_addinterface(t_class *c)
{
    xmltree_add_methods(c, kNodeMethods);
    add_attrs(c, kNodeAttrs);
}

void xmltree_charnode_addinterface(t_class *c)
{
    xmltree_add_methods(c, kCharnodeMethods);
    add_attrs(c, kCharnodeAttrs);
}

// Makes one class with the node interface, registered in "nobox".
static t_class *xmltree_make_class(const char *name, method mnew, method mfree, size_t size)
{
    t_class *c = class_new(name, mnew, mfree, kro_int(size), nullptr, 0);
    if (!c)
        return nullptr;
    xmltree_node_addinterface(c);
    return c;
}

static t_class *make_charnode_class(const char *name, method mnew, method mfree)
{
    t_class *c = xmltree_make_class(name, mnew, mfree, sizeof(t_xmltree_charnode));
    if (c)
        xmltree_charnode_addinterface(c);
    return c;
}

void xmltree_init(void)
{
    if (s_document_class)
        return;
    ps_document = gensym("document");
    ps_element = gensym("element");
    ps_attribute = gensym("attribute");
    ps_text = gensym("text");
    ps_comment = gensym("comment");
    ps_cdata = gensym("cdata");
    t_class *doc = xmltree_make_class("xmltree_document", as_method(&xmltree_document_new),
                              as_method(&xmltree_document_free), sizeof(t_xmltree_document));
    t_class *elem = xmltree_make_class("xmltree_element", as_method(&xmltree_element_new), as_method(&xmltree_element_free),
                               sizeof(t_xmltree_element));
    t_class *attr = xmltree_make_class("xmltree_attribute", as_method(&xmltree_attribute_new),
                               as_method(&xmltree_attribute_free), sizeof(t_xmltree_attribute));
    t_class *text = make_charnode_class("xmltree_text", as_method(&xmltree_text_new), as_method(&xmltree_text_free));
    t_class *comment =
        make_charnode_class("xmltree_comment", as_method(&xmltree_comment_new), as_method(&xmltree_comment_free));
    t_class *cdata = make_charnode_class("xmltree_cdata", as_method(&xmltree_cdata_new), as_method(&xmltree_cdata_free));
    if (!doc || !elem || !attr || !text || !comment || !cdata)
        return;
    xmltree_add_methods(doc, kDocumentMethods);
    add_attrs(doc, kDocumentAttrs);
    xmltree_add_methods(elem, kElementMethods);
    add_attrs(elem, kElementAttrs);
    add_attrs(attr, kAttributeAttrs);
    xmltree_add_methods(text, kSplitTextMethods);
    xmltree_add_methods(cdata, kSplitCdataMethods);
    t_class *const order[] = {doc, elem, attr, text, comment, cdata};
    for (t_class *c : order)
        class_register(_common_symbols->s_nobox, c);
    s_element_class = elem;
    s_tree_attribute_class = attr;
    s_text_class = text;
    s_comment_class = comment;
    s_cdata_class = cdata;
    s_document_class = doc;
}
