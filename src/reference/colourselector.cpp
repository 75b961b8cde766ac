// colourselector.cpp - the colour picker, its views and the canvas's colour
// popup (reference/colourselector.h).
#include "reference/colourselector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/class.h"
#include "kro/filedialog.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/localize.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "reference/swatches.h"
#include "patcher/jpatchercontroller_internal.h"
#include "graphics/jgraphics_internal.h"

// Lets the user choose a colour with a saturation/brightness field, a hue strip, number sliders or
// stored swatches. The picker holds the colour both as red, green, blue and alpha and as hue,
// saturation and brightness; the field and the strip keep references to those last three, so they
// only ask for a change and then draw what the picker holds. A changed colour ends in update(),
// which moves the sliders and markers and posts a change message. showAt() runs the picker modally
// and returns once it has closed. The canvas popup does all its work in its constructor and
// applies the notices it receives to its objects inside one controller transaction.
int JColourSelector::defaultDisplayMode = 2;

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The picker's localized text of key (the key itself without one).
juce::String localized(const char *key)
{
    // text starts as the key, so a lookup that leaves it untouched still gives a usable label.
    const char *text = key;
    localize_lookupstring(gensym("colorselector"), gensym(key), &text);
    return juce::String::fromUTF8(text ? text : key);
}

const t_fourcc k_json = KRO_FOURCC('J', 'S', 'O', 'N');

}  // namespace

//==============================================================================
// Number sliders.

JColourComponentSlider::JColourComponentSlider(JColourSelector &owner, const juce::String &name)
    : juce::Slider(name), owner_(owner)
{
    // The slider holds a channel value in whole steps from 0 to 255 in every display mode; only
    // its text changes with the mode.
    setRange(0.0, 255.0, 1.0);
}

// Mode 1 is decimal, 2 a fraction of 255 and 3 upper-case hexadecimal: 128 gives "128", "0.50" and
// "80". Another mode gives an empty text.
juce::String JColourComponentSlider::textOf(int mode, double value)
{
    char text[32] = "";
    switch (mode) {
    case 1:
        std::snprintf(text, sizeof text, "%d", int(value));
        break;
    case 2:
        std::snprintf(text, sizeof text, "%.2f", value / 255.0);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%X", unsigned(int(value)));
        break;
    default:
        break;
    }
    return text;
}

// The inverse of textOf for typed text. Numbers out of range are brought to the nearest end ("300"
// in mode 1 gives 255) and text that is no number gives 0. In mode 2, "0.5" gives 127.5, which the
// slider's step of 1 then rounds to 128.
double JColourComponentSlider::valueOf(int mode, const juce::String &text)
{
    const std::string s = text.trim().toStdString();
    switch (mode) {
    case 1:
        return std::clamp(std::atol(s.c_str()), 0L, 255L);
    case 2:
        return std::clamp(std::atof(s.c_str()), 0.0, 1.0) * 255.0;
    case 3:
        return std::clamp(std::strtol(s.c_str(), nullptr, 16), 0L, 255L);
    default:
        return 0.0;
    }
}

// The mode is asked of the picker at each conversion, so a mode switch needs no change to the
// sliders themselves.
double JColourComponentSlider::getValueFromText(const juce::String &text)
{
    return valueOf(owner_.getDisplayMode(), text);
}

juce::String JColourComponentSlider::getTextFromValue(double value) { return textOf(owner_.getDisplayMode(), value); }

//==============================================================================
// Markers.

JColourSpaceMarker::JColourSpaceMarker() { setInterceptsMouseClicks(false, false); }

void JColourSpaceMarker::paint(juce::Graphics &g)
{
    // A dark ring with a light one just inside it, so that one of them stands out on dark as well
    // as on bright colours.
    auto r = getLocalBounds().toFloat();
    g.setColour(juce::Colour::greyLevel(0.1f));
    g.drawEllipse(r.reduced(1.0f), 1.0f);
    g.setColour(juce::Colour::greyLevel(0.9f));
    g.drawEllipse(r.reduced(2.0f), 1.0f);
}

