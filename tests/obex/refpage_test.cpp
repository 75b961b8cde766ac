// refpage_test.cpp - reading reference pages: flattened text, the
// class-information dictionary, exclusions, page names and searchable text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kro/atom.h"
#include "kro/dictionary.h"
#include "kro/fileformat.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/refpage.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/xmltree.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "kernel/fileformat_internal.h"
#include "obex/xmltree_internal.h"
#include "obex/refpage_internal.h"

namespace refpage_test {
namespace {

namespace {

// Feeds small XML pages to the reference-page reader and compares what comes out: flattened text,
// nested dictionaries, page names and searchable text. The tests share one document, which SetUp
// makes and TearDown frees; read() parses into it and leaves the resulting dictionary in dict. The
// destructor frees dict, and googletest runs it after TearDown, so the dictionary has to outlive
// the document it was read from. A test that parses several pages empties the document node before
// each one.
class RefpageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        doc = xmltree_document_new();
    }
    void TearDown() override { object_free(doc); }

    // ASSERT_EQ returns from this helper only, so after a failed parse the calling test goes on;
    // it also forces the return type to be void.
    void parse(const std::string &text)
    {
        ASSERT_EQ(xmltree_document_read_frombuffer(doc, text.c_str(), kro_int(text.size())), 0);
    }

    // The page read as for classname; freed with the test.
    t_dictionary *read(const std::string &body, const char *classname = "thing")
    {
        parse("<?xml version=\"1.0\"?>" + body);
        // This overwrites dict without freeing it. A test that reads twice frees the earlier
        // dictionary first, or it would leak.
        dict = object_refpage_dictionary_fromdocument(doc, gensym(classname));
        return dict;
    }

    // A null d gives null again, so lookups can be nested: sub(sub(d, "methods"), "bang") is null
    // when either level is absent.
    static t_dictionary *sub(t_dictionary *d, const char *key)
    {
        t_object *o = nullptr;
        return d && dictionary_getdictionary(d, gensym(key), &o) == 0 ? reinterpret_cast<t_dictionary *>(o)
                                                                      : nullptr;
    }

    static std::string str(t_dictionary *d, const char *key)
    {
        const char *s = nullptr;
        return d && dictionary_getstring(d, gensym(key), &s) == 0 && s ? s : "<none>";
    }

    // Atoms are compared as text with the type in front, such as "long:3", so a right value of the
    // wrong type fails too.
    static std::vector<std::string> atoms(t_dictionary *d, const char *key)
    {
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0)
            return {"<none>"};
        return kro_test::describe_all(ac, av);
    }

    t_xmltree_document *doc = nullptr;
    t_dictionary *dict = nullptr;

public:
    ~RefpageTest() override
    {
        if (dict)
            object_free(dict);
    }
};

TEST_F(RefpageTest, FlattensMarkupWhiteSpaceCommasAndParagraphs)
{
    // A null flat stands for no text at all, not for an empty one. In the first case the run of
    // blanks and the line break each become one space, and the space before the comma goes. Each
    // closed paragraph adds two newlines, the last one included.
    struct Case {
        const char *content;
        const char *flat;
    } cases[] = {
        {"two  words <b>bold</b> , x\n   y", "two words bold, x y"},
        {"<p>A</p><p>B</p>", "A\n\nB\n\n"},
        {"a<br/>b", "a\nb"},
        {"  \t lead<o>x</o>", "lead x"},
        {"<m>m</m><at>n</at>", "m n"},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        // With the previous case removed, xn_firstchild below is the digest of this case.
        xmltree_node_removeallchildren(&doc->xd_node);
        parse(std::string("<digest>") + c.content + "</digest>");
        // Starting at -1 shows that the call itself writes the 0 expected for empty content.
        kro_int length = -1;
        char *text = object_refpage_xmltree_text_fromelement(doc->xd_node.xn_firstchild, &length);
        if (!c.flat) {
            EXPECT_EQ(text, nullptr) << c.content;
            EXPECT_EQ(length, 0);
            continue;
        }
        ASSERT_NE(text, nullptr) << c.content;
        EXPECT_EQ(std::string(text), c.flat) << c.content;
        // The length counts the terminating zero: "a\nb" has 3 characters and a length of 4.
        EXPECT_EQ(length, kro_int(std::strlen(c.flat)) + 1);
        // The caller owns the flattened text and has to free it.
        sysmem_freeptr(text);
    }
}

