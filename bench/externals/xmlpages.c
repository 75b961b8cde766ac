/*
 * xmlpages.c - the external of the speed guard's XML cases: the box
 * "xmlpages" answers "read NAME" by reading the XML file of that name (found
 * in the search path, as a reference page is) into a new document of the XML
 * tree, posting the number of characters of the root element's first text,
 * and freeing the document.
 */
#include "kro.h"

typedef struct _xmlpages {
    t_object p_obj; /* header */
} t_xmlpages;

static t_class *s_class;

static void *xmlpages_new(void) { return object_alloc(s_class); }

static void xmlpages_read(t_xmlpages *x, t_symbol *name)
{
    (void)x;
    t_xmltree_document *doc = xmltree_document_new();
    if (!doc)
        return;
    t_atom a;
    atom_setsym(&a, name);
    if (xmltree_document_read(doc, NULL, 1, &a) == 0) {
        t_xmltree_node *root = doc->xd_node.xn_firstchild;
        t_xmltree_charnode *text = root ? (t_xmltree_charnode *)root->xn_firstchild : NULL;
        post("xmlpages: %s: %ld bytes of text", name->s_name, text ? (long)text->xc_length : 0L);
    }
    object_free(doc);
}

int main(void *bundle)
{
    (void)bundle;
    s_class = class_new("xmlpages", KRO_METHOD(xmlpages_new), (method)NULL, sizeof(t_xmlpages), NULL, 0);
    class_addmethod(s_class, KRO_METHOD(xmlpages_read), "read", A_SYM, 0);
    class_register(gensym("box"), s_class);
    return 0;
}