JHueSelectorMarker::JHueSelectorMarker() { setInterceptsMouseClicks(false, false); }

void JHueSelectorMarker::paint(juce::Graphics &g)
{
    const float w = float(getWidth()), h = float(getHeight());
    // Two triangles point inwards from the left and right edges and leave the middle of the strip
    // uncovered, so the chosen hue stays visible between them.
    juce::Path p;
    p.addTriangle(1.0f, 1.0f, w * 0.3f, h * 0.5f, 1.0f, h - 1.0f);
    p.addTriangle(w - 1.0f, 1.0f, w * 0.7f, h * 0.5f, w - 1.0f, h - 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.75f));
    g.fillPath(p);
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.strokePath(p, juce::PathStrokeType(1.2f));
}

//==============================================================================
// The saturation/brightness field.

JColourSpaceView::JColourSpaceView(JColourSelector &owner, float &h, float &s, float &v, int edge)
    : owner_(owner), h_(h), s_(s), v_(v), edge_(edge)
{
    // The marker lets mouse clicks through, so a press on it still reaches mouseDown here.
    addAndMakeVisible(marker_);
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

void JColourSpaceView::mouseDown(const juce::MouseEvent &e) { mouseDrag(e); }

void JColourSpaceView::mouseDrag(const juce::MouseEvent &e)
{
    const float w = float(getWidth() - 2 * edge_), h = float(getHeight() - 2 * edge_);
    // A view no larger than its margins has no field to divide by.
    if (w <= 0 || h <= 0)
        return;
    // The margin is taken off before scaling: in a view 200 wide with an edge of 7 the field is
    // 186 wide, and x = 100 gives 93 / 186 = 0.5. Brightness runs upwards, hence the 1 minus. A
    // drag beyond the field gives values outside 0 to 1, which setSV clamps.
    owner_.setSV(float(e.x - edge_) / w, 1.0f - float(e.y - edge_) / h);
}

void JColourSpaceView::paint(juce::Graphics &g)
{
    const int w = getWidth(), h = getHeight(), e = edge_;
    if (w <= 2 * e || h <= 2 * e)
        return;
    auto clip = g.getClipBounds().getIntersection({e, e, w - 2 * e, h - 2 * e});
    // Blocks of 2 x 2 pixels start at even coordinates whatever the clip is, so a partial repaint
    // falls on the same grid as a full one and leaves no seams.
    const int x0 = clip.getX() & ~1, y0 = clip.getY() & ~1;
    const int x1 = clip.getRight() | 1, y1 = clip.getBottom() | 1;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            // The clamp is needed because the even grid can begin a pixel before the field: with
            // an edge of 7 the first block is at x = 6, where the fraction would be negative.
            const float s = clamp01(float(x - e) / float(w - 2 * e));
            const float v = clamp01(1.0f - float(y - e) / float(h - 2 * e));
            g.setColour(juce::Colour(h_, s, v, 1.0f));
            g.fillRect(x, y, 2, 2);
        }
}

void JColourSpaceView::resized()
{
    const int e = edge_;
    // The marker is 2 * e wide and high, so placing its corner at the fraction of the field puts
    // its centre e further on, just where mouseDrag reads the same value: 186 * 0.5 = 93 for the
    // corner, 100 for the centre.
    marker_.setBounds(juce::roundToInt(float(getWidth() - 2 * e) * s_),
                      juce::roundToInt(float(getHeight() - 2 * e) * (1.0f - v_)), 2 * e, 2 * e);
}

void JColourSpaceView::updateIfNeeded()
{
    // The field's picture depends on the hue alone. While only saturation or brightness changes,
    // moving the marker is enough and the costly block-by-block paint is spared.
    if (lastHue_ != h_) {
        lastHue_ = h_;
        repaint();
    }
    resized();
}

//==============================================================================
// The hue strip.

JHueSelectorComp::JHueSelectorComp(JColourSelector &owner, float &h, float &s, float &v, int edge)
    : owner_(owner), h_(h), s_(s), v_(v), edge_(edge)
{
    addAndMakeVisible(marker_);
}

