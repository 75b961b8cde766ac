// fontpanelwindow.cpp - the "Fonts" window (reference/fontpanelwindow.h) and
// the font panel's platform bodies that drive it.
//
// Invariant: at most one window, made on first show and gone with the
// toolkit. Without a display nothing is shown. Main thread only.
#include "reference/fontpanelwindow.h"

#include <cmath>

#include "kro/attrargs.h"
#include "kro/jgraphics.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/display.h"
#include "kernel/symname.h"
#include "reference/fontpanel_internal.h"

namespace {

// Carries font choices both ways between the "Fonts" window and the program. A change in a box
// runs through comboBoxChanged to a choose method, which sets an attribute of the "kro" object
// only when the value is usable and differs from the current one. In the other direction, an
// update reads the targets' font and fills the boxes without notification, so showing a font never
// sets it again. The platform bodies at the end reach the single window, and only a request to
// show it can create it.
t_object *window_kro() { return sym("kro")->s_thing; }

const char *const k_faces[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
const int k_sizes[] = {8, 9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 72};

class FontPanelWindow : public juce::DocumentWindow, public juce::DeletedAtShutdown {
public:
    FontPanelWindow() : juce::DocumentWindow("Fonts", juce::Colours::lightgrey, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        // Passing true sizes the window to its content, which has set its own size by then; the
        // centring below relies on that width and height.
        setContentOwned(new FontPanelContent, true);
        setAlwaysOnTop(true);
        setResizable(false, false);
        centreWithSize(getWidth(), getHeight());
    }
    // Clears the singleton pointer, so getInstanceWithoutCreating gives null after the toolkit has
    // deleted the window at shutdown.
    ~FontPanelWindow() override { clearSingletonInstance(); }
    // Closing only hides: the same window, with its boxes, comes back on the next show.
    void closeButtonPressed() override { setVisible(false); }
    FontPanelContent *content() const { return dynamic_cast<FontPanelContent *>(getContentComponent()); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(FontPanelWindow)
};

JUCE_IMPLEMENT_SINGLETON(FontPanelWindow)

}  // namespace

//==============================================================================

FontPanelContent::FontPanelContent()
{
    kro_int count = 0;
    t_symbol **names = nullptr;
    if (jfont_getfontlist(&count, &names) == 0 && names) {
        // Item ids start at 1 because a combo box keeps 0 for "nothing selected".
        for (kro_int i = 0; i < count; i++)
            family.addItem(juce::String::fromUTF8(names[i]->s_name), int(i + 1));
        // Only the array is released here; the names in it are symbols.
        sysmem_freeptr(names);
    }
    family.setEditableText(true);
    // A face's id is its value plus one: 0 (Regular) has id 1, 3 (Bold Italic) has id 4.
    // comboBoxChanged and showTargets convert with the same offset.
    for (int i = 0; i < 4; i++)
        face.addItem(k_faces[i], i + 1);
    int id = 1;
    for (int s : k_sizes)
        size.addItem(juce::String(s), id++);
    size.setEditableText(true);
    for (juce::ComboBox *b : {&family, &face, &size}) {
        b->addListener(this);
        addAndMakeVisible(b);
    }
    // Comes last because it triggers resized, which places the boxes. The width is the last box's
    // right edge plus the margin: 300 + 52 + 8 = 360.
    setSize(360, 40);
}

FontPanelContent::~FontPanelContent()
{
    for (juce::ComboBox *b : {&family, &face, &size})
        b->removeListener(this);
}

void FontPanelContent::resized()
{
    family.setBounds(8, 8, 180, 24);
    face.setBounds(196, 8, 96, 24);
    size.setBounds(300, 8, 52, 24);
}

bool FontPanelContent::keyPressed(const juce::KeyPress &key)
{
    if (key == juce::KeyPress::returnKey) {
        // Return moves on instead of closing anything.
        if (auto *focused = juce::Component::getCurrentlyFocusedComponent())
            if (auto traverser = focused->createFocusTraverser())
                if (auto *next = traverser->getNextComponent(focused))
                    next->grabKeyboardFocus();
        return true;
    }
    // Ctrl keys the fields leave are the active window's menu shortcuts.
    return fontpanel_forwardkey(key);
}

void FontPanelContent::comboBoxChanged(juce::ComboBox *box)
{
    // Family and size go by text, so typed entries count as well as picked ones; face goes by id,
    // and id 0, no selection, sets nothing.
    if (box == &family)
        chooseFamily(family.getText());
    else if (box == &face && face.getSelectedId() > 0)
        chooseFace(face.getSelectedId() - 1);
    else if (box == &size)
        chooseSize(size.getText());
}

void FontPanelContent::chooseFamily(const juce::String &text)
{
    t_object *k = window_kro();
    const juce::String name = text.trim();
    // An empty field, as showTargets leaves it when the targets' names differ, must not become a
    // font name.
    if (!k || name.isEmpty())
        return;
    t_symbol *s = sym(name.toRawUTF8());
    if (s != object_attr_getsym(k, sym("fontpanelfontname")))
        object_attr_setsym(k, sym("fontpanelfontname"), s);
}

void FontPanelContent::chooseFace(int value)
{
    t_object *k = window_kro();
    if (k && value >= 0 && value <= 3 && value != object_attr_getchar(k, sym("fontpanelfontface")))
        object_attr_setchar(k, sym("fontpanelfontface"), value);
}

void FontPanelContent::chooseSize(const juce::String &text)
{
    t_object *k = window_kro();
    // Text that does not start with a number reads as 0 and is dropped by the test for a positive
    // size.
    const double value = text.trim().getDoubleValue();
    // Sizes within 0.05 of the current one are the same size.
    if (k && value > 0 && std::fabs(value - object_attr_getfloat(k, sym("fontpanelfontsize"))) > 0.05)
        object_attr_setfloat(k, sym("fontpanelfontsize"), value);
}

void FontPanelContent::showTargets(t_fontpanel *x)
{
    t_symbol *name = nullptr;
    kro_int f = 0, differ = 0;
    double s = 0;
    // Without targets the boxes keep what they showed last.
    if (fontpanel_gettargetfontinfo(x, &name, &f, &s, nullptr, &differ) != 0 || !name)
        return;
    // Each bit blanks one box: a differ of 5 (1 + 4) empties family and size but still shows the
    // common face.
    if (differ & 1)
        family.setText({}, juce::dontSendNotification);
    else
        family.setText(juce::String::fromUTF8(name->s_name), juce::dontSendNotification);
    if (differ & 4)
        size.setText({}, juce::dontSendNotification);
    else
        size.setText(fontpanel_sizetext(s), juce::dontSendNotification);
    if (differ & 2)
        face.setSelectedId(0, juce::dontSendNotification);
    else
        face.setSelectedId(int(f) + 1, juce::dontSendNotification);
}

//==============================================================================
// The platform bodies.

void fontpanelwindow_makevisible(t_fontpanel *, kro_int show)
{
    if (!display_available())
        return;
    // Hiding must not create a window just to hide it. A new one starts invisible, so it passes
    // the next test and gets shown.
    FontPanelWindow *w = show ? FontPanelWindow::getInstance() : FontPanelWindow::getInstanceWithoutCreating();
    if (!w || w->isVisible() == (show != 0))
        return;
    if (show) {
        w->addToDesktop();
        w->setVisible(true);
    } else {
        w->setVisible(false);
    }
}

void fontpanelwindow_update(t_fontpanel *x)
{
    FontPanelWindow *w = FontPanelWindow::getInstanceWithoutCreating();
    // A hidden window is not refreshed, so its boxes can be out of date until an update arrives
    // while it is visible.
    if (w && w->isVisible())
        if (FontPanelContent *c = w->content())
            c->showTargets(x);
}

kro_int fontpanelwindow_isvisible(void)
{
    FontPanelWindow *w = FontPanelWindow::getInstanceWithoutCreating();
    return w && w->isVisible() ? 1 : 0;
}
