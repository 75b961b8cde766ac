// lookandfeel.h - the program's look and feel: the old-school look with a
// few routines of its own (popup-menu font, tooltips, window border, table
// headers, toolbar buttons, slider text boxes), and the two look and feels in
// use, which any room above this one can read; the drop shadow every shadowed
// component of the program uses. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// A component effect: the toolkit's drop shadow around what the component
// paints, left out when the component's image is 2 pixels wide or high or
// less (the toolkit's blur then reads and writes past the end of the image,
// which corrupted the heap). The component itself is drawn at any size.
class KroDropShadowEffect : public juce::ImageEffectFilter {
public:
    explicit KroDropShadowEffect(const juce::DropShadow &shadow);

    void applyEffect(juce::Image &image, juce::Graphics &g, float scaleFactor, float alpha) override;

private:
    juce::DropShadowEffect effect;  // the toolkit's, used on images of 3 x 3 pixels and more

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KroDropShadowEffect)
};

//==============================================================================
// The toolkit's old-school look, whose scrollbars and sliders carry its
// shadow drawn by a KroDropShadowEffect, and whose file browsers show a
// name that is not UTF-8 readably (fsnames.h) where the toolkit would show
// other characters.
class OldSchoolLookAndFeel : public juce::LookAndFeel_V1 {
public:
    OldSchoolLookAndFeel() = default;
    ~OldSchoolLookAndFeel() override = default;

    juce::ImageEffectFilter *getScrollbarEffect() override { return &shadow; }
    juce::ImageEffectFilter *getSliderEffect(juce::Slider &) override { return &shadow; }
    void drawFileBrowserRow(juce::Graphics &g, int width, int height, const juce::File &file,
                            const juce::String &filename, juce::Image *icon, const juce::String &fileSizeDescription,
                            const juce::String &fileTimeDescription, bool isDirectory, bool isItemSelected,
                            int itemIndex, juce::DirectoryContentsDisplayComponent &component) override;

private:
    KroDropShadowEffect shadow{juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 2, {})};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OldSchoolLookAndFeel)
};

//==============================================================================
class KroLookAndFeel : public OldSchoolLookAndFeel {
public:
    // Sets the popup-menu header text colour to grey.
    KroLookAndFeel();
    ~KroLookAndFeel() override = default;

    // The preference "system_fontname" at 14 points, bold.
    juce::Font getPopupMenuFont() override;
    juce::Label *createSliderTextBox(juce::Slider &slider) override;
    // The laid-out text plus 8 by 4.
    juce::Rectangle<int> getTooltipBounds(const juce::String &text, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height) override;
    void drawResizableWindowBorder(juce::Graphics &g, int w, int h, const juce::BorderSize<int> &border,
                                   juce::ResizableWindow &window) override;
    void drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header) override;
    void drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &header, const juce::String &name,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;
    void paintToolbarButtonBackground(juce::Graphics &g, int width, int height, bool isMouseOver,
                                      bool isMouseDown, juce::ToolbarItemComponent &component) override;

    // The tooltip text laid out: the system font at 13 points, at most 400
    // pixels wide, balanced lines.
    static juce::TextLayout layoutTooltip(const juce::String &text, juce::Colour colour);

    // The look and feels in use, made by the patcher views' toolkit set-up:
    // `programLook` is the program's own (a KroLookAndFeel), set by the
    // components that want it; `defaultLook` is the plain old-school one (an
    // OldSchoolLookAndFeel), the toolkit's default for every other component.
    // Both are null before that set-up and after the toolkit has ended; not
    // owned here.
    static juce::LookAndFeel *programLook;
    static juce::LookAndFeel *defaultLook;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KroLookAndFeel)
};
