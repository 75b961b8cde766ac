// bench_xml.cpp - reading a 5 MB patcher-like XML text into the XML tree
// (documents, elements, attribute nodes, text, comment and CDATA nodes, then
// freed), beside expat alone on the same bytes with empty handlers for the
// same events, so the difference is the cost of building the tree.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <random>
#include <string>

#include "app/startup.h"
#include "kro/objnew.h"
#include "kro/xmltree.h"
#include "obex/xmltree_internal.h"

namespace {

// One box of a patcher: attributes, a nested element, text with an entity,
// and now and then a comment or a CDATA section.
std::string box_xml(int i, std::mt19937 &rng)
{
    std::string s = "\t\t<box id=\"obj-" + std::to_string(i) + "\" maxclass=\"newobj\" numinlets=\"" +
                    std::to_string(rng() % 4) + "\" numoutlets=\"" + std::to_string(rng() % 4) + "\">\n";
    s += "\t\t\t<rect>" + std::to_string(rng() % 900) + ".5 " + std::to_string(rng() % 700) +
         ".0 61.0 22.0</rect>\n";
    s += "\t\t\t<outlettype>int bang</outlettype>\n";
    s += "\t\t\t<text>metro " + std::to_string(rng() % 1000) + " @active 1 &amp; more</text>\n";
    if (i % 16 == 0)
        s += "\t\t\t<!-- box " + std::to_string(i) + " -->\n";
    if (i % 32 == 0)
        s += "\t\t\t<![CDATA[raw <text> " + std::to_string(i) + "]]>\n";
    return s + "\t\t</box>\n";
}

const std::string &patcher_xml()
{
    kro_startup_kernel();  // runs its steps once
    static const std::string text = [] {
        std::mt19937 rng(42);
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<patcher fileversion=\"1\">\n\t<boxes>\n";
        for (int i = 0; s.size() < 5 * 1024 * 1024; ++i)
            s += box_xml(i, rng);
        return s + "\t</boxes>\n</patcher>\n";
    }();
    return text;
}

void BM_XmlTreeParse(benchmark::State &state)
{
    const std::string &text = patcher_xml();
    for (auto _ : state) {
        t_xmltree_document *doc = xmltree_document_new();
        if (xmltree_document_parse(doc, text.data(), static_cast<kro_int>(text.size()), nullptr) != 0) {
            object_free(doc);
            state.SkipWithError("parse failed");
            break;
        }
        object_free(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlTreeParse)->Unit(benchmark::kMillisecond);

// Empty handlers for the events the tree's reader listens to: expat then does
// all its own work (names, attribute arrays, character data runs) and no more.
void XMLCALL empty_start(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL empty_end(void *, const XML_Char *) {}
void XMLCALL empty_chars(void *, const XML_Char *, int) {}
void XMLCALL empty_comment(void *, const XML_Char *) {}
void XMLCALL empty_cdata(void *) {}
void XMLCALL empty_pi(void *, const XML_Char *, const XML_Char *) {}
void XMLCALL empty_decl(void *, const XML_Char *, const XML_Char *, int) {}
void XMLCALL empty_doctype_start(void *, const XML_Char *, const XML_Char *, const XML_Char *, int) {}
void XMLCALL empty_doctype_end(void *) {}

void BM_XmlExpatEmptyHandlers(benchmark::State &state)
{
    const std::string &text = patcher_xml();
    for (auto _ : state) {
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetXmlDeclHandler(p, empty_decl);
        XML_SetDefaultHandlerExpand(p, empty_chars);
        XML_SetDoctypeDeclHandler(p, empty_doctype_start, empty_doctype_end);
        XML_SetElementHandler(p, empty_start, empty_end);
        XML_SetCharacterDataHandler(p, empty_chars);
        XML_SetCommentHandler(p, empty_comment);
        XML_SetCdataSectionHandler(p, empty_cdata, empty_cdata);
        XML_SetProcessingInstructionHandler(p, empty_pi);
        XML_Status status = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
        XML_ParserFree(p);
        if (status != XML_STATUS_OK) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlExpatEmptyHandlers)->Unit(benchmark::kMillisecond);

}  // namespace
