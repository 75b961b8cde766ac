// refpagegen.cpp - the reference page generator and its merge of edited
// pages (see kro/refpagegen.h).
//
// Invariant: every find-or-create call looks only among the direct children
// of its parent, so generating into a page that already holds an element
// reuses it; this is what lets a page be generated twice without doubles.
#include "kro/refpagegen.h"

#include <strings.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dispatch.h"
#include "kro/filedialog.h"
#include "kro/finder.h"
#include "kro/hashtab.h"
#include "kro/inlet.h"
#include "kro/jbox.h"
#include "kro/jpatcher_accessors.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/refpage.h"
#include "kro/quickref.h"
#include "kro/refpagelist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/builtins_internal.h"
#include "reference/refpagegen_internal.h"
#include "obex/class_internal.h"
#include "obex/xmltree_internal.h"
#include "obex/refpage_internal.h"
#include "files/finder_internal.h"
#include "obex/attrattr_internal.h"

using kro_native::as_method;

//==============================================================================
// Small maps.

t_symbol *object_refpage_argtype2sym(kro_int type)
{
    switch (type) {
    case A_LONG:
    case A_DEFLONG:
        return gensym("int");
    case A_FLOAT:
    case A_DEFFLOAT:
        return gensym("float");
    case A_SYM:
    case A_DEFSYM:
        return gensym("symbol");
    case A_GIMME:
        return gensym("list");
    default:
        return gensym("");
    }
}

static bool named(t_symbol *s, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (s && std::strcmp(s->s_name, n) == 0)
            return true;
    return false;
}

t_symbol *object_refpage_mess2sym(t_symbol *selector)
{
    if (named(selector, {"input1"}))
        return gensym("(MIDI)");
    if (named(selector, {"dblclick", "mousedown", "mousedrag", "mouseup", "mousedoubleclick"}))
        return gensym("(mouse)");
    if (named(selector, {"dropfiles", "acceptsdrag_unlocked", "acceptsdrag_locked"}))
        return gensym("(drag)");
    return selector;
}

kro_int object_refpage_mess_can_have_args(t_symbol *name) { return named(name, {"(MIDI)", "(mouse)", "(drag)"}) ? 0 : 1; }

t_symbol *object_refpage_attr2krotype(t_symbol *type)
{
    if (named(type, {"char", "long"}))
        return gensym("int");
    if (named(type, {"float32", "float64"}))
        return gensym("float");
    return type;
}

kro_int class_attr_getnames(t_class *c, kro_int *count, t_symbol ***names)
{
    *count = 0;
    *names = nullptr;
    if (!c || (c->c_flags & CLASS_FLAG_NOATTRIBUTES) || !c->c_attributes)
        return 0;
    return hashtab_getkeys(c->c_attributes, count, names);
}

//==============================================================================
// Find-or-create.

static bool is_element(t_xmltree_node *n, const char *tag = nullptr)
{
    return n && n->xn_nodetype == gensym("element") && (!tag || std::strcmp(n->xn_nodename->s_name, tag) == 0);
}

static std::string refpagegen_text_of(t_xmltree_node *n)
{
    auto *c = reinterpret_cast<t_xmltree_charnode *>(n);
    return c->xc_data ? std::string(c->xc_data, size_t(c->xc_length)) : std::string();
}

t_xmltree_node *object_refpage_addcomment(t_xmltree_document *doc, t_xmltree_node *parent, const char *text)
{
    for (t_xmltree_node *c = parent->xn_firstchild; c; c = c->xn_nextsibling)
        if (c->xn_nodetype == gensym("comment") && refpagegen_text_of(c) == text)
            return c;
    auto *n = reinterpret_cast<t_xmltree_node *>(xmltree_document_createcomment(doc, text));
    xmltree_node_appendchild(parent, n);
    return n;
}

t_xmltree_node *object_refpage_addelement(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag)
{
    for (t_xmltree_node *c = parent->xn_firstchild; c; c = c->xn_nextsibling)
        if (is_element(c, tag))
            return c;
    auto *n = reinterpret_cast<t_xmltree_node *>(xmltree_document_createelement(doc, gensym(tag)));
    xmltree_node_appendchild(parent, n);
    return n;
}

// Whether the element's attribute key equals value (as text, or as a number).
static bool attr_equals(t_xmltree_node *e, const char *key, t_symbol *value)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    bool same = false;
    if (xmltree_element_getattribute(e, gensym(key), &ac, &av) == 0 && ac > 0) {
        if (av[0].a_type == A_SYM)
            same = av[0].a_w.w_sym == value;
        else if (av[0].a_type == A_LONG)
            same = std::to_string(av[0].a_w.w_long) == value->s_name;
    }
    sysmem_freeptr(av);
    return same;
}

// Sets the attribute key to value, as a number when it reads as one.
static void set_attr_parsed(t_xmltree_node *e, const char *key, t_symbol *value)
{
    char *end = nullptr;
    long n = std::strtol(value->s_name, &end, 10);
    if (value->s_name[0] && end && !*end)
        xmltree_element_setattribute_long(e, gensym(key), n);
    else
        xmltree_element_setattribute_sym(e, gensym(key), value);
}

static t_xmltree_node *addelement_keyed(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                        const char *key, t_symbol *value)
{
    for (t_xmltree_node *c = parent->xn_firstchild; c; c = c->xn_nextsibling)
        if (is_element(c, tag) && attr_equals(c, key, value))
            return c;
    auto *n = reinterpret_cast<t_xmltree_node *>(xmltree_document_createelement(doc, gensym(tag)));
    set_attr_parsed(n, key, value);
    xmltree_node_appendchild(parent, n);
    return n;
}

