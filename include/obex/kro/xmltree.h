/*
 * xmltree.h - the XML tree: a document object model built from objects of
 * six "nobox" classes (document, element, attribute, text, comment, CDATA
 * section), with the tree operations, node values, character data, element
 * attributes, and reading (expat), writing and printing of documents.
 *
 * Ownership: a node owns its childnodes and attributes lists (both made on
 * first use, flags 0) and through them every node below it; freeing a node
 * frees its whole subtree. Object atoms in a node's atom value belong to the
 * node. Text values and character data are the node's own copies.
 *
 * Threads: the four insertion and removal operations run under the global
 * critical region; everything else assumes one thread at a time (the main
 * thread in practice).
 *
 * Results: 0 for success, -1 for failure (null arguments change nothing).
 */
#ifndef KRO_XMLTREE_H
#define KRO_XMLTREE_H

#include "kro/charset.h"
#include "kro/linklist.h"
#include "kro/object.h"
#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

/* Kinds of a node's value (xn_valuekind). */
enum {
    XMLTREE_VALUE_NONE = 0,  /* no value */
    XMLTREE_VALUE_ATOMS = 1, /* xn_nodevalue / xn_nodevaluecount */
    XMLTREE_VALUE_TEXT = 2   /* xn_nodevaluetext */
};

/* Most values the array forms of node and attribute values take. */
#define XMLTREE_MAX_VALUES 2048
/* Deepest element nesting a parse accepts; deeper text is refused as an error. */
#define XMLTREE_MAX_DEPTH 1024

/* The part every node begins with. */
typedef struct _xmltree_node {
    t_object xn_ob;                            /* header */
    t_symbol *xn_nodename;                     /* tag, attribute name, type symbol, or "" for the document */
    t_atom *xn_nodevalue;                      /* atom value (kind 1), sysmem block, owned; null otherwise */
    kro_int xn_nodevaluecount;                 /* atoms in xn_nodevalue */
    char *xn_nodevaluetext;                    /* text value (kind 2), sysmem block, owned; null otherwise */
    t_symbol *xn_nodetype;                     /* "document", "element", "attribute", "text", "comment", "cdata" */
    struct _xmltree_node *xn_parentnode;       /* parent, null at the top; not owned */
    t_linklist *xn_childnodes;                 /* children in order (owns them), null until the first */
    struct _xmltree_node *xn_firstchild;       /* first child or null; not owned */
    struct _xmltree_node *xn_lastchild;        /* last child or null; not owned */
    struct _xmltree_node *xn_previoussibling;  /* neighbour before, or null; not owned */
    struct _xmltree_node *xn_nextsibling;      /* neighbour after, or null; not owned */
    t_linklist *xn_attributes;                 /* attribute nodes in order (owns them), null until the first */
    struct _xmltree_node *xn_ownerdocument;    /* the document; null for the document itself; not owned */
    int8_t xn_valuekind;                       /* XMLTREE_VALUE_... */
} t_xmltree_node;

/* A document. */
typedef struct _xmltree_document {
    t_xmltree_node xd_node;             /* common part */
    t_symbol *xd_filename;              /* file read or written, "" until then */
    int16_t xd_path;                    /* path id of that file, 0 until then */
    t_xmltree_node *xd_currentnode;     /* parse state: node receiving content; not owned */
    kro_int xd_depth;                   /* parse state: element depth */
    int8_t xd_header;                   /* 1: write an XML declaration */
    t_symbol *xd_encoding;              /* encoding of the written text, "utf-8" for a new document */
    int8_t xd_pi;                       /* 1: a processing instruction is set */
    t_symbol *xd_pitarget;              /* processing-instruction target, "" when none */
    t_symbol *xd_pidata;                /* processing-instruction data, "" when none */
    t_charset_converter *xd_converter;  /* converter in use while reading or writing, else null; owned */
} t_xmltree_document;

/* An element. */
typedef struct _xmltree_element {
    t_xmltree_node xe_node;  /* common part */
    int8_t xe_flag;          /* always 0; not used by the tree */
} t_xmltree_element;

/* An attribute. */
typedef struct _xmltree_attribute {
    t_xmltree_node xa_node;  /* common part */
    kro_int xa_specified;    /* 1 when it came from a parsed file, else 0 */
} t_xmltree_attribute;

/* A character node: text, comment or CDATA section. */
typedef struct _xmltree_charnode {
    t_xmltree_node xc_node;  /* common part */
    kro_int xc_length;       /* bytes of xc_data, its zero excluded */
    char *xc_data;           /* zero-terminated data (sysmem block, owned), null when empty */
} t_xmltree_charnode;

