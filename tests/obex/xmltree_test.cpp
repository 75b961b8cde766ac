// xmltree_test.cpp - the XML tree: tree operations, node values, character
// data, element attributes, writing, reading back, and bad input.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/xmltree.h"
#include "support/atoms.h"
#include "support/xmltreedoc.h"

namespace xmltree_test {
namespace {

namespace {

// Builds XML trees, by calls and by parsing, and checks the links, values, attributes and console
// lines that come out. The base fixture supplies the document, short ways to make nodes and to
// parse, and the lines posted. Ownership follows the links: a node taken in by a parent is left to
// that parent. A second fixture builds one small fixed tree and names its parts, so a table can
// state what registered attributes read before and after a write. The last tests feed in text,
// good and bad.
class XmltreeTest : public kro_test::XmltreeDocTest {};

std::string data_of(t_xmltree_node *n)
{
    auto *c = reinterpret_cast<t_xmltree_charnode *>(n);
    return c->xc_data ? std::string(c->xc_data, size_t(c->xc_length)) : std::string();
}

//==============================================================================
// Tree operations.

TEST_F(XmltreeTest, AppendedAndInsertedChildrenBelongToTheDocumentAndAreLinkedInOrder)
{
    t_xmltree_node *a = element("a"), *b = element("b"), *c = element("c");
    // The owner is cleared first, so that the check below shows that appending sets it.
    a->xn_ownerdocument = nullptr;
    ASSERT_EQ(xmltree_node_appendchild(&doc->xd_node, a), 0);
    ASSERT_EQ(xmltree_node_appendchild(&doc->xd_node, c), 0);
    ASSERT_EQ(xmltree_node_insertbefore(&doc->xd_node, b, c), 0);
    EXPECT_EQ(a->xn_ownerdocument, &doc->xd_node);
    EXPECT_EQ(b->xn_parentnode, &doc->xd_node);
    EXPECT_EQ(doc->xd_node.xn_firstchild, a);
    EXPECT_EQ(doc->xd_node.xn_lastchild, c);
    EXPECT_EQ(a->xn_nextsibling, b);
    EXPECT_EQ(a->xn_previoussibling, nullptr);
    EXPECT_EQ(c->xn_previoussibling, b);

    // Taking b out joins its neighbours in both directions: a now points on to c, and c back to a.
    EXPECT_EQ(xmltree_node_removechild(&doc->xd_node, b), 0);
    EXPECT_EQ(a->xn_nextsibling, c);
    EXPECT_EQ(c->xn_previoussibling, a);
    EXPECT_EQ(xmltree_node_appendchild(&doc->xd_node, nullptr), -1);
}

TEST_F(XmltreeTest, InsertingBeforeANonChildPutsTheNewChildFirst)
{
    t_xmltree_node *a = element("a"), *b = element("b"), *stranger = element("s");
    xmltree_node_appendchild(&doc->xd_node, a);
    // The call succeeds although the reference node is no child of the document. The new node then
    // goes to the front, before a.
    ASSERT_EQ(xmltree_node_insertbefore(&doc->xd_node, b, stranger), 0);
    EXPECT_EQ(doc->xd_node.xn_firstchild, b);
    EXPECT_EQ(b->xn_nextsibling, a);
    object_free(stranger);
}

TEST_F(XmltreeTest, ReplacingAChildFreesTheOldOneAndRemovingAllLeavesNone)
{
    t_xmltree_node *a = element("a"), *b = element("b"), *n = element("n");
    xmltree_node_appendchild(&doc->xd_node, a);
    xmltree_node_appendchild(&doc->xd_node, b);
    // The replaced node is freed by the call, so a must not be used after this line.
    ASSERT_EQ(xmltree_node_replacechild(&doc->xd_node, n, a), 0);
    EXPECT_EQ(doc->xd_node.xn_firstchild, n);
    EXPECT_EQ(n->xn_nextsibling, b);
    EXPECT_EQ(xmltree_node_removeallchildren(&doc->xd_node), 0);
    EXPECT_EQ(xmltree_node_haschildnodes(&doc->xd_node), 0);
    EXPECT_EQ(doc->xd_node.xn_firstchild, nullptr);
    t_xmltree_node *z = element("z");
    EXPECT_EQ(xmltree_node_replacechild(&doc->xd_node, z, b), -1);  // no children left
    object_free(z);
}

TEST_F(XmltreeTest, ElementsByTagNameAreFoundDepthFirstWithTheStartingNode)
{
    ASSERT_EQ(parse("<x><y><x/></y><x/></x>"), 0);
    // The result holds the outer x, then the one inside y, then the last child. The outer x comes
    // first because the search visits a node before its children; y does not match but is still
    // searched.
    t_linklist *found = xmltree_document_getelementsbytagname(doc, gensym("x"));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(linklist_getsize(found), 3);
    auto *root = doc->xd_node.xn_firstchild;
    EXPECT_EQ(linklist_getindex(found, 0), root);
    EXPECT_EQ(linklist_getindex(found, 1), root->xn_firstchild->xn_firstchild);
    EXPECT_EQ(linklist_getindex(found, 2), root->xn_lastchild);
    // The list is dropped without freeing its items, because they still belong to the document.
    linklist_chuck(found);
    EXPECT_EQ(xmltree_document_getelementsbytagname(doc, gensym("none")), nullptr);
}

TEST_F(XmltreeTest, DocumentsAreMadeByClassNameAndAnswerTheirMessages)
{
    void *d = object_new(_common_symbols->s_nobox, gensym("xmltree_document"));
    ASSERT_NE(d, nullptr);
    const char *xml = "<a><b/></a>";
    EXPECT_EQ(kro_word(object_method(d, gensym("readbuffer"), xml, kro_word(11))), 0);
    auto *root = reinterpret_cast<t_xmltree_document *>(d)->xd_node.xn_firstchild;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(kro_word(object_method(root, gensym("haschildnodes"))), 1);
    object_free(d);
}

namespace {

// The class is made on the first call and kept in a static, so later calls only allocate. Its
// instances have the size of a character node because both interfaces work on that structure, and
// xmltree_charnode_new must set the node up before it gets a message.
t_xmltree_charnode *custom_new()
{
    static t_class *c = [] {
        t_class *made = class_new("xmltree_test_custom", kro_native::as_method(&custom_new),
                                  kro_native::as_method(&xmltree_text_free), sizeof(t_xmltree_charnode), nullptr, 0);
        xmltree_node_addinterface(made);
        xmltree_charnode_addinterface(made);
        return made;
    }();
    auto *x = static_cast<t_xmltree_charnode *>(object_alloc(c));
    if (x)
        xmltree_charnode_new(x, gensym("text"));
    return x;
}

}  // namespace

TEST_F(XmltreeTest, AClassGivenTheNodeAndCharacterInterfacesAnswersTheirMessages)
{
    t_xmltree_charnode *x = custom_new();
    ASSERT_NE(x, nullptr);
    t_object *ob = &x->xc_node.xn_ob;
    for (const char *m : {"appendchild", "haschildnodes", "setnodevalueasstring", "appenddata", "substringdata"})
        EXPECT_NE(zgetfn(ob, gensym(m)), nullptr) << m;
    EXPECT_EQ(zgetfn(ob, gensym("getattribute")), nullptr);  // an element's message
    object_method(x, gensym("appenddata"), "abc");
    EXPECT_EQ(x->xc_length, 3);
    object_method(x, gensym("appendchild"), element("e"));
    EXPECT_EQ(kro_word(object_method(x, gensym("haschildnodes"))), 1);
    object_free(x);  // the text free function frees the data and the child
}

TEST_F(XmltreeTest, EachClassFreesWithItsOwnFreeFunction)
{
    const struct {
        const char *name;
        method freefun;
    } classes[] = {
        {"xmltree_document", kro_native::as_method(&xmltree_document_free)},
        {"xmltree_element", kro_native::as_method(&xmltree_element_free)},
        {"xmltree_attribute", kro_native::as_method(&xmltree_attribute_free)},
        {"xmltree_text", kro_native::as_method(&xmltree_text_free)},
        {"xmltree_comment", kro_native::as_method(&xmltree_comment_free)},
        {"xmltree_cdata", kro_native::as_method(&xmltree_cdata_free)},
    };
    for (const auto &k : classes) {
        t_class *c = class_findbyname(_common_symbols->s_nobox, gensym(k.name));
        ASSERT_NE(c, nullptr) << k.name;
        EXPECT_EQ(c->c_freefun, k.freefun) << k.name;
    }
}

TEST_F(XmltreeTest, AnObjectKeptInANewValueIsNotFreedWithTheOldOne)
{
    t_xmltree_node *n = element("n");
    t_xmltree_document *owned = xmltree_document_new();
    t_atom a;
    atom_setobj(&a, owned);
    xmltree_node_nodevalue(n, nullptr, 1, &a);
    // Storing a value releases the one before it. Here both are the same object, so freeing the
    // old one without comparing would leave the node with a dead pointer.
    xmltree_node_nodevalue(n, nullptr, 1, &a);  // the same object again
    EXPECT_EQ(reinterpret_cast<t_object *>(owned)->o_magic, OBJ_MAGIC);
    object_free(n);  // frees the object with the node
}

//==============================================================================
// Values, character data and attributes.

TEST_F(XmltreeTest, ATextValueReadsAsAtomsAndAtomsReadAsTheSameText)
{
    t_xmltree_node *n = element("n");
    xmltree_node_setnodevalasstring(n, "1 2.5 foo");
    kro_int ac = 0;
    t_atom *av = nullptr;
    // With a null pointer and a count of 0 the call allocates the atoms itself, and the caller
    // must free them.
    ASSERT_EQ(xmltree_node_getnodevalue(n, nullptr, &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_gettype(&av[0]), A_LONG);
    EXPECT_EQ(atom_gettype(&av[1]), A_FLOAT);
    EXPECT_EQ(atom_getsym(&av[2]), gensym("foo"));
    // The atoms are freed right after this call and the text is read later, so the node must not
    // depend on the caller's array.
    xmltree_node_nodevalue(n, nullptr, ac, av);
    sysmem_freeptr(av);
    kro_int size = 0;
    char *t = nullptr;
    ASSERT_EQ(xmltree_node_getnodevalasstring(n, &size, &t), 0);
    EXPECT_STREQ(t, "1 2.5 foo");
    // The size counts the terminator: nine characters and one zero byte make 10.
    EXPECT_EQ(size, 10);
    sysmem_freeptr(t);
    object_free(n);
}

TEST_F(XmltreeTest, AnObjectAtomReadsAsItsClassNameAndAnyOtherPointerAsPointer)
{
    // A pointer that is not an object, aligned or not (a function's address
    // need not be), is "pointer"; its bytes are never read as a header.
    alignas(16) static char bytes[64] = {};
    t_atom av[3];
    atom_setobj(&av[0], element("other"));
    atom_setobj(&av[1], bytes);
    atom_setobj(&av[2], bytes + 1);
    kro_int size = 0;
    char *t = xmltree_atoms_totext(3, av, &size);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "xmltree_element pointer pointer");
    sysmem_freeptr(t);
}

TEST_F(XmltreeTest, CharacterDataIsEditedByClampedOffsets)
{
    struct Case {
        int op;  // 0 substring, 1 insert, 2 delete, 3 replace
        kro_int offset, count;
        const char *arg, *expected;
    };
    // Offsets are limited to the range from 0 to the length, 6 here, so inserting at 99 appends
    // and inserting at -5 puts the text in front. Counts stop at the end: from offset 2 a count of
    // 10 gives the four characters cdef, and a count of -1 gives an empty text. Replacing two
    // characters at offset 1 takes out bc and puts Z there.
    const Case cases[] = {
        {0, 2, 3, nullptr, "cde"},  {0, 2, 10, nullptr, "cdef"}, {0, 2, -1, nullptr, ""},
        {1, 99, 0, "XY", "abcdefXY"}, {1, -5, 0, "XY", "XYabcdef"}, {2, 4, 99, nullptr, "abcd"},
        {2, 1, 0, nullptr, "abcdef"}, {3, 1, 2, "Z", "aZdef"},
    };
    for (const Case &c : cases) {
        auto *node = xmltree_document_createtextnode(doc, "abcdef");
        std::string got;
        if (c.op == 0) {
            char *s = xmltree_charnode_substringdata(node, c.offset, c.count);
            got = s ? s : "(null)";
            sysmem_freeptr(s);
        } else {
            if (c.op == 1)
                xmltree_charnode_insertdata(node, c.offset, c.arg);
            else if (c.op == 2)
                xmltree_charnode_deletedata(node, c.offset, c.count);
            else
                xmltree_charnode_replacedata(node, c.offset, c.count, c.arg);
            got = data_of(&node->xc_node);
            EXPECT_EQ(node->xc_length, kro_int(got.size()));
        }
        EXPECT_EQ(got, c.expected) << "op " << c.op << " offset " << c.offset;
        object_free(node);
    }
}

TEST_F(XmltreeTest, AnAttributeNodeOfAPresentNameReplacesTheOldOneAndMissingOnesReadAsZero)
{
    t_xmltree_node *e = element("e");
    EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("n")), 0);
    EXPECT_EQ(xmltree_element_setattribute_long(e, gensym("n"), 7), 0);
    EXPECT_EQ(linklist_getsize(e->xn_attributes), 1);
    EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("n")), 7);

    t_xmltree_attribute *a = xmltree_document_createattribute(doc, gensym("n"));
    xmltree_node_nodevalue_long(&a->xa_node, 9);
    // The new node takes the place of the one holding 7: the list still has one entry, and the
    // value read by name is now 9.
    EXPECT_EQ(xmltree_element_setattributenode(e, a), 0);
    // Setting the node that is already there must not free it as the old one, since e would then
    // hold a dead pointer.
    EXPECT_EQ(xmltree_element_setattributenode(e, a), 0);
    EXPECT_EQ(linklist_getsize(e->xn_attributes), 1);
    EXPECT_EQ(xmltree_element_getattributenode(e, gensym("n")), a);
    EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("n")), 9);

    const kro_float floats[] = {1.5f, -2.0f};
    kro_float back[2] = {};
    xmltree_element_setattribute_float_array(e, gensym("f"), 2, floats);
    EXPECT_EQ(xmltree_element_getattribute_float_array(e, gensym("f"), 2, back), 2);
    EXPECT_EQ(back[1], -2.0f);
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("n")), 0);
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("n")), -1);
    object_free(e);
}