t_xmltree_node *object_refpage_addelement_idattr(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                                 t_symbol *id)
{
    return addelement_keyed(doc, parent, tag, "id", id);
}

t_xmltree_node *object_refpage_addelement_nameattr(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                                   t_symbol *name)
{
    return addelement_keyed(doc, parent, tag, "name", name);
}

static void append_text(t_xmltree_document *doc, t_xmltree_node *e, const char *text)
{
    xmltree_node_appendchild(e, reinterpret_cast<t_xmltree_node *>(xmltree_document_createtextnode(doc, text)));
}

static bool has_text_child(t_xmltree_node *e)
{
    for (t_xmltree_node *c = e->xn_firstchild; c; c = c->xn_nextsibling)
        if (c->xn_nodetype == gensym("text"))
            return true;
    return false;
}

t_xmltree_node *object_refpage_addtext(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                       const char *text)
{
    t_xmltree_node *e = object_refpage_addelement(doc, parent, tag);
    if (!has_text_child(e))
        append_text(doc, e, text ? text : "TEXT_HERE");
    return e;
}

void object_refpage_addtext_nameattr(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                     t_symbol *name, const char *text)
{
    for (t_xmltree_node *c = parent->xn_firstchild; c; c = c->xn_nextsibling) {
        if (!is_element(c, tag) || !attr_equals(c, "name", name))
            continue;
        for (t_xmltree_node *t = c->xn_firstchild; t; t = t->xn_nextsibling) {
            if (t->xn_nodetype != gensym("text"))
                continue;
            std::string have = refpagegen_text_of(t);
            if (text && std::strcmp(text, "TEXT_HERE") != 0 && have.find("TEXT_HERE") != std::string::npos) {
                xmltree_charnode_replacedata(reinterpret_cast<t_xmltree_charnode *>(t), 0,
                                             kro_int(have.size()), text);
                return;
            }
            if (text && strcasecmp(have.c_str(), text) == 0)
                return;
        }
    }
    t_xmltree_node *e = reinterpret_cast<t_xmltree_node *>(xmltree_document_createelement(doc, gensym(tag)));
    set_attr_parsed(e, "name", name);
    append_text(doc, e, text ? text : "TEXT_HERE");
    xmltree_node_appendchild(parent, e);
}

void object_refpage_removeelement(t_xmltree_node *parent, const char *tag)
{
    for (t_xmltree_node *c = parent->xn_firstchild; c; c = c->xn_nextsibling)
        if (is_element(c, tag)) {
            xmltree_node_removechild(parent, c);  // frees c
            return;
        }
}

t_xmltree_node *object_refpage_xmltree_clone(t_xmltree_document *doc, t_xmltree_node *node)
{
    t_symbol *type = node->xn_nodetype;
    if (type == gensym("text"))
        return reinterpret_cast<t_xmltree_node *>(xmltree_document_createtextnode(doc, refpagegen_text_of(node).c_str()));
    if (type == gensym("comment"))
        return reinterpret_cast<t_xmltree_node *>(xmltree_document_createcomment(doc, refpagegen_text_of(node).c_str()));
    if (type == gensym("cdata"))
        return reinterpret_cast<t_xmltree_node *>(xmltree_document_createcdatasection(doc, refpagegen_text_of(node).c_str()));
    if (type != gensym("element"))
        return nullptr;
    auto *e = reinterpret_cast<t_xmltree_node *>(xmltree_document_createelement(doc, node->xn_nodename));
    for (kro_int i = 0, n = node->xn_attributes ? linklist_getsize(node->xn_attributes) : 0; i < n; i++) {
        auto *a = static_cast<t_xmltree_node *>(linklist_getindex(node->xn_attributes, i));
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (xmltree_element_getattribute(node, a->xn_nodename, &ac, &av) == 0)
            xmltree_element_setattribute(e, a->xn_nodename, ac, av);
        sysmem_freeptr(av);
    }
    for (t_xmltree_node *c = node->xn_firstchild; c; c = c->xn_nextsibling)
        if (t_xmltree_node *copy = object_refpage_xmltree_clone(doc, c))
            xmltree_node_appendchild(e, copy);
    return e;
}

// Puts a copy of from (another document's) in place of to.
static void replace_with_copy(t_xmltree_document *doc, t_xmltree_node *to, t_xmltree_node *from)
{
    t_xmltree_node *copy = object_refpage_xmltree_clone(doc, from);
    t_xmltree_node *parent = to->xn_parentnode;
    if (!copy || !parent)
        return;
    xmltree_node_replacechild(parent, copy, to);  // frees to
}

//==============================================================================
// Generating a page.

static const char *const k_placeholder = "TEXT_HERE";

static t_xmltree_node *section(t_xmltree_document *doc, t_xmltree_node *root, const char *heading, const char *tag)
{
    object_refpage_addcomment(doc, root, heading);
    return object_refpage_addelement(doc, root, tag);
}

static void add_texts(t_xmltree_document *doc, t_xmltree_node *e, const char *digest)
{
    object_refpage_addtext(doc, e, "digest", digest);
    object_refpage_addtext(doc, e, "description", nullptr);
}