typedef t_xmltree_charnode t_xmltree_text;
typedef t_xmltree_charnode t_xmltree_comment;
typedef t_xmltree_charnode t_xmltree_cdata;

/* ==== Start-up =========================================================== */

/* Makes the six classes and registers them in "nobox" (document, element,
 * attribute, text, comment, cdata). Start-up step after charset_init; later
 * calls do nothing. */
void xmltree_init(void);

/* ==== Constructors and free functions (exported) ========================= */

/* A new empty document (caller frees with object_free), null before
 * xmltree_init or without memory. */
t_xmltree_document *xmltree_document_new(void);
void xmltree_document_free(t_xmltree_document *x);
/* Class constructors: a new node without ownerdocument (caller frees). The
 * document's factories below are the usual way. */
t_xmltree_element *xmltree_element_new(void);
t_xmltree_attribute *xmltree_attribute_new(void);
t_xmltree_text *xmltree_text_new(void);
t_xmltree_comment *xmltree_comment_new(void);
t_xmltree_cdata *xmltree_cdata_new(void);
/* Shared initialisers: empty nodename and value, the type symbol, links null. */
void xmltree_node_new(t_xmltree_node *x, t_symbol *nodetype);
void xmltree_charnode_new(t_xmltree_charnode *x, t_symbol *nodetype);
/* Free functions: what the node owns (lists, value; data for character nodes). */
void xmltree_node_free(t_xmltree_node *x);
void xmltree_charnode_free(t_xmltree_charnode *x);
/* The classes' free functions: xmltree_node_free for elements and attributes,
 * xmltree_charnode_free for the character nodes. */
void xmltree_element_free(t_xmltree_element *x);
void xmltree_attribute_free(t_xmltree_attribute *x);
void xmltree_text_free(t_xmltree_text *x);
void xmltree_comment_free(t_xmltree_comment *x);
void xmltree_cdata_free(t_xmltree_cdata *x);
/* Adds the node interface (the methods and attributes every node class has)
 * to a class, and the character interface of the text, comment and cdata
 * classes. */
void xmltree_node_addinterface(t_class *c);
void xmltree_charnode_addinterface(t_class *c);

/* ==== Document factories (exported) ====================================== */

/* New nodes whose ownerdocument is x, not inserted anywhere; caller owns them
 * until inserted. Null for a null document. Text is copied (null: no data). */
t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *tagname);
t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, t_symbol *name);
t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text);
t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text);
t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text);
/* "utf-8", "utf-16", "iso-8859-1", "us-ascii": that encoding and the header
 * flag; anything else: "utf-8" and no header. 0, -1 for a null document. */
kro_int xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding);
/* Sets the document's single processing instruction. 0, -1 for null. */
kro_int xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target, t_symbol *data);

/* ==== Registered attributes (exported) =================================== */

/*
 * Every node: "nodevalue" (atom; getter xmltree_node_getnodevalue, setter
 * xmltree_node_nodevalue), "nodename" (symbol), and the read-only "nodetype"
 * (symbol) and links "parentnode", "childnodes", "firstchild", "lastchild",
 * "previoussibling", "nextsibling", "attributes", "ownerdocument" (object;
 * not owned by the reader). The document: "filename" (symbol); an element:
 * "tagname" (its nodename); an attribute: "name" (its nodename) and
 * "specified" (long); a character node: the read-only "length" (long).
 * Links, node type and length belong to the tree operations: writing them
 * would break the tree, so their setters refuse with -1.
 */
/* Setter of "filename": the first atom's symbol, the empty symbol without
 * atoms (or for a non-symbol atom). attr is unused. 0, -1 for a null x. */
kro_int xmltree_document_filename(t_xmltree_document *x, t_object *attr, kro_int ac, t_atom *av);

/* ==== Tree operations (exported) ========================================= */

/* Under the global critical region. The tree takes ownership of child. */
kro_int xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child);
/* Before refchild; at the front when refchild is null or not a child of x. */
kro_int xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *refchild);
/* newchild takes oldchild's place and oldchild is freed; 0 also when oldchild
 * is not a child (nothing changes); -1 without children or oldchild. */
kro_int xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild);
/* Takes child out and frees it; 0, -1 without children or child. */
kro_int xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child);
/* 1 when x has a child, else 0. */
kro_int xmltree_node_haschildnodes(t_xmltree_node *x);
/* Nodes are not copied: null. */
t_xmltree_node *xmltree_node_clonenode(t_xmltree_node *x, kro_int deep);
/* Frees every child; 0. */
kro_int xmltree_node_removeallchildren(t_xmltree_node *x);
/* A new list (caller frees with linklist_chuck; the nodes stay the tree's)
 * of every node of the subtree, x included, named name, depth first; null
 * when there is none. */