//==============================================================================
// Registered attributes.

// A document holding <root id="7">hello<!--note--></root>, the root's value
// the text "1 2.5 foo"; every part reachable by a short name.
class XmltreeAttrTest : public XmltreeTest {
protected:
    void SetUp() override
    {
        XmltreeTest::SetUp();
        root = element("root");
        xmltree_node_appendchild(&doc->xd_node, root);
        xmltree_node_setnodevalasstring(root, "1 2.5 foo");
        xmltree_element_setattribute_long(root, gensym("id"), 7);
        xmltree_node_appendchild(root, text("hello"));
        xmltree_node_appendchild(root, &xmltree_document_createcomment(doc, "note")->xc_node);
        // The pointers are good only until the next TearDown. SetUp assigns the whole map again,
        // so no entry of an earlier tree remains.
        nodes = {{"doc", &doc->xd_node},
                 {"root", root},
                 {"id", &xmltree_element_getattributenode(root, gensym("id"))->xa_node},
                 {"text", root->xn_firstchild},
                 {"comment", root->xn_lastchild},
                 {"children", root->xn_childnodes},
                 {"attrs", root->xn_attributes}};
    }

    // The attribute's atoms, objects shown by their short name.
    std::vector<std::string> read(const char *node, const char *name)
    {
        // The atoms are allocated by the call and freed here, after they have been turned into
        // text. An object is written as its name in the map, so expected values can be given
        // without addresses.
        kro_int ac = 0;
        t_atom *av = nullptr;
        EXPECT_EQ(object_attr_getvalueof(nodes.at(node), gensym(name), &ac, &av), 0) << name;
        std::vector<std::string> out;
        for (kro_int i = 0; i < ac; i++)
            out.push_back(av[i].a_type == A_OBJ ? "obj:" + name_of(av[i].a_w.w_obj) : kro_test::describe(av[i]));
        sysmem_freeptr(av);
        return out;
    }