TEST_F(RefpageTest, ReadsDigestMethodsArgumentsAndSeeAlso)
{
    t_dictionary *d = read(R"(<q37object name="thing"><digest>Does <b>it</b></digest>
      <description><p>A</p><p>B</p></description>
      <objarglist><objarg id="0" name="first arg" type="int" optional="1"><digest>N</digest></objarg></objarglist>
      <methodlist>
        <method name="bang"><digest>Go</digest></method>
        <method name="set" inlet="1 2"><arglist><arg id="0" name="v" type="float" optional="0"/></arglist></method>
      </methodlist>
      <seealsolist><seealso name="other">x</seealso></seealsolist></q37object>)");
    ASSERT_NE(d, nullptr);
    t_symbol *name = nullptr;
    dictionary_getsym(d, gensym("q37object"), &name);
    EXPECT_STREQ(name->s_name, "thing");
    EXPECT_EQ(str(d, "digest"), "Does it");
    EXPECT_EQ(str(d, "description"), "A\n\nB\n\n");
    // Object arguments are filed under the first word of their name: "first arg" is found as
    // "first", and the whole name is kept as "fullname".
    t_dictionary *arg = sub(sub(d, "objargs"), "first");
    EXPECT_EQ(str(arg, "fullname"), "first arg");
    EXPECT_EQ(str(arg, "digest"), "N");
    t_dictionary *methods = sub(d, "methods");
    // A method without an inlet attribute gets inlet 0, while "1 2" becomes a list of two longs.
    EXPECT_EQ(atoms(sub(methods, "bang"), "inlet"), std::vector<std::string>{"long:0"});
    EXPECT_EQ(atoms(sub(methods, "set"), "inlet"), (std::vector<std::string>{"long:1", "long:2"}));
    // "bang" has no arglist on the page, so there is no "args" entry, not even an empty one.
    EXPECT_EQ(sub(sub(methods, "bang"), "args"), nullptr);
    t_symbol *type = nullptr;
    // Method arguments are filed under their id, here "0", and not under the name "v".
    dictionary_getsym(sub(sub(sub(methods, "set"), "args"), "0"), gensym("type"), &type);
    EXPECT_STREQ(type->s_name, "float");
    EXPECT_TRUE(dictionary_hasentry(sub(d, "seealsos"), gensym("other")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("attributes")));
}

TEST_F(RefpageTest, LeavesOutInvisibleAndAliasAttributesAndBoxAttributesOffTheBoxPage)
{
    // The nested attributelist of an attribute holds its properties: "invisible" and "alias" drop
    // it on both pages, and "jboxattr" drops it unless the class is jbox.
    const char *page = R"(<q37object name="x"><attributelist>
      <attribute name="plain" get="1" set="1" type="int" size="1"><digest>P</digest>
        <attributelist><attribute name="default" value="3 4"/></attributelist></attribute>
      <attribute name="hidden"><attributelist><attribute name="invisible" value="1"/></attributelist></attribute>
      <attribute name="old"><attributelist><attribute name="alias" value="new"/></attributelist></attribute>
      <attribute name="boxy"><attributelist><attribute name="jboxattr" value="1"/></attributelist></attribute>
    </attributelist></q37object>)";
    struct Case {
        const char *classname;
        bool boxy;
    } cases[] = {{"thing", false}, {"jbox", true}};
    for (const Case &c : cases) {
        xmltree_node_removeallchildren(&doc->xd_node);
        // read() is about to overwrite dict, so the dictionary of the previous pass goes first.
        if (dict)
            object_free(dict);
        t_dictionary *attrs = sub(read(page, c.classname), "attributes");
        ASSERT_NE(attrs, nullptr);
        EXPECT_TRUE(dictionary_hasentry(attrs, gensym("plain")));
        EXPECT_FALSE(dictionary_hasentry(attrs, gensym("hidden")));
        EXPECT_FALSE(dictionary_hasentry(attrs, gensym("old")));
        EXPECT_EQ(bool(dictionary_hasentry(attrs, gensym("boxy"))), c.boxy) << c.classname;
        // The text "3 4" is split and typed, giving two longs.
        EXPECT_EQ(atoms(sub(attrs, "plain"), "default"), (std::vector<std::string>{"long:3", "long:4"}));
    }
}