kro_int object_refpage_insert_finderdata(t_xmltree_document *doc, t_symbol *classname)
{
    t_xmltree_node *root = doc->xd_node.xn_firstchild;
    while (root && !is_element(root, "q37object"))
        root = root->xn_nextsibling;
    if (!root)
        return 0;
    t_xmltree_node *list = object_refpage_addelement(doc, root, "metadatalist");
    kro_int count = 0;
    t_symbol **cats = nullptr;
    finder_getcategories_forclassname(classname, &count, &cats);
    for (kro_int i = 0; i < count; i++)
        object_refpage_addtext_nameattr(doc, list, "metadata", gensym("tag"), cats[i]->s_name);
    sysmem_freeptr(cats);
    return count;
}

// Asks "assist" for each inlet (kind 1) or outlet (kind 2).
static void iolets(t_xmltree_document *doc, t_xmltree_node *root, t_object *x, t_object *box, kro_int kind)
{
    bool in = kind == 1;
    kro_int count = in ? inlet_count(x) : outlet_count(x);
    if (count <= 0 || !zgetfn(x, gensym("assist")))
        return;
    t_xmltree_node *list = section(doc, root, in ? "INLETS" : "OUTLETS", in ? "inletlist" : "outletlist");
    for (kro_int n = 0; n < count; n++) {
        char text[512] = "";
        object_method(x, gensym("assist"), box, kro_word(kind), kro_word(n), text);
        if (!text[0])
            continue;
        t_xmltree_node *e =
            object_refpage_addelement_idattr(doc, list, in ? "inlet" : "outlet", gensym(std::to_string(n).c_str()));
        if (!xmltree_element_getattributenode(e, gensym("name")))
            xmltree_element_setattribute_sym(e, gensym("name"), gensym(in ? "INLET_NAME" : "OUTLET_NAME"));
        add_texts(doc, e, text);
    }
}

static void objargs(t_xmltree_document *doc, t_xmltree_node *root)
{
    t_xmltree_node *list = section(doc, root, "ARGUMENTS", "objarglist");
    t_xmltree_node *e = object_refpage_addelement_idattr(doc, list, "objarg", gensym("0"));
    xmltree_element_setattribute_sym(e, gensym("name"), gensym("OBJARG_NAME"));
    xmltree_element_setattribute_sym(e, gensym("type"), gensym("OBJARG_TYPE"));
    xmltree_element_setattribute_long(e, gensym("optional"), 0);
    add_texts(doc, e, nullptr);
}

static void messages(t_xmltree_document *doc, t_xmltree_node *root, t_class *c, t_object *x)
{
    t_linklist *list = nullptr;
    kro_int flags = REFPAGE_CODEONLY | (class_is_ui(c) ? REFPAGE_BOX : 0);
    object_refpage_messlist(c, x, c->c_messlist, c->c_messcount, &list, flags);
    if (!list)
        return;
    linklist_sort(list, object_refpage_messlist_sort);
    if (linklist_getsize(list) > 0) {
        t_xmltree_node *ml = section(doc, root, "MESSAGES", "methodlist");
        for (kro_int i = 0; i < linklist_getsize(list); i++) {
            auto *entry = static_cast<t_messlist *>(linklist_getindex(list, i));
            t_symbol *name = object_refpage_mess2sym(entry->m_sym);
            t_xmltree_node *m = object_refpage_addelement_nameattr(doc, ml, "method", name);
            if (object_refpage_mess_can_have_args(name)) {
                t_xmltree_node *al = object_refpage_addelement(doc, m, "arglist");
                for (int a = 0; a < 7 && entry->m_type[a]; a++) {
                    t_xmltree_node *arg = object_refpage_addelement_idattr(doc, al, "arg",
                                                                           gensym(std::to_string(a).c_str()));
                    if (!xmltree_element_getattributenode(arg, gensym("name")))
                        xmltree_element_setattribute_sym(arg, gensym("name"), gensym("ARG_NAME"));
                    xmltree_element_setattribute_sym(arg, gensym("type"), object_refpage_argtype2sym(entry->m_type[a]));
                    xmltree_element_setattribute_long(arg, gensym("optional"), 0);
                }
            }
            add_texts(doc, m, nullptr);
        }
    }
    linklist_chuck(list);
}

// The "Color" menu item of a user-interface page.
static void menuitems(t_xmltree_document *doc, t_xmltree_node *root, t_symbol *name, bool boxpage)
{
    std::string head =
        "<menuitem name=\"Color\"><digest>Color... menu item</digest><description>Choosing the <b>Color...</b> menu "
        "item from the <b>Object</b> menu when the object is selected opens a <link type=\"vignette\" "
        "module=\"core\" name=\"color_palette\">color picker</link>, permitting adjustment to the appearance of the ";
    std::string tail;
    if (boxpage)
        tail = "selected object.</description></menuitem>";
    else if (named(name, {"message"}))
        tail = "<link type=\"refpage\" name=\"message\">message box</link>.</description></menuitem>";
    else if (named(name, {"number", "flonum"}))
        tail = std::string("<link type=\"refpage\" name=\"") + name->s_name +
               "\">number box</link>.</description></menuitem>";
    else
        tail = std::string("<o>") + name->s_name + "</o> object.</description></menuitem>";
    std::string text = head + tail;
    t_xmltree_document *frag = xmltree_document_new();
    if (xmltree_document_read_frombuffer(frag, text.c_str(), kro_int(text.size())) == 0 &&
        frag->xd_node.xn_firstchild) {
        t_xmltree_node *list = section(doc, root, "MENU ITEMS", "menuitemlist");
        for (t_xmltree_node *c = list->xn_firstchild; c; c = c->xn_nextsibling)
            if (is_element(c, "menuitem") && attr_equals(c, "name", gensym("Color"))) {
                object_free(frag);
                return;
            }
        xmltree_node_appendchild(list, object_refpage_xmltree_clone(doc, frag->xd_node.xn_firstchild));
    }
    object_free(frag);
}