void JHueSelectorComp::mouseDown(const juce::MouseEvent &e) { mouseDrag(e); }

void JHueSelectorComp::mouseDrag(const juce::MouseEvent &e)
{
    const float h = float(getHeight() - 2 * edge_);
    // The top of the strip is hue 0 and the bottom hue 1, both of them red. setHue clamps a drag
    // past either end.
    if (h > 0)
        owner_.setHue(float(e.y - edge_) / h);
}

void JHueSelectorComp::paint(juce::Graphics &g)
{
    const int w = getWidth(), h = getHeight(), e = edge_;
    if (h <= 2 * e)
        return;
    auto clip = g.getClipBounds();
    // Only the rows within both the strip and the clip are drawn, one pixel high each, from the
    // bottom row upwards.
    for (int y = std::min(h - e, clip.getBottom()) - 1; y >= std::max(e, clip.getY()); y--) {
        g.setColour(juce::Colour(float(y - e) / float(h - 2 * e), 1.0f, 1.0f, 1.0f));
        g.fillRect(e, y, w - 2 * e, 1);
    }
}

void JHueSelectorComp::resized()
{
    // As in the field, a marker of height 2 * edge_ with its corner at the fraction has its centre
    // on the row that mouseDrag maps to the same hue.
    marker_.setBounds(0, juce::roundToInt(float(getHeight() - 2 * edge_) * h_), getWidth(), 2 * edge_);
}

void JHueSelectorComp::updateIfNeeded() { resized(); }

//==============================================================================
// Swatches.

SwatchComponent::SwatchComponent(JColourSelector &owner, int index) : owner_(owner), index_(index) {}

void SwatchComponent::mouseEnter(const juce::MouseEvent &)
{
    hover_ = true;
    repaint();
}

void SwatchComponent::mouseExit(const juce::MouseEvent &)
{
    hover_ = false;
    repaint();
}

void SwatchComponent::mouseDown(const juce::MouseEvent &)
{
    // In storing mode a click writes the picker's colour into this swatch and ends the mode, so
    // one press of the store button serves one swatch. Otherwise the swatch's colour becomes the
    // picker's.
    if (owner_.getStoringMode()) {
        owner_.turnOffStoringMode();
        owner_.setSwatchColour(index_, owner_.getCurrentColour());
        repaint();
    } else {
        owner_.setCurrentColour(owner_.getSwatchColour(index_));
    }
}

void SwatchComponent::paint(juce::Graphics &g)
{
    const juce::Colour c = owner_.getSwatchColour(index_);
    int inset = 0;
    // The frame shows which swatch a click would overwrite; the colour is drawn 2 pixels smaller
    // so as not to cover it.
    if (owner_.getStoringMode() && hover_) {
        g.setColour(juce::Colours::black);
        g.drawRect(getLocalBounds(), 1);
        inset = 2;
    }
    // The colour is laid over grey and white squares, so the pattern shows through in the measure
    // the colour is transparent; an opaque one covers it fully.
    g.fillCheckerBoard(getLocalBounds().reduced(inset).toFloat(), 6.0f, 6.0f,
                       juce::Colour(221, 221, 221).overlaidWith(c), juce::Colours::white.overlaidWith(c));
    if (hover_) {
        g.setColour(c.contrasting(1.0f));
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        // Swatches are numbered from 1 for the user, from 0 in the code.
        g.drawSingleLineText(juce::String(index_ + 1), 3, 9);
    }
}

//==============================================================================
// Buttons.

ColourTextButton::ColourTextButton(const juce::String &text, int id)
    : juce::TextButton(text), font_("Arial", 11.0f, juce::Font::bold), id_(id)
{
    setTooltip({});
}

