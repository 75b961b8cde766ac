// fontpanelwindow.h - the font panel's window on this platform: a floating
// "Fonts" window with a family box (the installed fonts), a face box
// ("Regular", "Bold", "Italic", "Bold Italic") and an editable size box, and
// no OK or Cancel: every change is applied at once by setting the "kro"
// object's "fontpanelfontname", "fontpanelfontface" or "fontpanelfontsize".
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/fontpanel.h"

// The toolkit window of the window that keyboard commands address (the
// "kro" object's "activewindow", else the front program window), or null.
juce::Component *fontpanel_keywindow(void);
// A Ctrl key goes to that window's own key handling (its menu shortcuts);
// true when it took the key. Other keys are not taken.
bool fontpanel_forwardkey(const juce::KeyPress &key);

class FontPanelContent : public juce::Component, private juce::ComboBox::Listener {
public:
    FontPanelContent();
    ~FontPanelContent() override;

    // Shows the targets' font: a field where the targets differ stays empty.
    void showTargets(t_fontpanel *x);
    void resized() override;
    bool keyPressed(const juce::KeyPress &key) override;

    juce::ComboBox family, face, size;

    // What a typed or chosen text sets on the "kro" object.
    static void chooseFamily(const juce::String &text);
    static void chooseFace(int face);
    static void chooseSize(const juce::String &text);

private:
    void comboBoxChanged(juce::ComboBox *box) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FontPanelContent)
};