static bool has_invisible_color(t_class *c, t_object *x)
{
    return class_is_ui(c) && x && object_attr_get(x, gensym("color")) &&
           object_attr_attr_getlong(x, gensym("color"), gensym("invisible"));
}

kro_int object_refpage_generate(t_class *c, t_object *x, t_object *box, t_symbol *name, t_xmltree_document *doc,
                                kro_int merge)
{
    if (!c || !doc || !name)
        return -1;
    bool boxpage = named(name, {"jbox"});
    xmltree_document_createheader(doc, gensym("utf-8"));
    xmltree_document_createprocessinginstruction(doc, gensym("xml-stylesheet"),
                                                 gensym("href=\"./_q37_ref.xsl\" type=\"text/xsl\""));
    object_refpage_addcomment(doc, &doc->xd_node,
                              merge ? "This is an automatically generated file. DO NOT EDIT THIS FILE DIRECTLY. "
                                      "Rather, use the _ref.xml files found in the 'edits' folder."
                                    : "Data marked TEXT_HERE, INLET_NAME, OUTLET_NAME, ARG_NAME and ARG_TYPE need "
                                      "to be filled in");
    t_symbol *rootname = boxpage ? name : named(name, {"jpatcher", "patcher"}) ? gensym("patcher") : name;
    t_xmltree_node *root = object_refpage_addelement_nameattr(doc, &doc->xd_node, "q37object", rootname);
    add_texts(doc, root, nullptr);
    t_xmltree_node *meta = section(doc, root, "METADATA", "metadatalist");
    object_refpage_addtext_nameattr(doc, meta, "metadata", gensym("author"), "Borvane");
    if (object_refpage_insert_finderdata(doc, boxpage ? gensym("jbox") : name) == 0)
        object_refpage_addtext_nameattr(doc, meta, "metadata", gensym("tag"), k_placeholder);
    if (!boxpage) {
        if (x) {
            iolets(doc, root, x, box, 1);
            iolets(doc, root, x, box, 2);
        }
        objargs(doc, root);
        messages(doc, root, c, x);
    }
    object_refpage_addcomment(doc, root, "ATTRIBUTES");
    object_refpage_attributelist(c, x, doc, root, boxpage);
    if (has_invisible_color(c, x))
        menuitems(doc, root, name, boxpage);
    if (boxpage)
        return 0;
    t_xmltree_node *ex = section(doc, root, "EXAMPLE", "examplelist");
    if (!ex->xn_firstchild) {
        t_xmltree_node *e = object_refpage_addelement(doc, ex, "example");
        xmltree_element_setattribute_sym(e, gensym("caption"), gensym(""));
        xmltree_element_setattribute_sym(e, gensym("img"), gensym(""));
    }
    t_xmltree_node *see = section(doc, root, "SEEALSO", "seealsolist");
    object_refpage_addtext_nameattr(doc, see, "seealso", gensym("bogus"), k_placeholder);
    return 0;
}

//==============================================================================
// Attributes.

static void attribute_attributes(t_xmltree_document *doc, t_xmltree_node *e, t_object *attr)
{
    kro_int count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(attr, &count, &names);
    if (count > 0)
        symbolarray_sort(count, names);
    t_xmltree_node *inner = nullptr;
    for (kro_int i = 0; i < count; i++) {
        bool get = object_attr_usercanget(attr, names[i]), set = object_attr_usercanset(attr, names[i]);
        if (!get && !set)
            continue;
        if (!inner)
            inner = object_refpage_addelement(doc, e, "attributelist");
        t_xmltree_node *ia = object_refpage_addelement_nameattr(doc, inner, "attribute", names[i]);
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(attr, names[i], &ac, &av);
        auto *a = reinterpret_cast<t_attr *>(object_attr_get(attr, names[i]));
        xmltree_element_setattribute_long(ia, gensym("get"), get);
        xmltree_element_setattribute_long(ia, gensym("set"), set);
        xmltree_element_setattribute_sym(ia, gensym("type"), object_refpage_attr2krotype(a ? a->type : gensym("")));
        xmltree_element_setattribute_long(ia, gensym("size"), ac > 0 ? ac : 1);
        if (ac > 0)
            xmltree_element_setattribute(ia, gensym("value"), ac, av);
        sysmem_freeptr(av);
    }
    sysmem_freeptr(names);
}

// The legacy colour alias's texts.
static void legacy_texts(t_xmltree_document *doc, t_xmltree_node *e, t_symbol *name, t_symbol *alias)
{
    object_refpage_addtext(doc, e, "digest", "Legacy RGB alias");
    std::string markup = std::string("<description><m>") + name->s_name + "</m> is a legacy RGB alias for the <at>" +
                         alias->s_name + "</at> RGBA attribute. See <link type=\"vignette\" module=\"core\" " +
                         "name=\"krocolor\">here</link> for more information.</description>";
    t_xmltree_document *frag = xmltree_document_new();
    for (t_xmltree_node *c = e->xn_firstchild; c; c = c->xn_nextsibling)
        if (is_element(c, "description"))
            goto done;
    if (xmltree_document_read_frombuffer(frag, markup.c_str(), kro_int(markup.size())) == 0 &&
        frag->xd_node.xn_firstchild)
        xmltree_node_appendchild(e, object_refpage_xmltree_clone(doc, frag->xd_node.xn_firstchild));
done:
    object_free(frag);
}

