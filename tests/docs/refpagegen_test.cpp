// refpagegen_test.cpp - the reference page generator called directly: its
// small maps, pages of a test class (no assistance, mouse handlers, box
// attributes) and the merge of written texts.
#include <gtest/gtest.h>

#include <string>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/objnew.h"
#include "kro/refpage.h"
#include "kro/refpagegen.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/xmltree.h"
#include "support/kernel_env.h"
#include "reference/refpagegen_internal.h"
#include "obex/xmltree_internal.h"

using kro_native::as_method;

namespace {

// The object header has to stay the first member, because a t_probe is also used as a t_object.
// The two numbers are reached through offsetof, so the attributes follow if the fields move.
struct t_probe {
    t_object ob;
    kro_int plain;    // attribute "plain"
    kro_int boxy;     // attribute "boxy", a box attribute
};

// One empty function serves both mouse messages. The tests read the names and types under which it
// is registered and don't send the messages.
void probe_mouse(t_probe *, t_object *, double, double, kro_int) {}
void probe_bang(t_probe *) {}

t_class *probe_class()
{
    // The class is made once and kept for the whole process, so the later tests get the registered
    // class instead of registering the name again.
    static t_class *c = nullptr;
    if (c)
        return c;
    c = class_new("refgen_probe", nullptr, nullptr, kro_int(sizeof(t_probe)), nullptr, 0);
    // Both messages map to "(mouse)", and having two of them lets a test see that the page lists
    // the name once.
    class_addmethod(c, as_method(probe_mouse), "mousedown", A_CANT, 0);
    class_addmethod(c, as_method(probe_mouse), "mouseup", A_CANT, 0);
    class_addmethod(c, as_method(probe_bang), "bang", 0);
    class_addattr(c, attr_offset_new("plain", gensym("long"), 0, nullptr, nullptr, kro_int(offsetof(t_probe, plain))));
    class_addattr(c, attr_offset_new("boxy", gensym("long"), 0, nullptr, nullptr, kro_int(offsetof(t_probe, boxy))));
    // The "jboxattr" mark is the one difference in kind between the two attributes. It moves
    // "boxy" to the page for "jbox" and off the page of the class itself.
    class_attr_addattr_parse(c, "boxy", "jboxattr", gensym("long"), 0, "1");
    class_register(_common_symbols->s_nobox, c);
    return c;
}

// The document's text as written (without a file).
std::string text_of(t_xmltree_node *n, int depth = 0)
{
    // The loop starts at the children, so the node passed in is not written itself. An element
    // "attribute" named "a" with the text "Label" comes out as "<attribute a>Label</>".
    std::string out;
    for (t_xmltree_node *c = n->xn_firstchild; c; c = c->xn_nextsibling) {
        if (c->xn_nodetype == gensym("element")) {
            out += std::string("<") + c->xn_nodename->s_name;
            t_symbol *name = xmltree_element_getattribute_sym(c, gensym("name"));
            // The name is written just when it exists and is not empty, so a plain element stays
            // "<digest>".
            if (name && name->s_name[0])
                out += std::string(" ") + name->s_name;
            out += ">" + text_of(c, depth + 1) + "</>";
        } else if (c->xn_nodetype == gensym("text")) {
            // The text is in the larger character node, so the cast is made after the node type
            // has been checked.
            out += reinterpret_cast<t_xmltree_charnode *>(c)->xc_data;
        }
    }
    return out;
}

class RefpageGenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        // The kernel must be running before the document and the probe are made. The probe is
        // allocated directly, as its class has no constructor.
        doc = xmltree_document_new();
        probe = static_cast<t_probe *>(object_alloc(probe_class()));
    }
    void TearDown() override
    {
        object_free(doc);
        object_free(probe);
    }

    std::string generate(const char *name)
    {
        // The name decides what kind of page is made: with "jbox" the same class gives the page of
        // box attributes. The tree is written into doc, which the caller then reads as text.
        EXPECT_EQ(object_refpage_generate(probe_class(), &probe->ob, nullptr, gensym(name), doc, 0), 0);
        return text_of(&doc->xd_node);
    }

    // The caller owns the returned document and frees it with object_free().
    static t_xmltree_document *parse(const std::string &text)
    {
        t_xmltree_document *d = xmltree_document_new();
        EXPECT_EQ(xmltree_document_read_frombuffer(d, text.c_str(), kro_int(text.size())), 0);
        return d;
    }

    t_xmltree_document *doc = nullptr;
    t_probe *probe = nullptr;
};

