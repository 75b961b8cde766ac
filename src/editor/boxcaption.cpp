// boxcaption.cpp - the caption of box views: one dark bubble for the whole
// program (the toolbar's caption component), shown below a rectangle of the
// box that asked for it and kept while the same text is asked for the same
// rectangle. It goes with "hidecaption" or when the box view that showed it
// goes. Main thread only.
#include <memory>

#include "editor/boxcomponent.h"
#include "editor/patchertoolbarcomponent.h"

namespace {

std::unique_ptr<ToolbarCaptionComponent> s_caption;  // the caption shown, or null
const BoxComponent *s_captionOwner = nullptr;        // the box view that showed it; not owned

}  // namespace

void BoxComponent::showCaption(const char *text, int x, int y, int w, int h)
{
    const juce::String caption = juce::String::fromUTF8(text ? text : "");
    const juce::Point<int> origin = localPointToGlobal(juce::Point<int>());
    const juce::Rectangle<int> asked{origin.x + x, origin.y + y, w, h};
    if (s_caption && s_caption->getShowBelowLocation() == asked && s_caption->getText() == caption) {
        s_captionOwner = this;
        return;
    }
    s_caption.reset();
    s_caption = std::make_unique<ToolbarCaptionComponent>(caption, true);
    s_captionOwner = this;
    s_caption->showBelowGlobalRect(asked.getX(), asked.getY(), w ? w : getWidth(), h ? h : getHeight());
}

void BoxComponent::hideCaption()
{
    s_caption.reset();
    s_captionOwner = nullptr;
}

void BoxComponent::dropCaptionOf(const BoxComponent *view)
{
    if (s_caption && s_captionOwner == view) {
        s_caption.reset();
        s_captionOwner = nullptr;
    }
}

ToolbarCaptionComponent *BoxComponent::getCaption() { return s_caption.get(); }