void ColourTextButton::paintButton(juce::Graphics &g, bool over, bool down)
{
    auto &lf = getLookAndFeel();
    lf.drawButtonBackground(g, *this,
                            findColour(getToggleState() ? buttonOnColourId : buttonColourId), over, down);
    g.setFont(font_);
    g.setColour(findColour(getToggleState() ? textColourOnId : textColourOffId)
                    .withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText(getButtonText(), getLocalBounds().reduced(2, 0), juce::Justification::centred, 1);
}

//==============================================================================
// The picker.

JColourSelector::JColourSelector(int flags, int edgeGap, int gap)
    : flags_(flags), edgeGap_(edgeGap), displayMode_(defaultDisplayMode)
{
    // Hue, saturation and brightness are derived from the initial colour before the views that
    // refer to them are made.
    updateHSV();
    if (flags_ & showSliders) {
        const char *names[4] = {"red", "green", "blue", "alpha"};
        for (int i = 0; i < 4; i++) {
            sliders_[i] = std::make_unique<JColourComponentSlider>(*this, juce::translate(names[i]));
            sliders_[i]->addListener(this);
            addChildComponent(*sliders_[i]);
            // All four sliders are made even without the alpha channel, as update() and
            // sliderValueChanged() use the fourth too; it is merely hidden then.
            sliders_[i]->setVisible(i < 3 || (flags_ & showAlphaChannel));
        }
    }
    if (flags_ & showColourspace) {
        colourSpace_ = std::make_unique<JColourSpaceView>(*this, h_, s_, v_, gap);
        hueSelector_ = std::make_unique<JHueSelectorComp>(*this, h_, s_, v_, gap);
        addAndMakeVisible(*colourSpace_);
        addAndMakeVisible(*hueSelector_);
    }
    if (flags_ & showButtons) {
        const juce::String texts[6] = {"0-255", "0-1", "hex", localized("store"), localized("load"), localized("save")};
        for (int id = 1; id <= 6; id++) {
            auto &b = buttons_[size_t(id - 1)];
            b = std::make_unique<ColourTextButton>(texts[id - 1], id);
            // The three number formats and the store button keep a pressed state; load and save
            // are plain push buttons.
            b->setClickingTogglesState(id <= 4);
            b->addListener(this);
            addAndMakeVisible(*b);
        }
        // Set quietly, since displayMode_ already has this value and buttonClicked has nothing to
        // switch.
        if (displayMode_ >= 1 && displayMode_ <= 3)
            button(displayMode_)->setToggleState(true, juce::dontSendNotification);
    }
    update();
}

JColourSelector::~JColourSelector()
{
    // Listeners see the final colour.
    dispatchPendingMessages();
}

juce::Colour JColourSelector::getCurrentColour() const
{
    // Without the alpha channel the colour handed out is opaque.
    return (flags_ & showAlphaChannel) ? colour_ : colour_.withAlpha(1.0f);
}

void JColourSelector::setCurrentColour(juce::Colour colour)
{
    if (!(flags_ & showAlphaChannel))
        colour = colour.withAlpha(1.0f);
    // Setting the same colour again sends no notice, and it also leaves the hue as it is instead
    // of deriving it anew.
    if (colour.getARGB() == colour_.getARGB())
        return;
    colour_ = colour;
    // Must come before update(), which places the markers from these values. A grey has no hue of
    // its own, so getHSB gives 0 and the hue marker goes to the top.
    updateHSV();
    update();
}

void JColourSelector::updateHSV() { colour_.getHSB(h_, s_, v_); }

void JColourSelector::setHue(float h)
{
    h = clamp01(h);
    if (h == h_)
        return;
    // The hue is stored as given rather than read back from the new colour. With black the colour
    // stays black whatever the hue, yet the marker and the field still follow the mouse.
    h_ = h;
    colour_ = juce::Colour(h_, s_, v_, colour_.getFloatAlpha());
    update();
}

void JColourSelector::setSV(float s, float v)
{
    s = clamp01(s);
    v = clamp01(v);
    if (s == s_ && v == v_)
        return;
    // Both are kept apart from the colour for the same reason as in setHue: dragging down to black
    // or across to grey does not lose the hue.
    s_ = s;
    v_ = v;
    colour_ = juce::Colour(h_, s_, v_, colour_.getFloatAlpha());
    update();
}

void JColourSelector::update()
{
    if (sliders_[0]) {
        // Set quietly: the sliders' own notice would rebuild the colour from
        // a mix of new and old values.
        const juce::uint8 parts[4] = {colour_.getRed(), colour_.getGreen(), colour_.getBlue(), colour_.getAlpha()};
        for (int i = 0; i < 4; i++)
            sliders_[i]->setValue(double(parts[i]), juce::dontSendNotification);
    }
    if (colourSpace_) {
        colourSpace_->updateIfNeeded();
        hueSelector_->updateIfNeeded();
    }
    // Only the strip with the current colour is redrawn; its height is the one resized() worked
    // out last.
    if (flags_ & showColourAtTop)
        repaint(0, edgeGap_, getWidth(), topSpace_ - edgeGap_);
    // The message is delivered later from the message loop, and several changes before then are
    // merged into one. A listener therefore reads the current colour instead of counting notices.
    // Whoever needs the notice at once calls dispatchPendingMessages().
    sendChangeMessage();
}

void JColourSelector::setDisplayMode(int mode)
{
    displayMode_ = std::clamp(mode, 1, 3);
    // The choice is remembered for the whole program, so the next picker made starts in the same
    // mode.
    defaultDisplayMode = displayMode_;
    updateSlidersText();
}

void JColourSelector::updateSlidersText()
{
    for (int i = 0; i < 4; i++)
        if (sliders_[i] && (i < 3 || (flags_ & showAlphaChannel)))
            sliders_[i]->updateText();
}

void JColourSelector::turnOffStoringMode()
{
    // The button is released with a notice, which brings buttonClicked to clear storing_ and
    // repaint; clearing it here as well makes the result independent of that notice.
    if (ColourTextButton *b = buttons_[3].get())
        b->setToggleState(false, juce::sendNotification);
    storing_ = false;
    repaint();
}

void JColourSelector::loadFile()
{
    char name[KRO_FILENAME_MAX] = "";
    int16_t path = 0;
    t_fourcc type = 0;
    // A result other than 0 means no file was chosen, and the swatches stay as they are.
    if (open_dialog(name, &path, &type, &k_json, 1) != 0)
        return;
    swatches_read(name, path);
    // Whatever the read gave, the bank in memory is written at quit.
    swatches_markdirty();
    update();
    // The swatches fetch their colours from the bank as they paint, so a repaint is all they need
    // to show the loaded ones.
    repaint();
}

void JColourSelector::saveFile()
{
    char name[KRO_FILENAME_MAX] = "untitled.kroswatches";
    int16_t path = 0;
    t_fourcc type = k_json;
    if (saveasdialog_extended(name, &path, &type, &k_json, 1) == 0)
        swatches_write(name, path);
}

void JColourSelector::buttonClicked(juce::Button *b)
{
    auto *button = dynamic_cast<ColourTextButton *>(b);
    if (!button)
        return;
    const int id = button->getId();
    if (id >= 1 && id <= 3) {
        // A click has already flipped the button. If it is now off, it was the active format: it
        // is switched on again, as one format must stay chosen.
        if (!button->getToggleState()) {
            button->setToggleState(true, juce::dontSendNotification);
            return;
        }
        // The others are released quietly, otherwise each would come back here and switch itself
        // on again. Clicking "hex" while "0-1" is lit releases buttons 1 and 2 and sets mode 3.
        for (int other = 1; other <= 3; other++)
            if (other != id)
                this->button(other)->setToggleState(false, juce::dontSendNotification);
        setDisplayMode(id);
    } else if (id == storeButton) {
        storing_ = button->getToggleState();
        if (!storing_)
            repaint();
    } else if (id == loadButton) {
        loadFile();
    } else if (id == saveButton) {
        saveFile();
    }
}

void JColourSelector::sliderValueChanged(juce::Slider *)
{
    if (!sliders_[0])
        return;
    // The value is limited before it is narrowed to a byte, so it cannot wrap round.
    auto part = [this](int i) { return juce::uint8(juce::jlimit(0, 255, juce::roundToInt(sliders_[i]->getValue()))); };
    setCurrentColour(juce::Colour(part(0), part(1), part(2), part(3)));
}

void JColourSelector::resized()
{
    const int W = getWidth(), H = getHeight(), e = edgeGap_;
    const int n = getNumSwatches();
    // Rows of eight swatches, 22 pixels each, with the count rounded up: 9 swatches need (9 + 7) /
    // 8 = 2 rows.
    const int swatchSpace = n >= 1 ? 22 * ((n + 7) / 8) + 2 * e : 0;
    const int k = (flags_ & showAlphaChannel) ? 4 : 3;
    // Heights of the parts below the field are fixed first and the field takes what is left. With
    // all parts shown, an edge of 4, a size of 300 x 420 and 16 swatches: sliders 92, buttons 24,
    // swatches 52 and top strip 38, which leaves 420 - 38 - 92 - 52 - 24 - 4 = 210 for the field.
    const int sliderSpace = (flags_ & showSliders) ? std::min(22 * k + e, proportionOfHeight(0.3f)) : 0;
    const int buttonSpace = (flags_ & showButtons) ? e + 20 : 0;
    topSpace_ = (flags_ & showColourAtTop) ? std::min(2 * e + 30, proportionOfHeight(0.2f)) : e;
    int y = topSpace_;
    if (colourSpace_) {
        const int hueWidth = std::min(50, proportionOfWidth(0.15f));
        colourSpace_->setBounds(e, topSpace_, W - hueWidth - e - 4,
                                H - topSpace_ - sliderSpace - swatchSpace - buttonSpace - e);
        const int right = colourSpace_->getRight();
        // The strip starts 4 pixels after the field and ends e before the right edge: at 300 wide
        // with an edge of 4, the field ends at 251 and the strip covers 255 to 296.
        hueSelector_->setBounds(right + 4, topSpace_, W - e - right - 4, colourSpace_->getHeight());
        y = H - sliderSpace - swatchSpace - buttonSpace - e;
    }
    if (sliders_[0]) {
        // The sliders share their space evenly, 92 / 4 = 23 per row in the example above, with 2
        // pixels of it left as a gap.
        const int h = std::max(4, sliderSpace / k);
        for (int i = 0; i < k; i++) {
            sliders_[i]->setBounds(proportionOfWidth(0.2f), y, proportionOfWidth(0.72f), h - 2);
            y += h;
        }
    }
    if (buttons_[0]) {
        const int by = y + e;
        button(1)->setBounds(2 * e, by, 47, 20);
        button(2)->setBounds(2 * e + 50, by, 37, 20);
        button(3)->setBounds(2 * e + 90, by, 37, 20);
        button(4)->setBounds(W - 2 * e - 150, by, 47, 20);
        button(5)->setBounds(W - 2 * e - 100, by, 47, 20);
        button(6)->setBounds(W - 2 * e - 50, by, 47, 20);
        y += e + buttonSpace;
    }
    if (n >= 1) {
        // The components are made again only when the count changes; an ordinary resize just moves
        // them. Each keeps its index for good, so a new count needs a new set.
        if (int(swatchComponents_.size()) != n) {
            swatchComponents_.clear();
            for (int i = 0; i < n; i++) {
                swatchComponents_.push_back(std::make_unique<SwatchComponent>(*this, i));
                addAndMakeVisible(*swatchComponents_.back());
            }
        }
        const int w = (W - 16) / 8;
        int x = 8;
        y += e;
        for (int i = 0; i < n; i++) {
            swatchComponents_[size_t(i)]->setBounds(x + 2, y + 2, w - 4, 18);
            if ((i + 1) % 8 == 0) {
                x = 8;
                y += 22;
            } else {
                x += w;
            }
        }
    }
}

void JColourSelector::paint(juce::Graphics &g)
{
    const int e = edgeGap_;
    g.fillAll(juce::Colour::greyLevel(0.9f));
    if (flags_ & showColourAtTop)
        g.fillCheckerBoard(juce::Rectangle<int>(2 * e, 2 * e, getWidth() - 4 * e, topSpace_ - 4 * e).toFloat(), 10.0f,
                           10.0f, juce::Colour(221, 221, 221).overlaidWith(colour_),
                           juce::Colours::white.overlaidWith(colour_));
    if (sliders_[0]) {
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font("Arial", 11.0f, juce::Font::plain));
        for (int i = 3; i >= 0; i--) {
            JColourComponentSlider &s = *sliders_[i];
            // The labels are drawn by the picker, to the left of each slider; a hidden alpha
            // slider gets none.
            if (s.isVisible())
                g.drawText(s.getName() + ":", 0, s.getY(), s.getX() - 8, s.getHeight(),
                           juce::Justification::centredRight, true);
        }
    }
    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);
}

