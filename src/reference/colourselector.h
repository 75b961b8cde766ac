// colourselector.h - the colour picker: a saturation/brightness field, a hue
// strip, red/green/blue/alpha sliders whose numbers show three ways, mode,
// store, load and save buttons, and (ColourSelectorWithSwatches, the form
// that is made) the 56 swatches of the shared bank (reference/swatches.h).
// PatcherColourPopup recolours the selected boxes and cords of a canvas in
// one undoable step.
//
// Invariants: the current colour is opaque unless flag 1; hue, saturation
// and brightness are kept apart from the colour so that a grey keeps its
// hue. Every change of colour is announced by an asynchronous change
// message; a pending one is delivered before the picker goes. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "kro/kro_types.h"

class JColourSelector;
class PatcherComponent;

// One number slider (0..255) whose text follows its picker's display mode.
class JColourComponentSlider : public juce::Slider {
public:
    JColourComponentSlider(JColourSelector &owner, const juce::String &name);
    double getValueFromText(const juce::String &text) override;
    juce::String getTextFromValue(double value) override;

    // The texts of the modes (1 "0-255", 2 "0-1", 3 "hex"; others "" and 0).
    static juce::String textOf(int mode, double value);
    static double valueOf(int mode, const juce::String &text);

private:
    JColourSelector &owner_;
};

class JColourSpaceMarker : public juce::Component {
public:
    JColourSpaceMarker();
    void paint(juce::Graphics &g) override;
};

class JHueSelectorMarker : public juce::Component {
public:
    JHueSelectorMarker();
    void paint(juce::Graphics &g) override;
};

// The saturation (x) / brightness (y) field of the current hue.
class JColourSpaceView : public juce::Component {
public:
    JColourSpaceView(JColourSelector &owner, float &h, float &s, float &v, int edge);
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    void updateIfNeeded();
    JColourSpaceMarker &marker() { return marker_; }

private:
    JColourSelector &owner_;
    float &h_, &s_, &v_;
    float lastHue_ = -1.0f;
    JColourSpaceMarker marker_;
    int edge_;
};

// The hue strip: hue 0 at the top.
class JHueSelectorComp : public juce::Component {
public:
    JHueSelectorComp(JColourSelector &owner, float &h, float &s, float &v, int edge);
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    void updateIfNeeded();
    JHueSelectorMarker &marker() { return marker_; }

private:
    JColourSelector &owner_;
    float &h_, &s_, &v_;
    JHueSelectorMarker marker_;
    int edge_;
};

// One swatch of the picker's bank.
class SwatchComponent : public juce::Component {
public:
    SwatchComponent(JColourSelector &owner, int index);
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void paint(juce::Graphics &g) override;
    int getIndex() const { return index_; }

private:
    JColourSelector &owner_;
    int index_;
    bool hover_ = false;
};

// A text button drawn in its own font (Arial 11 bold) with an id.
class ColourTextButton : public juce::TextButton {
public:
    ColourTextButton(const juce::String &text, int id);
    juce::Font getFont() const { return font_; }
    int getId() const { return id_; }
    void paintButton(juce::Graphics &g, bool over, bool down) override;

private:
    juce::Font font_;
    int id_;
};

class JColourSelector : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Slider::Listener,
                        public juce::Button::Listener {
public:
    enum Flags { showAlphaChannel = 1, showColourAtTop = 2, showSliders = 4, showColourspace = 8, showButtons = 16 };
    // The buttons' ids.
    enum ButtonId { mode255 = 1, mode01 = 2, modeHex = 3, storeButton = 4, loadButton = 5, saveButton = 6 };

    JColourSelector(int flags, int edgeGap, int gapAroundColourSpace);
    ~JColourSelector() override;

    juce::Colour getCurrentColour() const;
    void setCurrentColour(juce::Colour colour);
    void setHue(float h);
    void setSV(float s, float v);
    void update();

    int getDisplayMode() const { return displayMode_; }
    void setDisplayMode(int mode);
    bool getStoringMode() const { return storing_; }
    void turnOffStoringMode();
    void updateSlidersText();
    void loadFile();
    void saveFile();
    // Shows the picker next to c and runs it modally until it closes: 0.
    int showAt(juce::Component *c);

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void inputAttemptWhenModal() override;

    virtual int getNumSwatches() const { return 0; }
    virtual juce::Colour getSwatchColour(int) const { return {}; }
    virtual void setSwatchColour(int, const juce::Colour &) const {}

    void buttonStateChanged(juce::Button *) override {}
    void buttonClicked(juce::Button *b) override;
    void sliderValueChanged(juce::Slider *s) override;

    // Parts, for tests and the views (null when the flags leave them out).
    JColourComponentSlider *slider(int i) const { return sliders_[size_t(i)].get(); }
    ColourTextButton *button(int id) const { return buttons_[size_t(id - 1)].get(); }
    JColourSpaceView *colourSpace() const { return colourSpace_.get(); }
    JHueSelectorComp *hueStrip() const { return hueSelector_.get(); }
    SwatchComponent *swatch(int i) const { return swatchComponents_[size_t(i)].get(); }
    int numSwatchViews() const { return int(swatchComponents_.size()); }
    float getHue() const { return h_; }
    int getFlags() const { return flags_; }

    // The display mode every new picker starts in (2 at start-up).
    static int defaultDisplayMode;

private:
    void updateHSV();
    void closeModal();

    float h_ = 0, s_ = 0, v_ = 0;
    std::unique_ptr<JColourComponentSlider> sliders_[4];
    std::unique_ptr<ColourTextButton> buttons_[6];
    std::unique_ptr<JColourSpaceView> colourSpace_;
    std::unique_ptr<JHueSelectorComp> hueSelector_;
    std::vector<std::unique_ptr<SwatchComponent>> swatchComponents_;
    juce::Colour colour_{juce::Colours::white};
    int dragStartX_ = 0, dragStartY_ = 0;
    int flags_;
    int topSpace_ = 0, edgeGap_;
    int displayMode_;
    bool storing_ = false;
    bool closing_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JColourSelector)
};

// The form that is made: the swatches of the shared bank, 300 x 420.
class ColourSelectorWithSwatches : public JColourSelector {
public:
    ColourSelectorWithSwatches(int flags, int edgeGap, int gapAroundColourSpace);
    int getNumSwatches() const override;
    juce::Colour getSwatchColour(int index) const override;
    void setSwatchColour(int index, const juce::Colour &colour) const override;
};

// Recolours objects of a canvas (cords first, then boxes) through the
// picker; its whole life runs in the constructor.
class PatcherColourPopup : public juce::ChangeListener {
public:
    PatcherColourPopup(PatcherComponent *canvas, kro_int argc, t_atom *argv);
    ~PatcherColourPopup() override;
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;

private:
    t_object *controller_ = nullptr;  // the canvas's patcher's controller; not owned
    bool firstChange_ = true;
    t_object *objects_ = nullptr;     // "atomarray" of the objects recoloured; owned
};
