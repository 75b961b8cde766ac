// lookandfeel.h - the program's look and feel: the old-school look with a
// few routines of its own (popup-menu font, tooltips, window border, table
// headers, toolbar buttons, slider text boxes), and the two look and feels in
// use, which any room above this one can read. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KroLookAndFeel : public juce::LookAndFeel_V1 {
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
    // components that want it; `defaultLook` is the plain old-school one, the
    // toolkit's default for every other component. Both are null before that
    // set-up and after the toolkit has ended; not owned here.
    static juce::LookAndFeel *programLook;
    static juce::LookAndFeel *defaultLook;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KroLookAndFeel)
};