void JColourSelector::mouseDown(const juce::MouseEvent &)
{
    // A drag that starts on the picker's own background moves the whole window. Each step is
    // worked out from this starting place, so rounding does not add up.
    dragStartX_ = getX();
    dragStartY_ = getY();
}

void JColourSelector::mouseDrag(const juce::MouseEvent &e)
{
    setTopLeftPosition(dragStartX_ + e.getDistanceFromDragStartX(), dragStartY_ + e.getDistanceFromDragStartY());
}

bool JColourSelector::keyPressed(const juce::KeyPress &key)
{
    if (key != juce::KeyPress::returnKey)
        return false;
    // Return closes the picker with the colour as it stands; other keys are passed on.
    inputAttemptWhenModal();
    return true;
}

void JColourSelector::focusLost(FocusChangeType)
{
    // Focus on a child, such as a slider's text field, counts as still here, so typing a number
    // does not close the picker.
    if (isCurrentlyModal() && !hasKeyboardFocus(true))
        closeModal();
}

void JColourSelector::inputAttemptWhenModal() { closeModal(); }

void JColourSelector::closeModal()
{
    // Ended later, from the message loop: a click outside that ended the
    // modal state at once would still be delivered to what it hit.
    if (closing_)
        return;
    closing_ = true;
    // The picker may be gone before the message arrives, in which case the pointer reads null and
    // nothing is done. closing_ keeps a second request from queueing another message and is
    // cleared there so that the picker can be shown again.
    juce::Component::SafePointer<JColourSelector> self(this);
    juce::MessageManager::callAsync([self] {
        if (self) {
            self->closing_ = false;
            if (self->isCurrentlyModal())
                self->exitModalState(0);
        }
    });
}

