// xmltree_files_test.cpp - XML documents written to files and read back by
// their full names, in their encodings, and writes that cannot finish.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/xmltree.h"
#include "support/kernel_env.h"
#include "support/xmltreedoc.h"

namespace xmltree_files_test {
namespace {

// The base fixture supplies the document, its folder and the node makers. Its write saves under
// that folder and hands back the bytes the file then holds, which after a failed write can be the
// old ones.
class XmltreeFileTest : public kro_test::XmltreeDocTest {};

TEST_F(XmltreeFileTest, ADocumentIsWrittenAsTabIndentedLinesWithEntitiesConverted)
{
    t_xmltree_node *a = element("a"), *b = element("b");
    // The value is stored unescaped; the writer turns & into &amp; on the way out.
    xmltree_element_setattribute_sym(b, gensym("x"), gensym("1 & 2"));
    xmltree_node_appendchild(&doc->xd_node, a);
    xmltree_node_appendchild(a, b);
    xmltree_node_appendchild(a, text("hi"));
    std::string bytes;
    ASSERT_EQ(write("a.xml", &bytes), 0);
    // Each level of depth adds one tab, text gets a line of its own, and the childless b closes
    // itself with a space before the slash.
    EXPECT_EQ(bytes, "<a>\n\t<b x=\"1 &amp; 2\" />\n\thi\n</a>\n");
}

// The first write may lay the parsed text out anew, but its result must be stable: reading it and
// writing again changes no byte.
TEST_F(XmltreeFileTest, AWrittenFileReadBackWritesTheSameBytes)
{
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?app run now?>\n"
        "<r k=\"&quot;q&quot; &lt;\">\n  line one\n\n  line two &amp; <e/>\n"
        "<!-- < -->\n  <big>" + std::string(20000, 'z') + "</big>\n   \n</r>";
    ASSERT_EQ(parse(xml), 0);
    t_xmltree_node *root = doc->xd_node.xn_firstchild;
    // XML allows neither two hyphens in a row nor a final one inside a comment, so the writer puts
    // a space after each: " a--b-" comes out as " a- -b- ".
    xmltree_node_appendchild(root, &xmltree_document_createcomment(doc, " a--b-")->xc_node);
    // The characters ]]> would end the section early, so it is split between ]] and >: one section
    // holds x]] and the next >y<.
    xmltree_node_appendchild(root, &xmltree_document_createcdatasection(doc, "x]]>y<")->xc_node);
    std::string first, second;
    ASSERT_EQ(write("one.xml", &first), 0);
    // A fresh document makes the second write depend on the file alone, not on nodes still held by
    // doc.
    t_xmltree_document *again = xmltree_document_new();
    t_atom a;
    atom_setsym(&a, gensym((folder + "/one.xml").c_str()));
    ASSERT_EQ(xmltree_document_read(again, nullptr, 1, &a), 0);
    ASSERT_EQ(write("two.xml", &second, again), 0);
    object_free(again);
    EXPECT_EQ(first, second);
    // The two-space indents and the blank line of the input are gone, while the space before the e
    // element stays, since it ends a line of text.
    EXPECT_NE(first.find("\tline one\n\tline two &amp; \n"), std::string::npos) << first;
    EXPECT_NE(first.find("\t<!-- < -->\n"), std::string::npos) << first;
    EXPECT_NE(first.find("<!-- a- -b- -->"), std::string::npos) << first;
    EXPECT_NE(first.find("<![CDATA[x]]]]>\n\t<![CDATA[>y<]]>"), std::string::npos) << first;
    EXPECT_NE(first.find(std::string(20000, 'z')), std::string::npos);  // character data kept whole
    // A result of 0 from rfind with position 0 means that the file starts with this text. The
    // header has gained its standalone part.
    EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n<?app run now?>\n\n", 0), 0u);
}

TEST_F(XmltreeFileTest, AHeaderInIsoLatinWritesConvertedText)
{
    xmltree_document_createheader(doc, gensym("iso-8859-1"));
    t_xmltree_node *a = element("a");
    xmltree_node_appendchild(&doc->xd_node, a);
    // Text is held as UTF-8: the two bytes C3 A9 here become the single byte E9 in the file.
    xmltree_node_appendchild(a, text("caf\xc3\xa9"));
    std::string bytes;
    ASSERT_EQ(write("latin.xml", &bytes), 0);
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n\n<a>\n\tcaf\xe9\n</a>\n");
}

TEST_F(XmltreeFileTest, AFailedWriteReturnsMinusOneAndLeavesTheOldFileAlone)
{
    std::string bytes;
    {
        std::ofstream old(folder + "/keep.xml");
        old << "old";
    }
    // The header's encoding governs the conversion at writing, so this is what makes the text
    // below unwritable.
    xmltree_document_createheader(doc, gensym("us-ascii"));
    t_xmltree_node *a = element("a");
    xmltree_node_appendchild(&doc->xd_node, a);
    xmltree_node_appendchild(a, text("caf\xc3\xa9"));  // not representable in ASCII
    EXPECT_EQ(write("keep.xml", &bytes), -1);
    // The bytes come from the file of the earlier stream, so the failed conversion never reached
    // it.
    EXPECT_EQ(bytes, "old");
    // A second kind of failure: here there is no folder to write into.
    EXPECT_EQ(write("missing-folder/x.xml", &bytes), -1);
    EXPECT_FALSE(lines().empty());
    // The one entry is keep.xml.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary file left
}

// Reads the file by its full name into doc: the read's result.
kro_int read_file(t_xmltree_document *doc, const std::string &path)
{
    t_atom a;
    atom_setsym(&a, gensym(path.c_str()));
    return xmltree_document_read(doc, nullptr, 1, &a);
}

TEST_F(XmltreeFileTest, Utf16FilesReadAsTheSameTextAsTheirUtf8Form)
{
    // The files' text holds U+4E0D and U+010D, whose UTF-16 forms hold the
    // byte 0x0D, and CRLF breaks.
    for (const char *name : {"xml/utf8.xml", "xml/utf16le.xml", "xml/utf16be.xml"}) {
        SCOPED_TRACE(name);
        // The three files are read into the same doc, so each read must replace the tree of the
        // one before for the checks below to see its own page.
        ASSERT_EQ(read_file(doc, kro_fixture_path(name)), 0);
        EXPECT_EQ(lines(), std::vector<std::string>{});
        t_xmltree_node *page = doc->xd_node.xn_firstchild;
        ASSERT_NE(page, nullptr);
        // Symbols are unique for each name, so comparing the pointers compares the text.
        EXPECT_EQ(xmltree_element_getattribute_sym(page, gensym("title")), gensym("caf\xC3\xA9"));
        t_xmltree_node *p = page->xn_firstchild;
        // Other nodes may stand before the p element, so the siblings are searched by name.
        while (p && p->xn_nodename != gensym("p"))
            p = p->xn_nextsibling;
        ASSERT_NE(p, nullptr);
        // The cast checks no node type; it relies on the fixture's p element starting with
        // character data.
        auto *data = reinterpret_cast<t_xmltree_charnode *>(p->xn_firstchild);
        ASSERT_NE(data, nullptr);
        // CRLF has become one line feed, and both characters with a 0D byte are intact. Treating
        // that byte as a carriage return before decoding would have broken them.
        EXPECT_EQ(std::string(data->xc_data, size_t(data->xc_length)), "caf\xC3\xA9-\xE4\xB8\x8D-ok\n\xC4\x8D");
    }
}

TEST_F(XmltreeFileTest, NestedEntitiesThatMultiplyTheTextAreRefusedWithTheFilesName)
{
    // A kilobyte that would expand to three gigabytes.
    const std::string path = kro_fixture_path("xml/laughs.xml");
    // The read must give up with an error instead of expanding the entities in full.
    EXPECT_EQ(read_file(doc, path), -1);
    std::vector<std::string> said = lines();
    // The refusal takes exactly two console lines; the first carries the file name, the offset and
    // the cause.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("xmltree_document: error reading file ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find(path + " at byte offset "), std::string::npos) << said[0];  // in the path form of the system
    EXPECT_NE(said[0].find("amplification"), std::string::npos) << said[0];
}

}  // namespace
}  // namespace xmltree_files_test