static t_symbol *attr_sym(t_object *x, t_class *c, t_symbol *attr, const char *attrattr)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_symbol *out = nullptr;
    if ((x ? object_attr_attr_getvalueof(x, attr, gensym(attrattr), &ac, &av)
           : class_attr_attr_getvalueof(c, attr, gensym(attrattr), &ac, &av)) == 0 &&
        ac > 0 && av[0].a_type == A_SYM)
        out = av[0].a_w.w_sym;
    sysmem_freeptr(av);
    return out && out->s_name[0] ? out : nullptr;
}

static kro_int attr_long(t_object *x, t_class *c, t_symbol *attr, const char *attrattr)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int out = 0;
    if ((x ? object_attr_attr_getvalueof(x, attr, gensym(attrattr), &ac, &av)
           : class_attr_attr_getvalueof(c, attr, gensym(attrattr), &ac, &av)) == 0 &&
        ac > 0)
        out = atom_getlong(av);
    sysmem_freeptr(av);
    return out;
}

static void one_attribute(t_class *c, t_object *x, t_xmltree_document *doc, t_xmltree_node *list, t_symbol *name)
{
    auto *a = reinterpret_cast<t_attr *>(class_attr_get(c, name));
    t_symbol *alias = attr_sym(x, c, name, "alias");
    t_symbol *style = alias && x ? attr_sym(x, c, alias, "style") : nullptr;
    if (alias && !(style && named(style, {"rgba"})))
        return;
    t_symbol *category = attr_sym(x, c, name, "category");
    if (category && named(category, {"OB3D", "MOP"}))
        return;
    bool get = x ? object_attr_usercanget(x, name) : !(a->flags & ATTR_FLAG_NOUSERGET);
    bool set = x ? object_attr_usercanset(x, name) : !(a->flags & ATTR_FLAG_NOUSERSET);
    t_xmltree_node *e = object_refpage_addelement_nameattr(doc, list, alias ? "attribute_rgb_legacy" : "attribute", name);
    xmltree_element_setattribute_long(e, gensym("get"), get);
    xmltree_element_setattribute_long(e, gensym("set"), set);
    xmltree_element_setattribute_sym(e, gensym("type"), object_refpage_attr2krotype(a->type));
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (x)
        object_attr_getvalueof(x, name, &ac, &av);
    sysmem_freeptr(av);
    xmltree_element_setattribute_long(e, gensym("size"), ac > 0 ? ac : 1);
    if (alias) {
        legacy_texts(doc, e, name, alias);
    } else {
        t_symbol *label = attr_sym(x, c, name, "label");
        add_texts(doc, e, label ? label->s_name : nullptr);
    }
    attribute_attributes(doc, e, reinterpret_cast<t_object *>(a));
}

kro_int object_refpage_attributelist(t_class *c, t_object *x, t_xmltree_document *doc, t_xmltree_node *root,
                                     kro_int boxpage)
{
    kro_int count = 0;
    t_symbol **names = nullptr;
    class_attr_getnames(c, &count, &names);
    if (count == 0 && x) {
        sysmem_freeptr(names);
        names = nullptr;
        object_attr_getnames(x, &count, &names);
    }
    if (count == 0) {
        sysmem_freeptr(names);
        return 0;
    }
    symbolarray_sort(count, names);
    t_xmltree_node *list = object_refpage_addelement(doc, root, "attributelist");
    for (kro_int i = 0; i < count; i++) {
        t_symbol *n = names[i];
        if (!class_attr_get(c, n))
            continue;
        bool boxattr = attr_long(x, c, n, "jboxattr") != 0;
        if (bool(boxpage) != boxattr || attr_long(x, c, n, "invisible"))
            continue;
        auto *a = reinterpret_cast<t_attr *>(class_attr_get(c, n));
        if ((a->flags & ATTR_FLAG_NOUSERGET) && (a->flags & ATTR_FLAG_NOUSERSET))
            continue;
        one_attribute(c, x, doc, list, n);
    }
    sysmem_freeptr(names);
    if (!list->xn_firstchild)
        object_refpage_removeelement(root, "attributelist");
    return 0;
}

//==============================================================================
// Merging.

namespace {

struct RefNode {
    t_symbol *path;         // parent's path, "/" and the element's key
    t_xmltree_node *node;   // the element; not owned
};

}  // namespace

static std::string node_key(t_xmltree_node *e, t_symbol *page)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    std::string key;
    if (xmltree_element_getattribute(e, gensym("id"), &ac, &av) == 0 && ac > 0)
        key = av[0].a_type == A_LONG ? std::to_string(av[0].a_w.w_long)
                                     : (av[0].a_type == A_SYM ? av[0].a_w.w_sym->s_name : "");
    sysmem_freeptr(av);
    if (!key.empty())
        return key;
    t_symbol *name = xmltree_element_getattribute_sym(e, gensym("name"));
    if (name && name->s_name[0]) {
        if (is_element(e, "q37object"))
            return object_refpage_objname2objname(name)->s_name;
        kro_int nac = 0;
        t_atom *nav = nullptr;
        xmltree_element_getattribute(e, gensym("name"), &nac, &nav);
        char *text = xmltree_atoms_totext(nac, nav, nullptr);
        key = text ? text : name->s_name;
        sysmem_freeptr(text);
        sysmem_freeptr(nav);
        return key;
    }
    return e->xn_nodename->s_name;
}