int JColourSelector::showAt(juce::Component *c)
{
    if (c) {
        const juce::Rectangle<int> screen = c->getScreenBounds();
        // A very large area stands in when no display is found at that point, so the position is
        // then practically unbounded.
        juce::Rectangle<int> area(0, 0, 1 << 16, 1 << 16);
        if (const auto *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(screen.getTopLeft()))
            area = d->userArea;
        t_rect r = {0, 0, double(getWidth()), double(getHeight())};
        const t_rect near = {double(screen.getX()), double(screen.getY()), double(screen.getWidth()),
                             double(screen.getHeight())};
        const t_rect within = {double(area.getX()), double(area.getY()), double(area.getWidth()),
                               double(area.getHeight())};
        jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(&r, &near, &within);
        setTopLeftPosition(int(r.x), int(r.y));
    }
    // Tested before the modal loop: without a display no user could end it and the call would not
    // return.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return 0;  // nowhere to show it
    addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    setVisible(true);
    grabKeyboardFocus();
    // Blocks until closeModal's message ends the modal state, while change notices go on reaching
    // the listeners. The window must be on the desktop and visible first, as only then can it take
    // the keyboard focus. The result is 0 in every case, so the colour is to be read from the
    // picker.
    runModalLoop();
    removeFromDesktop();
    return 0;
}