    // Looks the object up by address. A pointer outside the map gives a question mark and a null
    // one the word null, so a missing link differs from a link to an unexpected node.
    std::string name_of(void *p) const
    {
        for (const auto &[name, q] : nodes)
            if (q == p)
                return name;
        return p ? "?" : "null";
    }

    t_xmltree_node *root = nullptr;
    std::map<std::string, void *> nodes;
};

using Atoms = std::vector<std::string>;

struct AttrCase {
    const char *node;                // which node
    const char *name;                // attribute
    Atoms before;                    // what it reads in the fixture
    t_atom set;                      // the one atom written
    std::optional<Atoms> after;      // what it reads after the write; none: the write is refused
};

TEST_F(XmltreeAttrTest, EveryRegisteredAttributeReadsItsFieldAndOnlyTheWritableOnesChange)
{
    using kro_test::lng;
    using kro_test::sym;
    // Each row is one write. A row without an after value expects -1 and the old reading; a row
    // with one expects 0 and that reading. An accepted write need not change anything: the number
    // 5 written to filename gives 0, yet the name stays empty.
    const AttrCase cases[] = {
        {"root", "nodevalue", {"long:1", "float:2.5", "sym:foo"}, lng(3), Atoms{"long:3"}},
        {"root", "nodename", {"sym:root"}, sym("top"), Atoms{"sym:top"}},
        {"root", "nodetype", {"sym:element"}, sym("text"), std::nullopt},
        {"text", "parentnode", {"obj:root"}, lng(0), std::nullopt},
        {"root", "childnodes", {"obj:children"}, lng(0), std::nullopt},
        {"root", "firstchild", {"obj:text"}, lng(0), std::nullopt},
        {"root", "lastchild", {"obj:comment"}, lng(0), std::nullopt},
        {"text", "nextsibling", {"obj:comment"}, lng(0), std::nullopt},
        {"text", "previoussibling", {"obj:null"}, lng(0), std::nullopt},
        {"root", "attributes", {"obj:attrs"}, lng(0), std::nullopt},
        {"root", "ownerdocument", {"obj:doc"}, lng(0), std::nullopt},
        {"doc", "ownerdocument", {"obj:null"}, lng(0), std::nullopt},
        {"doc", "nodetype", {"sym:document"}, sym("element"), std::nullopt},
        {"doc", "filename", {"sym:"}, sym("/tmp/a.xml"), Atoms{"sym:/tmp/a.xml"}},
        {"doc", "filename", {"sym:"}, lng(5), Atoms{"sym:"}},
        {"root", "tagname", {"sym:root"}, sym("top"), Atoms{"sym:top"}},
        {"id", "name", {"sym:id"}, sym("key"), Atoms{"sym:key"}},
        {"id", "specified", {"long:0"}, lng(1), Atoms{"long:1"}},
        {"id", "nodevalue", {"long:7"}, sym("x"), Atoms{"sym:x"}},
        {"text", "length", {"long:5"}, lng(99), std::nullopt},
        {"comment", "length", {"long:4"}, lng(0), std::nullopt},
        {"comment", "nodename", {"sym:comment"}, sym("c"), Atoms{"sym:c"}},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        AttrCase c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.node + " " + c.name);
        // Each round ends one tree and starts another, so the calls stay paired with the SetUp
        // before the test body and the TearDown after it.
        TearDown();  // a fresh tree for every case
        SetUp();
        EXPECT_EQ(read(c.node, c.name), c.before);
        kro_int result = object_attr_setvalueof(nodes.at(c.node), gensym(c.name), 1, &c.set);
        EXPECT_EQ(result, c.after ? 0 : -1);
        EXPECT_EQ(read(c.node, c.name), c.after ? *c.after : c.before);
    }
}

