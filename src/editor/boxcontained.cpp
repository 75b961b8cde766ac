// boxcontained.cpp - the contained component of a box view: the toolkit
// control an object shows over its box (a table, a web page, an embedded
// patcher). Main thread only.
#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"

void BoxComponent::setContainedComponent(juce::Component *component)
{
    if (component == containedComponent) {
        layoutContainedComponent();
        return;
    }
    delete containedComponent;
    containedComponent = component;
    if (!component)
        return;
    component->getInterceptsMouseClicks(containedClicks, containedChildClicks);
    addAndMakeVisible(component);
    updateContainedClicks(canvas->getLocked());
    layoutContainedComponent();
}

// Over the box: the view's bounds less the margin on each side.
void BoxComponent::layoutContainedComponent()
{
    if (!containedComponent)
        return;
    const int a = static_cast<int>(canvas->getZoomFactor() * margin);
    containedComponent->setBounds(a, a, juce::jmax(0, getWidth() - 2 * a), juce::jmax(0, getHeight() - 2 * a));
}

// Locked: its own click settings; unlocked: no clicks (the canvas edits).
void BoxComponent::updateContainedClicks(bool locked)
{
    if (!containedComponent)
        return;
    if (locked)
        containedComponent->setInterceptsMouseClicks(containedClicks, containedChildClicks);
    else
        containedComponent->setInterceptsMouseClicks(false, false);
}