TEST_F(RefpageGenTest, SmallMapsNameTypesAndHandlers)
{
    // Codes without a type name, here 4 and 9, give an empty symbol and not null, so the result
    // can be read without a test.
    struct {
        kro_int code;
        const char *name;
    } types[] = {{1, "int"}, {5, "int"}, {2, "float"}, {7, "symbol"}, {8, "list"}, {4, ""}, {9, ""}};
    for (const auto &t : types)
        EXPECT_STREQ(object_refpage_argtype2sym(t.code)->s_name, t.name) << t.code;
    struct {
        const char *selector, *name;
        kro_int args;
    } messages[] = {{"input1", "(MIDI)", 0}, {"mousedrag", "(mouse)", 0}, {"dropfiles", "(drag)", 0}, {"set", "set", 1}};
    for (const auto &m : messages) {
        t_symbol *s = object_refpage_mess2sym(gensym(m.selector));
        EXPECT_STREQ(s->s_name, m.name);
        // The question is put to the mapped name and not to the selector: "mousedrag" has become
        // "(mouse)" by now and takes no arguments, while "set" maps to itself and may have them.
        EXPECT_EQ(object_refpage_mess_can_have_args(s), m.args);
    }
    EXPECT_STREQ(object_refpage_attr2krotype(gensym("char"))->s_name, "int");
    EXPECT_STREQ(object_refpage_attr2krotype(gensym("float64"))->s_name, "float");
    EXPECT_STREQ(object_refpage_attr2krotype(gensym("symbol"))->s_name, "symbol");
}

TEST_F(RefpageGenTest, APageWithoutAssistanceHasNoIoListsAndOneMouseMessage)
{
    std::string page = generate("refgen_probe");
    EXPECT_EQ(page.find("<inletlist"), std::string::npos);
    EXPECT_EQ(page.find("<outletlist"), std::string::npos);
    size_t mouse = page.find("<method (mouse)>");
    ASSERT_NE(mouse, std::string::npos);
    // The second search begins one character further on, so it would find another entry. There is
    // none: "mousedown" and "mouseup" have become one message.
    EXPECT_EQ(page.find("<method (mouse)>", mouse + 1), std::string::npos);
    EXPECT_EQ(page.substr(mouse, 30).find("<arglist"), std::string::npos);
    EXPECT_NE(page.find("<attribute plain>"), std::string::npos);
    EXPECT_EQ(page.find("<attribute boxy>"), std::string::npos);
    // A page with nothing written yet still gets this placeholder entry, to be filled in by hand.
    EXPECT_NE(page.find("<seealso bogus>TEXT_HERE"), std::string::npos);
}

TEST_F(RefpageGenTest, TheBoxPageHoldsOnlyBoxAttributes)
{
    std::string page = generate("jbox");
    EXPECT_NE(page.find("<attribute boxy>"), std::string::npos);
    EXPECT_EQ(page.find("<attribute plain>"), std::string::npos);
    // The box page leaves these lists out entirely; the names are given without the closing
    // bracket, so any form of the tag would be found.
    for (const char *absent : {"<methodlist", "<objarglist", "<examplelist", "<seealsolist"})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
}

TEST_F(RefpageGenTest, MergeKeepsWrittenNamesAndDigestsButGeneratedLabels)
{
    // The first document plays the generated page and the second the written one. Their inlets
    // have the same id but different names, so a match by name would miss.
    t_xmltree_document *g = parse(R"(<q37object name="thing"><digest>TEXT_HERE</digest>
      <inletlist><inlet id="0" name="INLET_NAME"><digest>Assist</digest></inlet></inletlist>
      <attributelist><attribute name="a"><digest>Label</digest></attribute>
        <attribute name="b"><digest>TEXT_HERE</digest></attribute></attributelist></q37object>)");
    t_xmltree_document *e = parse(R"(<q37object name="thing"><digest>Does things</digest>
      <inletlist><inlet id="0" name="input"><digest>Written</digest></inlet></inletlist>
      <attributelist><attribute name="a"><digest>Other</digest></attribute>
        <attribute name="b"><digest>Filled</digest></attribute></attributelist></q37object>)");
    // The merge changes the first document in place. For an inlet the written name and digest win,
    // even over "Assist". For an attribute the generated "Label" wins over "Other", but the
    // placeholder of "b" gives way to "Filled".
    ASSERT_EQ(object_refpage_merge(g, e), 0);
    std::string page = text_of(&g->xd_node);
    EXPECT_NE(page.find("<digest>Does things</>"), std::string::npos) << page;
    EXPECT_NE(page.find("<inlet input><digest>Written</>"), std::string::npos) << page;
    EXPECT_NE(page.find("<attribute a><digest>Label</>"), std::string::npos) << page;
    EXPECT_NE(page.find("<attribute b><digest>Filled</>"), std::string::npos) << page;
    // The second document still belongs to the caller after the merge, so both are freed here.
    object_free(g);
    object_free(e);
}

TEST_F(RefpageGenTest, TagsEqualIgnoringCaseAreNotAddedTwice)
{
    t_xmltree_document *d = parse("<metadatalist><metadata name=\"tag\">Timing</metadata></metadatalist>");
    t_xmltree_node *list = d->xd_node.xn_firstchild;
    // "timing" differs from the existing "Timing" in case alone, so neither run adds it, and the
    // spelling already there is kept.
    for (int run = 0; run < 2; run++)
        object_refpage_addtext_nameattr(d, list, "metadata", gensym("tag"), "timing");
    EXPECT_EQ(text_of(list), "<metadata tag>Timing</>");
    // A null text adds no element, not even an empty one, while the new tag after it is added
    // behind the old.
    object_refpage_addtext_nameattr(d, list, "metadata", gensym("tag"), nullptr);
    object_refpage_addtext_nameattr(d, list, "metadata", gensym("tag"), "Math");
    EXPECT_EQ(text_of(list), "<metadata tag>Timing</><metadata tag>Math</>");
    object_free(d);
}

}  // namespace