TEST_F(XmltreeAttrTest, FilenameWithoutAtomsIsTheEmptySymbol)
{
    t_atom a = kro_test::sym("/tmp/a.xml");
    object_attr_setvalueof(doc, gensym("filename"), 1, &a);
    EXPECT_EQ(object_attr_setvalueof(doc, gensym("filename"), 0, nullptr), 0);
    EXPECT_EQ(doc->xd_filename, gensym(""));
}

TEST_F(XmltreeAttrTest, AttributesOfOtherNodeKindsAreNotFound)
{
    // An attribute belongs to the class that registered it, so a lookup on a node of another class
    // gives null: filename goes with documents, length with character nodes, tagname with
    // elements.
    EXPECT_EQ(object_attr_get(root, gensym("filename")), nullptr);
    EXPECT_EQ(object_attr_get(root, gensym("length")), nullptr);
    EXPECT_EQ(object_attr_get(&doc->xd_node, gensym("tagname")), nullptr);
    EXPECT_EQ(object_attr_get(nodes.at("text"), gensym("specified")), nullptr);
}

TEST_F(XmltreeAttrTest, AttributeMessagesSetWritableFieldsAndLeaveTheTreeAlone)
{
    t_atom name = kro_test::sym("top"), length = kro_test::lng(99);
    object_method_typed(root, gensym("nodename"), 1, &name, nullptr);
    // The length is read-only, so this message must be understood and yet change nothing; the five
    // characters of hello still count below.
    object_method_typed(nodes.at("text"), gensym("length"), 1, &length, nullptr);
    object_method_typed(root, gensym("getnodename"), 0, nullptr, nullptr);
    EXPECT_EQ(root->xn_nodename, gensym("top"));
    EXPECT_EQ(reinterpret_cast<t_xmltree_charnode *>(nodes.at("text"))->xc_length, 5);
    // An unknown message would post this phrase, so its absence shows that all three messages were
    // understood, the refused write included.
    for (const std::string &line : lines())
        EXPECT_EQ(line.find("doesn't understand"), std::string::npos) << line;
}

