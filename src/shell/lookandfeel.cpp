// lookandfeel.cpp - the program's look and feel (see lookandfeel.h).
#include "shell/lookandfeel.h"

#include "kro/preferences.h"
#include "kro/symbol.h"
#include "platform/fsnames.h"

// The preference "system_fontname", or the toolkit's sans-serif.
static juce::String system_fontname()
{
    // The preference is looked up on each call and nothing is cached here. A null symbol and an
    // empty name both fall back, so the fonts built from this always have a usable name.
    t_symbol *name = preferences_getsym(gensym("system_fontname"));
    return (name && *name->s_name) ? juce::String::fromUTF8(name->s_name) : juce::Font::getDefaultSansSerifFontName();
}

KroDropShadowEffect::KroDropShadowEffect(const juce::DropShadow &shadow) { effect.setShadowProperties(shadow); }

void KroDropShadowEffect::applyEffect(juce::Image &image, juce::Graphics &g, float scaleFactor, float alpha)
{
    // Both sides must exceed 2 pixels: a 3 x 3 image takes the shadow, a 2 x 40 one goes to the
    // plain draw below.
    if (image.getWidth() > 2 && image.getHeight() > 2) {
        effect.applyEffect(image, g, scaleFactor, alpha);
        return;
    }
    // The toolkit's effect is handed alpha as an argument; here it has to be set on the context,
    // or a translucent small component would be drawn opaque.
    g.setOpacity(alpha);
    g.drawImageAt(image, 0, 0);
}

// The toolkit reads a name's bytes as UTF-8 whatever they are ("caf\xe9" shows
// as "caf" and a Tab): a name that is not UTF-8 on disk is shown as its
// readable text instead.
void OldSchoolLookAndFeel::drawFileBrowserRow(juce::Graphics &g, int width, int height, const juce::File &file,
                                              const juce::String &filename, juce::Image *icon,
                                              const juce::String &fileSizeDescription,
                                              const juce::String &fileTimeDescription, bool isDirectory,
                                              bool isItemSelected, int itemIndex,
                                              juce::DirectoryContentsDisplayComponent &component)
{
    juce::String shown = filename;
    const std::string native = fsnames_ondisk(file.getFullPathName().toStdString());
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
    // leaf. For "/a/b.txt" the last slash is at 2 and the leaf starts at 3.
    const std::string leaf = native.substr(native.find_last_of('/') + 1);
    const std::string readable = fsnames_readable(leaf);
    // Only a row that shows the file's own name is changed; a different text chosen by the caller
    // is kept, as is a name whose readable form equals its bytes.
    if (readable != leaf && filename == file.getFileName())
        shown = juce::String::fromUTF8(readable.c_str());
    juce::LookAndFeel_V1::drawFileBrowserRow(g, width, height, file, shown, icon, fileSizeDescription,
                                             fileTimeDescription, isDirectory, isItemSelected, itemIndex, component);
}

juce::LookAndFeel *KroLookAndFeel::programLook = nullptr;
juce::LookAndFeel *KroLookAndFeel::defaultLook = nullptr;

KroLookAndFeel::KroLookAndFeel() { setColour(juce::PopupMenu::headerTextColourId, juce::Colours::grey); }

juce::Font KroLookAndFeel::getPopupMenuFont() { return juce::Font(system_fontname(), 14.0f, juce::Font::bold); }

// The label is allocated here and the slider that asked for it takes ownership. Each colour is set
// twice, once for the label at rest and once for the editor it opens while a value is typed.
juce::Label *KroLookAndFeel::createSliderTextBox(juce::Slider &slider)
{
    auto *label = new juce::Label({}, {});
    label->setJustificationType(juce::Justification::centred);
    label->setFont(juce::Font("Arial", 14.0f, juce::Font::plain));
    const juce::Colour text = slider.findColour(juce::Slider::textBoxTextColourId);
    const juce::Colour background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    const juce::Colour outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
    // In a linear bar the text lies over the bar itself, so the resting label has no background
    // and its editor covers the bar at 70 percent. In other styles withAlpha(1.0f) replaces the
    // background's own alpha, so the editor is opaque even when the slider's colour is
    // translucent.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    label->setColour(juce::Label::textColourId, text);
    label->setColour(juce::TextEditor::textColourId, text);
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(bar ? 0.7f : 1.0f));
    label->setColour(juce::Label::outlineColourId, outline);
    label->setColour(juce::TextEditor::outlineColourId, outline);
    return label;
}

// Shared by getTooltipBounds, which measures the text, and drawTooltip, which paints it. Font and
// maximum width must stay the same for both, or the text would no longer fit the window sized for
// it.
juce::TextLayout KroLookAndFeel::layoutTooltip(const juce::String &text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    s.append(text, juce::Font(system_fontname(), 13.0f, juce::Font::plain), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, 400.0f);
    return layout;
}

