// searchentryview.cpp - the field of a "searchentry" box in a patcher view
// (see searchentryview.h). The field fills the box's own component and
// follows its size; the box's component owns it.
#include "reference/searchentryview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/atom.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"

namespace {

// The box's font ("fontname", "fontsize"), plain.
juce::Font box_font(t_object *box)
{
    t_symbol *name = jbox_get_fontname(box);
    return juce::Font(juce::String::fromUTF8(name && *name->s_name ? name->s_name : "Arial"),
                      float(jbox_get_fontsize(box) * jgraphics_getfontscale()), juce::Font::plain);
}

class SearchField : public juce::TextEditor, private juce::ComponentListener, private juce::FocusChangeListener {
public:
    SearchField(t_object *b, juce::Component &host, t_symbol *prompt) : box(b), parent(host)
    {
        setMultiLine(false);
        setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
        setColour(juce::TextEditor::textColourId, juce::Colours::black);
        setColour(juce::TextEditor::outlineColourId, juce::Colours::lightgrey);
        setColour(juce::CaretComponent::caretColourId, juce::Colours::black);
        setReturnKeyStartsNewLine(false);
        setFont(box_font(box));
        if (prompt)
            setTextToShowWhenEmpty(juce::String::fromUTF8(prompt->s_name), juce::Colours::grey);
        onReturnKey = [this] { enter(); };
        parent.addChildComponent(this);
        parent.addComponentListener(this);
        setBounds(parent.getLocalBounds());
        setVisible(true);
    }
    ~SearchField() override
    {
        stopWaitingForFocus();
        parent.removeComponentListener(this);
    }

    // Takes the keyboard focus now when the window has it, else as soon as
    // the window gets it (the window manager activates a new window later,
    // and the window then gives its focus to its canvas).
    void takeFocusOnOpen()
    {
        if (!waitingForFocus) {
            waitingForFocus = true;
            juce::Desktop::getInstance().addFocusChangeListener(this);
        }
        if (auto *peer = isShowing() ? getPeer() : nullptr; peer && peer->isFocused())
            grabKeyboardFocus();
        if (hasKeyboardFocus(false))
            stopWaitingForFocus();
    }

private:
    void stopWaitingForFocus()
    {
        if (waitingForFocus)
            juce::Desktop::getInstance().removeFocusChangeListener(this);
        waitingForFocus = false;
    }
    // The first focus this window takes goes to the field.
    void globalFocusChanged(juce::Component *focused) override
    {
        if (focused == this) {
            stopWaitingForFocus();
        } else if (focused && focused->getTopLevelComponent() == getTopLevelComponent() && isShowing()) {
            stopWaitingForFocus();
            grabKeyboardFocus();
        }
    }

    void enter()
    {
        t_atom a;
        atom_setsym(&a, gensym(getText().toRawUTF8()));
        object_method_typed(box, gensym("entertext"), 1, &a, nullptr);
    }
    void componentMovedOrResized(juce::Component &, bool, bool wasResized) override
    {
        if (wasResized)
            setBounds(parent.getLocalBounds());
    }

    t_object *box;             // the "searchentry" box; outlives the field
    juce::Component &parent;   // the box's component in the view; owns the field
    bool waitingForFocus = false;
};

}  // namespace

void searchentry_makefield(t_object *box, t_object *view, t_symbol *prompt)
{
    void *boxview = nullptr;
    if (box && view)
        object_method(view, gensym("boxcomponent"), box, &boxview);
    if (boxview)
        new SearchField(box, *static_cast<juce::Component *>(boxview), prompt);  // owned by its parent
}

void searchentry_focusfield(t_object *box, t_object *view)
{
    void *boxview = nullptr;
    if (box && view)
        object_method(view, gensym("boxcomponent"), box, &boxview);
    if (!boxview)
        return;
    for (juce::Component *child : static_cast<juce::Component *>(boxview)->getChildren())
        if (auto *field = dynamic_cast<SearchField *>(child))
            field->takeFocusOnOpen();
}