//==============================================================================
// Reading (files: tests/files/xmltree_files_test.cpp).

TEST_F(XmltreeTest, TextIsReadAsUtf8WhateverTheDocumentsEncoding)
{
    // The single byte e9 is an accented e in Latin-1 and becomes the two UTF-8 bytes c3 a9.
    ASSERT_EQ(parse("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>caf\xe9</a>"), 0);
    EXPECT_EQ(doc->xd_encoding, gensym("iso-8859-1"));
    EXPECT_EQ(data_of(doc->xd_node.xn_firstchild->xn_firstchild), "caf\xc3\xa9");
    xmltree_node_removeallchildren(&doc->xd_node);
    ASSERT_EQ(parse("<a>caf\xc3\xa9</a>"), 0);  // UTF-8 text into a Latin-1 document is not converted twice
    EXPECT_EQ(data_of(doc->xd_node.xn_firstchild->xn_firstchild), "caf\xc3\xa9");
}

TEST_F(XmltreeTest, AnErrorOnTheThirdLineIsReportedWithItsOffsetAndTheRestOfThatLine)
{
    // The first line takes 4 bytes and the second 5, so the third starts at 9. The wrong end tag
    // starts at 12, and its name, where the error is reported, at 14. The rest of the line from
    // there is the text expected below.
    EXPECT_EQ(parse("<a>\n<b/>\n<c></d> tail\nnext"), -1);
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].rfind("xmltree_document: error reading buffer at byte offset 14 / ", 0), 0u) << got[0];
    EXPECT_EQ(got[1], "line (3): d> tail");
    EXPECT_EQ(doc->xd_node.xn_firstchild->xn_nodename, gensym("a"));  // what was read before stays
}