juce::Rectangle<int> KroLookAndFeel::getTooltipBounds(const juce::String &text, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // Colour does not affect the measured size, so any colour will do here.
    const juce::TextLayout layout = layoutTooltip(text, juce::Colours::black);
    const int w = int(layout.getWidth() + 8.0f), h = int(layout.getHeight() + 4.0f);
    // The tip opens towards the middle of the parent area. With a parent from 0 to 1000 and w =
    // 108, a pointer at x = 800 gives 800 - 120 = 680, and one at x = 200 gives 224. The vertical
    // choice works alike, and constrainedWithin then pulls in whatever still sticks out.
    return juce::Rectangle<int>(screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin(parentArea);
}

void KroLookAndFeel::drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height)
{
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    const juce::TextLayout layout = layoutTooltip(text, findColour(juce::TooltipWindow::textColourId));
    // Centres the text in the margin added by getTooltipBounds: a layout 100 x 15 in a window 108
    // x 19 is drawn at (4, 2).
    const float x = (float(width) - layout.getWidth()) / 2.0f, y = (float(height) - layout.getHeight()) / 2.0f;
    layout.draw(g, {x, y, layout.getWidth(), layout.getHeight()});
}

void KroLookAndFeel::drawResizableWindowBorder(juce::Graphics &g, int w, int h, const juce::BorderSize<int> &border,
                                               juce::ResizableWindow &)
{
    // A stroke is centred on its path, so the path is inset by half the thickness to keep the
    // stroke inside the window. With t = 4 and w = 200 it runs from 2 to 198 and the stroke covers
    // 0 to 200. The top border's thickness serves all four sides.
    const float t = float(border.getTop());
    g.setColour(juce::Colours::darkgrey);
    g.drawRoundedRectangle(t / 2.0f, t / 2.0f, float(w) - t, float(h) - t, 15.0f, t);
}

void KroLookAndFeel::drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header)
{
    auto area = header.getLocalBounds();
    g.fillAll(juce::Colours::white);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffededed), 0.0f, 0.0f, juce::Colour(0xffd4d4d4), 0.0f,
                                           float(area.getHeight()), false));
    g.fillRect(area);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    // removeFromBottom shrinks area as it returns the one-pixel strip, so the gradient above has
    // to be filled first.
    g.fillRect(area.removeFromBottom(1));
    // The count and the positions both refer to visible columns only. The separators stop one
    // pixel above the bottom line, since two translucent blacks on the same pixel would show
    // darker.
    for (int i = header.getNumColumns(true); --i >= 0;) {
        const auto column = header.getColumnPosition(i);
        g.fillRect(column.getRight() - 1, 0, 1, header.getHeight() - 1);
    }
}

void KroLookAndFeel::drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &, const juce::String &name,
                                           int, int width, int height, bool isMouseOver, bool isMouseDown,
                                           int columnFlags)
{
    if (isMouseDown)
        g.fillAll(juce::Colour(0x8899aadd));
    else if (isMouseOver)
        g.fillAll(juce::Colour(0x5599aadd));
    // The text starts at 4, so this ends it 2 pixels before the column's right edge.
    int textWidth = width - 6;
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards) {
        // The apex and base mirror each other about the middle: at height 20 the forwards triangle
        // points up from 12 to 8, the backwards one down from 8 to 12. With width 100, s is 6 and
        // x is 92.5, so the triangle spans 89.5 to 95.5 and textWidth becomes 85, ending the text
        // at 89, just short of it.
        const float s = 0.3f * float(height), x = float(width) - 1.25f * s;
        const float apex = (forwards ? 0.4f : 0.6f) * float(height), base = float(height) - apex;
        juce::Path triangle;
        triangle.addTriangle(x - s / 2.0f, base, x + s / 2.0f, base, x, apex);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.fillPath(triangle);
        textWidth = int(x - s / 2.0f) - 4;
    }
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font("Arial", 14.0f, juce::Font::bold));
    // One line, squeezed to no less than 70 percent of its width before it is cut with an
    // ellipsis.
    g.drawFittedText(name, 4, 0, textWidth, height, juce::Justification::centredLeft, 1, 0.7f);
}

void KroLookAndFeel::paintToolbarButtonBackground(juce::Graphics &g, int width, int height, bool isMouseOver,
                                                  bool isMouseDown, juce::ToolbarItemComponent &)
{
    if (!isMouseOver && !isMouseDown)
        return;
    g.setColour(juce::Colours::white);
    // The 2-pixel stroke reaches one pixel either side of its path, so the 1.5 inset leaves half a
    // pixel free at each edge.
    g.drawRoundedRectangle(1.5f, 1.5f, float(width) - 3.0f, float(height) - 3.0f, 4.0f, 2.0f);
}