static void to_nodelist(t_xmltree_node *n, const std::string &prefix, t_symbol *page, std::vector<RefNode> &out)
{
    for (t_xmltree_node *c = n->xn_firstchild; c; c = c->xn_nextsibling) {
        if (!is_element(c))
            continue;
        std::string path = prefix + "/" + node_key(c, page);
        out.push_back({gensym(path.c_str()), c});
        to_nodelist(c, path, page, out);
    }
}

static t_xmltree_node *find_path(const std::vector<RefNode> &list, t_symbol *path)
{
    for (const RefNode &r : list)
        if (r.path == path)
            return r.node;
    return nullptr;
}

static int whatcontext(t_xmltree_node *e, int context)
{
    static const char *const lists[] = {"metadatalist", "inletlist",   "outletlist",  "objarglist",
                                        "methodlist",   "attributelist", "examplelist", "seealsolist"};
    for (int i = 0; i < 8; i++)
        if (is_element(e, lists[i]))
            return i + 1;
    return context;
}

static t_xmltree_node *root_of(t_xmltree_document *d)
{
    for (t_xmltree_node *c = d->xd_node.xn_firstchild; c; c = c->xn_nextsibling)
        if (is_element(c, "q37object"))
            return c;
    return nullptr;
}

static bool flattens_to_placeholder(t_xmltree_node *e)
{
    kro_int length = 0;
    char *text = object_refpage_xmltree_text_fromelement(e, &length);
    bool same = text && std::strcmp(text, k_placeholder) == 0;
    sysmem_freeptr(text);
    return same;
}

static bool inside(t_xmltree_node *n, const std::vector<t_xmltree_node *> &gone)
{
    for (; n; n = n->xn_parentnode)
        for (t_xmltree_node *g : gone)
            if (g == n)
                return true;
    return false;
}

// The first element named tag of the document (document order).
static t_xmltree_node *first_tag(t_xmltree_document *d, const char *tag)
{
    t_linklist *l = xmltree_document_getelementsbytagname(d, gensym(tag));
    t_xmltree_node *n = l && linklist_getsize(l) ? static_cast<t_xmltree_node *>(linklist_getindex(l, 0)) : nullptr;
    if (l)
        linklist_chuck(l);
    return n;
}

// Every element named tag of the document, in document order.
static std::vector<t_xmltree_node *> all_tag(t_xmltree_document *d, const char *tag)
{
    std::vector<t_xmltree_node *> out;
    t_linklist *l = xmltree_document_getelementsbytagname(d, gensym(tag));
    for (kro_int i = 0; l && i < linklist_getsize(l); i++)
        out.push_back(static_cast<t_xmltree_node *>(linklist_getindex(l, i)));
    if (l)
        linklist_chuck(l);
    return out;
}

static t_symbol *parent_name(t_xmltree_node *n)
{
    t_symbol *s = n->xn_parentnode && is_element(n->xn_parentnode)
                      ? xmltree_element_getattribute_sym(n->xn_parentnode, gensym("name"))
                      : nullptr;
    return s && s->s_name[0] ? s : nullptr;
}

// Step 7: argument lists and "misc" elements kept per named parent.
static void merge_by_parent(t_xmltree_document *g, t_xmltree_document *e, t_xmltree_node *groot)
{
    for (const char *tag : {"arglist", "misc"}) {
        std::vector<t_xmltree_node *> gs = all_tag(g, tag);
        for (t_xmltree_node *en : all_tag(e, tag)) {
            t_symbol *pn = parent_name(en);
            if (!pn)
                continue;
            t_xmltree_node *match = nullptr;
            for (t_xmltree_node *gn : gs)
                if (parent_name(gn) == pn)
                    match = gn;
            if (match)
                replace_with_copy(g, match, en);
            else if (std::strcmp(tag, "misc") == 0)
                xmltree_node_appendchild(groot, object_refpage_xmltree_clone(g, en));
            gs = all_tag(g, tag);
        }
    }
}

// Step 8: whole lists the writer owns.
static void merge_lists(t_xmltree_document *g, t_xmltree_document *e, t_xmltree_node *groot, t_symbol *page)
{
    t_xmltree_node *gm = first_tag(g, "metadatalist"), *em = first_tag(e, "metadatalist");
    if (gm && em) {
        replace_with_copy(g, gm, em);
        object_refpage_insert_finderdata(g, page);
    }
    if (t_xmltree_node *eo = first_tag(e, "objarglist")) {
        if (t_xmltree_node *go = first_tag(g, "objarglist")) {
            replace_with_copy(g, go, eo);
        } else {
            t_xmltree_node *after = first_tag(g, "outletlist");
            t_xmltree_node *copy = object_refpage_xmltree_clone(g, eo);
            if (after && after->xn_nextsibling)
                xmltree_node_insertbefore(groot, copy, after->xn_nextsibling);
            else
                xmltree_node_appendchild(groot, copy);
        }
    }
    for (const char *tag : {"examplelist", "seealsolist"}) {
        t_xmltree_node *gl = first_tag(g, tag), *el = first_tag(e, tag);
        if (gl && el)
            replace_with_copy(g, gl, el);
    }
}