t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, t_symbol *name);
t_linklist *xmltree_element_getelementsbytagname(t_xmltree_node *x, t_symbol *name);

/* ==== Node values (exported) ============================================= */

/* Replaces the value by a copy of the atoms (none: no value). attr is unused. 0, -1 for null x. */
kro_int xmltree_node_nodevalue(t_xmltree_node *x, t_symbol *attr, kro_int ac, const t_atom *av);
/* The value as atoms: with *ac > 0 and *av, at most *ac into the caller's
 * array; else a new array (caller frees with sysmem_freeptr; null when
 * empty). *ac becomes the number delivered. A text value is read with the
 * message lexer (at most 2,048 atoms). 0, -1 for null arguments. */
kro_int xmltree_node_getnodevalue(t_xmltree_node *x, t_symbol *attr, kro_int *ac, t_atom **av);
/* Replaces the value by a copy of the text. 0, -1 for null x. */
kro_int xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text);
/* The value as text: with *size > 0 and *text, at most *size - 1 bytes and a
 * zero into the caller's buffer, *size the bytes written with the zero; else
 * a new block (caller frees with sysmem_freeptr), *size its length plus one. */
kro_int xmltree_node_getnodevalasstring(t_xmltree_node *x, kro_int *size, char **text);
/* Typed conveniences: the first atom ("" / 0 without value). */
t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x);
kro_int xmltree_node_getnodevalue_long(t_xmltree_node *x);
kro_float xmltree_node_getnodevalue_float(t_xmltree_node *x);
/* One atom as the value; -1 for a null node. */
kro_int xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *s);
kro_int xmltree_node_nodevalue_long(t_xmltree_node *x, kro_int n);
kro_int xmltree_node_nodevalue_float(t_xmltree_node *x, kro_float f);
/* Fill at most n values; the number of atoms in the value. */
kro_int xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, kro_int n, t_symbol **values);
kro_int xmltree_node_getnodevalue_long_array(t_xmltree_node *x, kro_int n, kro_int *values);
kro_int xmltree_node_getnodevalue_float_array(t_xmltree_node *x, kro_int n, kro_float *values);
/* At most 2,048 values as the value; -1 for a null node or values. */
kro_int xmltree_node_nodevalue_sym_array(t_xmltree_node *x, kro_int count, t_symbol **values);
kro_int xmltree_node_nodevalue_long_array(t_xmltree_node *x, kro_int count, const kro_int *values);
kro_int xmltree_node_nodevalue_float_array(t_xmltree_node *x, kro_int count, const kro_float *values);
/* The atoms as text, one space between them (at most 8,191 bytes): a new
 * block (caller frees with sysmem_freeptr), never null unless memory runs
 * out; *length (may be null) its length. */
char *xmltree_atoms_totext(kro_int ac, const t_atom *av, kro_int *length);

/* ==== Character data (exported) ========================================== */

/* Offsets and counts in bytes, clamped to the data. 0, -1 for a null node. */
kro_int xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text);
kro_int xmltree_charnode_insertdata(t_xmltree_charnode *x, kro_int offset, const char *text);
kro_int xmltree_charnode_deletedata(t_xmltree_charnode *x, kro_int offset, kro_int count);
kro_int xmltree_charnode_replacedata(t_xmltree_charnode *x, kro_int offset, kro_int count, const char *text);
/* A new text (caller frees with sysmem_freeptr), null without data. */
char *xmltree_charnode_substringdata(t_xmltree_charnode *x, kro_int offset, kro_int count);
/* Not provided: null. */
t_xmltree_node *xmltree_text_splittext(t_xmltree_charnode *x, kro_int offset);
t_xmltree_node *xmltree_cdata_splittext(t_xmltree_charnode *x, kro_int offset);

/* ==== Element attributes (exported) ====================================== */

/* The value of the attribute named name, delivered like getnodevalue; -1
 * when x is null or has no such attribute. */
