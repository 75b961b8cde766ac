// svgxml_test.cpp - the checked SVG reader: the tree it makes, its depth
// limit, and the references it cuts so that the toolkit's SVG reader ends
// on every document: clip paths that clip themselves, chains of "use" and
// pictures the checked image decoders refuse.
#include "graphics/svgxml.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/surface_probe.h"
#include "kro/jsvg.h"
#include "support/console.h"

namespace {

class SvgXml : public ::testing::Test {
protected:
    // console_texts() returns the messages gathered so far and empties the list, so this call
    // discards whatever earlier tests printed. Without it the exact comparisons below could fail
    // on another test's output.
    void SetUp() override { kro_test::console_texts(); }
    // Keeps the toolkit initialised for as long as the test runs, since the tests build and draw
    // its images and drawables.
    juce::ScopedJuceInitialiser_GUI gui_;
};

std::unique_ptr<juce::XmlElement> parse(const std::string &text, const char *name = "t.svg")
{
    // Passes the length explicitly, so an empty text is a valid call with size 0. The name is what
    // console messages begin with.
    return svgxml_parse(text.data(), text.size(), name);
}

std::string nested(int depth)
{
    // The root is level 1 and the rect is the deepest level, with depth - 2 groups between them:
    // depth 256 gives 1 + 254 + 1 elements. Depths below 2 still give two levels.
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    for (int i = 1; i < depth - 1; i++)
        text += "<g>";
    text += "<rect width=\"8\" height=\"8\" fill=\"red\"/>";
    for (int i = 1; i < depth - 1; i++)
        text += "</g>";
    return text + "</svg>";
}

TEST_F(SvgXml, TheTreeHoldsElementsAttributesAndTextAsTheToolkitReadsThem)
{
    // One document covers several rules: the entity w declared in the DOCTYPE is replaced by 40,
    // white space between elements is dropped, and a CDATA section joins the text around it into a
    // single run.
    auto root = parse("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY w \"40\">]>"
                      "<svg a=\"1 &amp; 2\">\n  <rect width=\"&w;\"/><text>x<![CDATA[<y>]]> z</text>  </svg>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->toString(juce::XmlElement::TextFormat().withoutHeader().singleLine()),
              "<svg a=\"1 &amp; 2\"><rect width=\"40\"/><text>x&lt;y&gt; z</text></svg>");
    // Malformed and empty texts give null without a console message, unlike the refusals for depth
    // or encoding.
    EXPECT_EQ(parse("<svg><rect</svg>"), nullptr);
    EXPECT_EQ(parse(""), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(SvgXml, NestingIsLimited)
{
    // The limit is inclusive: a tree of exactly k_svgxml_maxdepth levels must not only parse but
    // also become a drawable and paint its rect.
    auto deepest = parse(nested(k_svgxml_maxdepth));
    ASSERT_NE(deepest, nullptr);
    auto drawing = svgxml_drawable(*deepest, "t.svg");
    ASSERT_NE(drawing, nullptr);
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    juce::Graphics g(image);
    drawing->draw(g, 1.0f);
    EXPECT_EQ(image.getPixelAt(4, 4).getARGB(), 0xFFFF0000u);

    EXPECT_EQ(parse(nested(k_svgxml_maxdepth + 1), "deeper.svg"), nullptr);
    EXPECT_EQ(parse(nested(100000), "deepest.svg"), nullptr);
    // The messages spell out 256, so changing k_svgxml_maxdepth means changing these texts too.
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{"deeper.svg: SVG nested deeper than 256 elements",
                                                                   "deepest.svg: SVG nested deeper than 256 elements"}));
}

TEST_F(SvgXml, ADocumentRefusedForItsEncodingSaysSo)
{
    struct Case {
        const char *encoding;  // declared
        std::string body;      // the bytes after the declaration
        // The exact console lines expected. An empty list also means that the document must parse.
        std::vector<std::string> lines;
    };
    // A single byte E9 is a valid letter in ISO-8859-1. Under the UTF-16 declaration the same
    // bytes are refused, since the declaration itself is written in single bytes.
    const std::string latin = "<svg><text>caf\xE9</text></svg>";
    const Case cases[] = {
        {"windows-1251", "<svg><text>\xCF\xF0\xE8\xE2\xE5\xF2</text></svg>",
         {"t.svg: can't read SVG in the encoding \"windows-1251\""}},
        {"UTF-16", latin, {"t.svg: can't read SVG: encoding specified in XML declaration is incorrect"}},
        {"ISO-8859-1", latin, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        auto root = parse(std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>" + c.body);
        EXPECT_EQ(root != nullptr, c.lines.empty());
        // Reading the messages also clears them, so each case sees only its own.
        EXPECT_EQ(kro_test::console_texts(), c.lines);
    }
}

// A PNG file of a 4 x 4 red square, as base64 data; damaged: its IDAT's
// checksum wrong.
std::string png_data(bool damaged)
{
    juce::Image red(juce::Image::RGB, 4, 4, false);
    red.clear(red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(red, out);
    juce::MemoryBlock bytes = out.getMemoryBlock();
    // A PNG ends with the IEND chunk, which is 12 bytes long: length, type and checksum of 4 bytes
    // each. The 13th byte from the end is therefore the last byte of the checksum before it, that
    // of IDAT.
    if (damaged)
        static_cast<uint8_t *>(bytes.getData())[bytes.getSize() - 13] ^= 0xFF;
    return "data:image/png;base64," + juce::Base64::toBase64(bytes.getData(), bytes.getSize()).toStdString();
}

TEST_F(SvgXml, ReferencesTheToolkitWouldFollowForEverAreCut)
{
    const std::string image = png_data(false);
    struct Case {
        const char *what;
        std::string body;
        // Position 4,4 lies inside the 8 x 8 shapes and 12,12 outside them. Red then 0 shows that
        // the clip still works after its loop is cut; red at both shows that nothing clips any
        // more.
        uint32_t at_4_4;    // the pixel drawn at 4,4
        uint32_t at_12_12;  // and at 12,12
    };
    const Case cases[] = {
        {"a clip path clipped by itself",
         "<clipPath id=\"c\" clip-path=\"url(#c)\"><rect width=\"8\" height=\"8\"/></clipPath>"
         "<rect width=\"16\" height=\"16\" fill=\"red\" clip-path=\"url(#c)\"/>",
         0xFFFF0000, 0},
        {"a clip path inside the element it clips",
         "<g clip-path=\"url(#c)\"><clipPath id=\"c\"><rect width=\"8\" height=\"8\"/></clipPath>"
         "<rect width=\"16\" height=\"16\" fill=\"red\"/></g>",
         0xFFFF0000, 0},
        {"a clip path clipped through a style",
         "<clipPath id=\"c\"><rect width=\"8\" height=\"8\" style=\"clip-path:url(#c)\"/></clipPath>"
         "<rect width=\"16\" height=\"16\" fill=\"red\" clip-path=\"url(#c)\"/>",
         0xFFFF0000, 0},
        {"a use naming itself in a clip path",
         "<clipPath id=\"c\"><use id=\"u\" xlink:href=\"#u\"/></clipPath>"
         "<rect width=\"16\" height=\"16\" fill=\"red\" clip-path=\"url(#c)\"/>",
         0xFFFF0000, 0xFFFF0000},  // the clip path lost its only shape: nothing clips
        {"two uses naming each other", "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>", 0, 0},
        {"uses whose names differ in letter case or namespace",
         "<use id=\"a\" xlink:href=\"#b\"/><Use id=\"b\" xlink:href=\"#c\"/><svg:use id=\"c\" xlink:href=\"#a\"/>", 0, 0},
        {"a use of a picture", "<image id=\"i\" width=\"8\" height=\"8\" xlink:href=\"" + image + "\"/><use xlink:href=\"#i\"/>",
         0xFFFF0000, 0},
        {"a damaged picture", "<image width=\"8\" height=\"8\" xlink:href=\"" + png_data(true) + "\"/>", 0, 0},
        {"a picture drawn too large", "<image width=\"100000\" height=\"100000\" xlink:href=\"" + image + "\"/>", 0, 0},
        {"a picture drawn at no size", "<image width=\"0.5\" height=\"8\" xlink:href=\"" + image + "\"/>", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The root declares the xlink prefix because the bodies refer to their targets through
        // xlink:href.
        auto root = parse("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
                          c.body + "</svg>");
        // A bad reference costs only itself: the document still parses and gives a drawable, even
        // where nothing is left to paint.
        ASSERT_NE(root, nullptr);
        auto drawing = svgxml_drawable(*root, "t.svg");
        ASSERT_NE(drawing, nullptr);
        // Starts fully transparent, so an expected 0 means that nothing was painted there. The
        // sound picture is 4 x 4, so red at 4,4 also shows that it was stretched to its 8 x 8
        // frame.
        juce::Image out(juce::Image::ARGB, 16, 16, true);
        juce::Graphics g(out);
        drawing->draw(g, 1.0f);
        EXPECT_EQ(out.getPixelAt(4, 4).getARGB(), c.at_4_4);
        EXPECT_EQ(out.getPixelAt(12, 12).getARGB(), c.at_12_12);
    }
}

}  // namespace