//==============================================================================

ColourSelectorWithSwatches::ColourSelectorWithSwatches(int flags, int edgeGap, int gap)
    : JColourSelector(flags, edgeGap, gap)
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setBroughtToFrontOnMouseClick(true);
    setMouseClickGrabsKeyboardFocus(true);
    setName("Colour");
    // Set in this constructor because it leads to resized(), which asks getNumSwatches(); while
    // the base class is being built, the version of this class cannot be reached yet.
    setSize(300, 420);
}

int ColourSelectorWithSwatches::getNumSwatches() const
{
    // The bank is loaded on first need. resized() asks for the count before it makes any swatch,
    // so the colours are there when the first one paints.
    swatches_loadonce();
    return SWATCHES_COUNT;
}

juce::Colour ColourSelectorWithSwatches::getSwatchColour(int index) const
{
    return juce_color_from_jrgba(swatches_get(index));
}

void ColourSelectorWithSwatches::setSwatchColour(int index, const juce::Colour &c) const
{
    // Bytes become fractions from 0 to 1, so 51 is stored as 0.2 and 255 as 1.
    swatches_set(index, {c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0, c.getAlpha() / 255.0});
}

//==============================================================================

PatcherColourPopup::PatcherColourPopup(PatcherComponent *canvas, kro_int argc, t_atom *argv)
{
    ColourSelectorWithSwatches picker(31, 4, 7);
    t_object *first = argc > 0 && argv && atom_gettype(argv) == A_OBJ ? static_cast<t_object *>(atom_getobj(argv))
                                                                      : nullptr;
    t_jrgba c;
    // The first object gives the starting colour; without a canvas, an object or a readable
    // "color" nothing is shown.
    if (!canvas || !first || object_attr_getcolor(first, gensym("color"), &c) != 0)
        return;
    objects_ = reinterpret_cast<t_object *>(atomarray_new(argc, argv));
    controller_ = canvas->getPatcherController();
    picker.setCurrentColour(juce_color_from_jrgba(c));
    picker.dispatchPendingMessages();  // the colour shown at first is no change
    picker.addChangeListener(this);
    juce::Component *target = nullptr;
    if (object_classname(first) == gensym("jpatchline"))
        target = canvas->PatchlineComponentFromPatchline(first);
    else
        target = canvas->boxComponentFromBox(first);
    // Returns only after the picker has closed; changeListenerCallback runs in the meantime. A
    // null target leaves the picker's position as it is.
    picker.showAt(target);
    // The last change may still be waiting. It is delivered while the listener is attached and
    // before the transaction ends, otherwise it would be lost or fall outside it.
    picker.dispatchPendingMessages();
    picker.removeChangeListener(this);
    // firstChange_ is false only if a change opened the transaction, so closing the picker without
    // choosing anything leaves none behind.
    if (!firstChange_ && controller_)
        jpatchercontroller_endtransaction(reinterpret_cast<t_jpatchercontroller *>(controller_));
}