TEST_F(RefpageTest, AnotherRootGivesNoDictionaryAndAMissingPageNone)
{
    // The page has a digest, but its root is not q37object, so nothing is read from it.
    EXPECT_EQ(read("<notes name=\"x\"><digest>d</digest></notes>"), nullptr);
    EXPECT_EQ(object_refpage_getdictionary(gensym("no_such_class_page_here")), nullptr);
    EXPECT_EQ(object_refpage_getdictionary(nullptr), nullptr);
}

TEST_F(RefpageTest, PageNamesComeFromHelpNamesAndPatcherStandsForJpatcher)
{
    // Alias, file and help name all differ, so the result shows which one is taken: the help name.
    nametab_add(gensym("refpage_alias"), gensym("refpage_file"), gensym("refpage_help"));
    EXPECT_STREQ(object_refpage_objname2objname(gensym("refpage_alias"))->s_name, "refpage_help");
    EXPECT_STREQ(object_refpage_objname2objname(gensym("jpatcher"))->s_name, "patcher");
    EXPECT_STREQ(object_refpage_objname2objname(gensym("route"))->s_name, "route");
    EXPECT_EQ(object_refpage_get_class_info_fromclassname(gensym("route")), nullptr);
}

TEST_F(RefpageTest, SearchableTextSkipsIoListsKeepsNamesAndTakesTheTitle)
{
    parse(R"(<q37object name="gate" title="Gate page"><digest>Pass  a
      message</digest><inletlist><inlet id="0" name="secret"/></inletlist>
      <methodlist><method name="int"/></methodlist></q37object>)");
    t_refpage_text t = {nullptr, 0};
    char *title = nullptr;
    // The result is the offset where the text ends, and the title comes back separately. The inlet
    // name "secret" must be absent, and the double blank and line break in the digest must each
    // shrink to one space.
    kro_int end = object_refpage_text_from_node(&doc->xd_node, &t, 0, &title, 1);
    ASSERT_NE(t.text, nullptr);
    EXPECT_EQ(std::string(t.text, size_t(end)), "gate Pass a message int");
    EXPECT_STREQ(title, "Gate page");
    // The title is a block of its own, apart from the text, and both belong to the caller.
    sysmem_freeptr(title);
    sysmem_freeptr(t.text);
}

TEST_F(RefpageTest, SearchableTextGrowsPastItsFirstBlock)
{
    t_refpage_text t = {nullptr, 0};
    std::string word(3000, 'w');
    // Each append starts at the offset the one before returned and adds a separating space.
    kro_int end = object_refpage_text_from_node_append(&t, 0, "a", 1);
    end = object_refpage_text_from_node_append(&t, end, word.c_str(), kro_int(word.size()));
    // One letter, 3000 letters and a space after each make 3002.
    EXPECT_EQ(end, kro_int(word.size()) + 2);
    // The block needs room for the terminating zero beyond the end offset, so at least 3003.
    EXPECT_GE(t.size, end + 1);
    EXPECT_EQ(std::string(t.text), "a " + word);
    sysmem_freeptr(t.text);
}

}  // namespace

}  // namespace
}  // namespace refpage_test