kro_int xmltree_element_getattribute(t_xmltree_node *x, t_symbol *name, kro_int *ac, t_atom **av);
/* Sets (making when absent) the attribute's value. 0, -1 for null x or name. */
kro_int xmltree_element_setattribute(t_xmltree_node *x, t_symbol *name, kro_int ac, const t_atom *av);
t_symbol *xmltree_element_getattribute_sym(t_xmltree_node *x, t_symbol *name);
kro_int xmltree_element_getattribute_long(t_xmltree_node *x, t_symbol *name);
kro_float xmltree_element_getattribute_float(t_xmltree_node *x, t_symbol *name);
kro_int xmltree_element_setattribute_sym(t_xmltree_node *x, t_symbol *name, t_symbol *s);
kro_int xmltree_element_setattribute_long(t_xmltree_node *x, t_symbol *name, kro_int n);
kro_int xmltree_element_setattribute_float(t_xmltree_node *x, t_symbol *name, kro_float f);
kro_int xmltree_element_getattribute_sym_array(t_xmltree_node *x, t_symbol *name, kro_int n, t_symbol **values);
kro_int xmltree_element_getattribute_long_array(t_xmltree_node *x, t_symbol *name, kro_int n, kro_int *values);
kro_int xmltree_element_getattribute_float_array(t_xmltree_node *x, t_symbol *name, kro_int n, kro_float *values);
kro_int xmltree_element_setattribute_sym_array(t_xmltree_node *x, t_symbol *name, kro_int count, t_symbol **values);
kro_int xmltree_element_setattribute_long_array(t_xmltree_node *x, t_symbol *name, kro_int count,
                                                const kro_int *values);
kro_int xmltree_element_setattribute_float_array(t_xmltree_node *x, t_symbol *name, kro_int count,
                                                 const kro_float *values);
/* The attribute node of that name, or null. Not owned. */
t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_node *x, t_symbol *name);
/* Adds attr (the element takes ownership); another node of the same name is
 * removed and freed. 0, -1 for null arguments. */
kro_int xmltree_element_setattributenode(t_xmltree_node *x, t_xmltree_attribute *attr);
/* Removes and frees the attribute of that name: 0, -1 when there is none. */
kro_int xmltree_element_removeattribute(t_xmltree_node *x, t_symbol *name);
/* Removes and frees the attribute of attr's name; 0 (-1 for null arguments). */
kro_int xmltree_element_removeattributenode(t_xmltree_node *x, t_xmltree_attribute *attr);
/* True when name is given and is the node's name (list searches). */
kro_int xmltree_attr_symcompare(t_xmltree_attribute *x, t_symbol *name);
kro_int xmltree_element_symcompare(t_xmltree_node *x, t_symbol *name);

/* ==== Reading, writing, printing (exported) ============================== */

/* "read": a first symbol atom names the file (found in the search path, or a
 * full path name). 0, or -1 when not found, not opened or not well-formed.
 * There is no open dialog yet: without a name, -1. */
kro_int xmltree_document_read(t_xmltree_document *x, t_symbol *s, kro_int ac, t_atom *av);
/* "write": a first symbol atom is the file name (a full path name allowed).
 * The text goes to a temporary file that replaces the file only once
 * complete. 0; -1 when there is no name (no save dialog yet), the file
 * cannot be made or a conversion fails (the old file is then untouched). */
kro_int xmltree_document_write(t_xmltree_document *x, t_symbol *s, kro_int ac, t_atom *av);
/* Writes one node and its subtree at depth (tabs) to f. 0, -1 when the
 * conversion or the write fails. */
kro_int xmltree_node_write(t_xmltree_node *x, t_filehandle f, kro_int depth);
/* "print": the tree as console lines. */
void xmltree_document_print(t_xmltree_document *x);
/* ==== Parser callbacks (exported) ======================================== */

/* expat's handlers, userdata being the document. Outside a parse of that
 * document they do nothing. Text arrives as UTF-8 and is used as it is; the
 * element depth is limited to XMLTREE_MAX_DEPTH (a deeper start stops the
 * parse with an error). */
void xmltree_document_xmlparse_element_start(void *userdata, const char *name, const char **atts);
void xmltree_document_xmlparse_element_end(void *userdata, const char *name);
void xmltree_document_xmlparse_characterdata(void *userdata, const char *s, int len);
void xmltree_document_xmlparse_comment(void *userdata, const char *data);
void xmltree_document_xmlparse_cdata_start(void *userdata);
void xmltree_document_xmlparse_cdata_end(void *userdata);
void xmltree_document_xmlparse_default(void *userdata, const char *s, int len);
void xmltree_document_xmlparse_doctype_start(void *userdata, const char *name, const char *sysid,
                                             const char *pubid, int has_internal_subset);
void xmltree_document_xmlparse_doctype_end(void *userdata);

KRO_EXTERN_C_END

#endif /* KRO_XMLTREE_H */