TEST_F(XmltreeTest, BadInputGivesAnErrorAndNoCrash)
{
    // This text is well formed, but 10000 nested elements are more than the reader accepts, so it
    // must fail like the others instead of using up the stack.
    std::string deep;
    for (int i = 0; i < 10000; i++)
        deep += "<d>";
    for (int i = 0; i < 10000; i++)
        deep += "</d>";
    std::mt19937 random(1234);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = char(random());
    const std::string inputs[] = {"<a><b x=\"1\">text</b", deep, "<" + noise, "", "<a>&undefined;</a>"};
    for (const std::string &in : inputs) {
        // A failed parse keeps what it had read, so the document is emptied before the next input.
        xmltree_node_removeallchildren(&doc->xd_node);
        EXPECT_EQ(parse(in), -1) << in.substr(0, 40);
        EXPECT_EQ(lines().size(), 2u);
    }
}

TEST_F(XmltreeTest, ExternalEntitiesAreNeverRead)
{
    // The entity x is declared nowhere in the text, but the document names an outside definition
    // file that could declare it, so XML does not count this as a syntax error and the parse
    // succeeds. The reference leaves no child in a. Without a DOCTYPE, as in the test above, an
    // undefined entity is an error.
    ASSERT_EQ(parse("<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a>&x;</a>"), 0);
    EXPECT_EQ(doc->xd_node.xn_firstchild->xn_firstchild, nullptr);
}

TEST_F(XmltreeTest, PrintingPostsOneLinePerTagIndentedByFourSpaces)
{
    ASSERT_EQ(parse("<a k=\"v\"><b/>hi</a>"), 0);
    xmltree_document_print(doc);
    // A text node is printed as a tag of its node name, without its characters, so hi appears as a
    // text tag. An element without children is closed in its own tag, and one with children gets a
    // separate closing line.
    std::vector<std::string> expected = {"<a k=\"v\">", "    <b />", "    <text />", "</a>"};
    EXPECT_EQ(lines(), expected);
}

}  // namespace

}  // namespace
}  // namespace xmltree_test