kro_int object_refpage_merge(t_xmltree_document *g, t_xmltree_document *e)
{
    t_xmltree_node *groot = g ? root_of(g) : nullptr, *eroot = e ? root_of(e) : nullptr;
    if (!groot || !eroot)
        return -1;
    t_symbol *gname = xmltree_element_getattribute_sym(groot, gensym("name"));
    t_symbol *ename = xmltree_element_getattribute_sym(eroot, gensym("name"));
    t_symbol *page = object_refpage_objname2objname(gname);
    if (ename != gname && object_refpage_objname2objname(ename) == gname)
        xmltree_element_setattribute_sym(groot, gensym("name"), ename);
    t_symbol *title = xmltree_element_getattribute_sym(eroot, gensym("title"));
    if (title && title->s_name[0])
        xmltree_element_setattribute_sym(groot, gensym("title"), title);
    if (xmltree_element_getattribute_long(eroot, gensym("private")))
        xmltree_element_setattribute_long(groot, gensym("private"), 1);

    std::vector<RefNode> gl, el;
    to_nodelist(&g->xd_node, "", page, gl);
    to_nodelist(&e->xd_node, "", page, el);
    int context = 0;
    bool haslist = false;
    std::vector<std::pair<t_xmltree_node *, t_xmltree_node *>> copies;
    std::vector<t_xmltree_node *> gone;
    for (const RefNode &r : gl) {
        t_xmltree_node *en = find_path(el, r.path);
        if (!en || r.node == groot || inside(r.node, gone))
            continue;
        context = whatcontext(r.node, context);
        t_symbol *name = xmltree_element_getattribute_sym(en, gensym("name"));
        if (name && name->s_name[0]) {
            if (is_element(r.node, "method") && named(name, {"list"}))
                haslist = true;
            else if (xmltree_element_getattributenode(en, gensym("id")))
                xmltree_element_setattribute_sym(r.node, gensym("name"), name);
        }
        bool digest = is_element(r.node, "digest"), description = is_element(r.node, "description");
        if ((digest && (context != 6 || flattens_to_placeholder(r.node))) || description) {
            copies.push_back({r.node, en});
            gone.push_back(r.node);
        }
    }
    for (auto &c : copies)
        replace_with_copy(g, c.first, c.second);
    std::string listpath = std::string("/") + page->s_name + "/methodlist";
    if (!haslist)
        if (t_xmltree_node *elist = find_path(el, gensym((listpath + "/list").c_str())))
            if (t_xmltree_node *gml = find_path(gl, gensym(listpath.c_str())))
                xmltree_node_appendchild(gml, object_refpage_xmltree_clone(g, elist));
    merge_by_parent(g, e, groot);
    merge_lists(g, e, groot, gname);
    return 0;
}

//==============================================================================
// Runs.

t_object *object_refpage_host_new(void)
{
    t_dictionary *d = dictionary_sprintf("@defrect 0. 0. 400. 400. @title refgen");
    t_atom a;
    atom_setobj(&a, d);
    auto *p = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
    object_free(d);
    return p;
}

void object_refpage_kill_jpatcher(void *, void *, kro_int ac, t_atom *av)
{
    if (ac > 0 && av && av[0].a_type == A_OBJ && av[0].a_w.w_obj)
        object_free(av[0].a_w.w_obj);
}

static void queue_kill(t_object *patcher)
{
    t_object *kro = gensym("kro")->s_thing;
    t_atom a;
    atom_setobj(&a, patcher);
    if (kro)
        defer_low(kro, as_method(object_refpage_kill_jpatcher), nullptr, 1, &a);
    else
        object_free(patcher);
}

static std::string page_file(t_symbol *name, const char *suffix)
{
    return std::string(object_refpage_objname2objname(name)->s_name) + suffix;
}

void object_refpage_genprep(t_object *, t_class *c, t_object *x, t_object *box, t_symbol *name, kro_int,
                            int16_t editspath, int16_t outpath, kro_int merge)
{
    t_xmltree_document *doc = xmltree_document_new();
    if (!doc) {
        error("!doc for %s", name->s_name);
        return;
    }
    object_refpage_generate(c, x, box, name, doc, merge);
    std::string out = page_file(name, "_ref.xml");
    if (merge) {
        char full[KRO_PATH_MAX];
        t_xmltree_document *edited = xmltree_document_new();
        t_atom a;
        if (path_topathname(editspath, out.c_str(), full) == 0) {
            atom_setsym(&a, gensym(full));
            if (xmltree_document_read(edited, nullptr, 1, &a) == 0)
                object_refpage_merge(doc, edited);
        }
        object_free(edited);
        out = page_file(name, ".kroref.xml");
    }
    char full[KRO_PATH_MAX];
    if (path_topotentialname(outpath, out.c_str(), full, 0) == 0) {
        t_atom a;
        atom_setsym(&a, gensym(full));
        xmltree_document_write(doc, nullptr, 1, &a);
    }
    object_free(doc);
}

// A placeholder box, or a plain "newobj" whose object is none of the class's.
static bool placeholder(t_object *obj)
{
    return !obj || named(object_classname(obj), {"jbogus", "newobj"});
}

t_class *object_refpage_resolve_class(t_object *patcher, const char *format, const char *text)
{
    std::string boxtext = format;
    size_t at = boxtext.find("%s");
    if (at != std::string::npos)
        boxtext.replace(at, 2, text);
    t_object *box = newobject_sprintf(patcher, "@kroclass newobj @text \"%s\"", boxtext.c_str());
    if (!box)
        return nullptr;
    t_object *obj = jbox_get_object(box);
    t_class *c = nullptr;
    if (obj && !placeholder(obj))
        c = object_class(obj);
    else
        c = class_findbyname(_common_symbols->s_box, gensym(boxtext.c_str()));
    object_free(box);
    return c;
}