PatcherColourPopup::~PatcherColourPopup()
{
    if (objects_)
        object_free(objects_);
}

void PatcherColourPopup::changeListenerCallback(juce::ChangeBroadcaster *source)
{
    auto *picker = dynamic_cast<JColourSelector *>(source);
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!picker || !objects_ || !controller_ ||
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(objects_), &ac, &av) != 0)
        return;
    auto *controller = reinterpret_cast<t_jpatchercontroller *>(controller_);
    // The transaction is opened by the first change and stays open over all later ones until the
    // constructor ends it, so a long drag counts as one edit.
    if (firstChange_) {
        firstChange_ = false;
        jpatchercontroller_begintransaction_localized(controller, gensym("colorchange"));
    }
    const juce::Colour colour = picker->getCurrentColour();
    t_atom values[4];
    atom_setfloat(values, colour.getRed() / 255.0);
    atom_setfloat(values + 1, colour.getGreen() / 255.0);
    atom_setfloat(values + 2, colour.getBlue() / 255.0);
    atom_setfloat(values + 3, colour.getAlpha() / 255.0);
    // Every object handed to the popup gets the colour, not just the one whose colour the picker
    // started from.
    for (kro_int i = 0; i < ac; i++)
        jpatchercontroller_setattr(controller, 1, av + i, gensym("color"), 4, values);
}