static const char *const k_tries[] = {"%s", "%s a", "%s 1"};

// The box of name in the host patcher: its own class for a user-interface
// class, else an object box tried with the three texts.
static t_object *make_box(t_object *patcher, t_class *c, const char *name)
{
    if (class_is_ui(c) && !named(c->c_sym, {"newobj"}))
        return newobject_sprintf(patcher, "@kroclass %s", name);
    t_object *box = nullptr;
    for (const char *fmt : k_tries) {
        if (box)
            object_free(box);
        std::string text = fmt;
        text.replace(text.find("%s"), 2, name);
        box = newobject_sprintf(patcher, "@kroclass newobj @text \"%s\"", text.c_str());
        if (box && !named(object_classname(jbox_get_object(box)), {"jbogus"}))
            return box;
    }
    if (box)
        post("BOGUS: %s", name);
    return box;
}

static void from_engine_name(t_object *patcher, t_symbol *name, int16_t editspath, int16_t outpath, kro_int merge)
{
    t_class *c = class_findbyname(_common_symbols->s_nobox, name);
    t_object *obj = name->s_thing;
    if (!c || !obj) {
        error("refgen: could not instantiate %s", name->s_name);
        return;
    }
    object_refpage_genprep(patcher, c, obj, nullptr, name, 1, editspath, outpath, merge);
}

void object_refpage_fromname(t_object *patcher, const char *text, int16_t editspath, int16_t outpath, kro_int merge)
{
    t_symbol *name = gensym(text);
    if (named(name, {"jbox"})) {
        t_class *c = class_findbyname(_common_symbols->s_box, gensym("newobj"));
        t_object *box = newobject_sprintf(patcher, "@kroclass newobj @text newobj");
        if (c && box)
            object_refpage_genprep(patcher, c, nullptr, box, name, 1, editspath, outpath, merge);
        if (box)
            object_free(box);
        return;
    }
    if (named(name, {"jpatcher"})) {
        t_class *c = class_findbyname(_common_symbols->s_nobox, name);
        t_object *p = c ? object_refpage_host_new() : nullptr;
        if (!p) {
            error("refgen: could not instantiate %s", text);
            return;
        }
        object_refpage_genprep(patcher, c, p, nullptr, name, 1, editspath, outpath, merge);
        object_free(p);
        return;
    }
    if (named(name, {"kro", "dsp", "dvn_kernel"})) {
        from_engine_name(patcher, name, editspath, outpath, merge);
        return;
    }
    t_class *c = class_findbyname(_common_symbols->s_box, name);
    for (const char *fmt : k_tries)
        if (!c)
            c = object_refpage_resolve_class(patcher, fmt, text);
    if (!c) {
        error("no object %s, returning", text);
        return;
    }
    t_object *box = make_box(patcher, c, text);
    if (!box) {
        error("refgen: could not instantiate %s", text);
        return;
    }
    t_object *obj = jbox_get_object(box);
    if (obj && !zgetfn(obj, gensym("undocumented")))
        object_refpage_genprep(patcher, object_class(obj), obj, box, name, 1, editspath, outpath, merge);
    object_free(box);
}

// The documented classes that are not names of the built-in registry: box
// classes registered by their own rooms, and the program's own objects.
static const char *const k_documented_boxes[] = {"bpatcher", "inlet",  "jweb",      "jstrigger", "menubar",
                                                 "onecopy",  "outlet", "patcher",   "preset",    "jbox",
                                                 "kro",      "dsp",    "dvn_kernel"};

const char *const *object_refpage_builtin_names(void)
{
    static const std::vector<const char *> names = [] {
        std::vector<const char *> all;
        for (kro_int i = 0; builtin_entry_name(i); i++)
            if (builtin_entry_ownpage(i))
                all.push_back(builtin_entry_name(i));
        all.insert(all.end(), std::begin(k_documented_boxes), std::end(k_documented_boxes));
        all.push_back(nullptr);
        return all;
    }();
    return names.data();
}

void object_refpage_fromlist(void *, kro_int ac, t_atom *av)
{
    if (ac <= 0 || !av)
        return;
    bool merge = av[ac - 1].a_type == A_LONG;
    int16_t edits = 0, out = 0;
    if ((merge && getfolder(&edits) != 0) || getfolder(&out) != 0)
        return;
    t_object *host = object_refpage_host_new();
    for (kro_int i = 0; host && i < ac; i++)
        if (av[i].a_type == A_SYM)
            object_refpage_fromname(host, av[i].a_w.w_sym->s_name, edits, out, merge);
    if (host)
        queue_kill(host);
}

void object_refpage_fromfolder(void *, kro_int kind, kro_int merge)
{
    // Only the built-in list is a folder this program has; the externals
    // folders of the other kinds are not shipped.
    if (kind != 1)
        return;
    int16_t edits = 0, out = 0;
    if ((merge && getfolder(&edits) != 0) || getfolder(&out) != 0)
        return;
    t_object *host = object_refpage_host_new();
    for (const char *const *name = object_refpage_builtin_names(); *name; name++)
        if (host)
            object_refpage_fromname(host, *name, edits, out, merge);
    if (host)
        queue_kill(host);
}
