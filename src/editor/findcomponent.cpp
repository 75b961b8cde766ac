// findcomponent.cpp - the find bar's strip (see findcomponent.h).
#include "editor/findcomponent.h"

FindComponent::FindComponent(bool canClose) : closeable(canClose)
{
    setWantsKeyboardFocus(true);
}

FindComponent::~FindComponent() = default;

void FindComponent::activateFind(bool show)
{
    setVisible(show);
    if (show && isShowing())
        grabKeyboardFocus();
}

void FindComponent::paint(juce::Graphics &g)
{
    g.fillAll(juce::Colour(232, 232, 232));
    g.setColour(juce::Colours::darkgrey);
    g.drawHorizontalLine(getHeight() - 1, 0.0f, float(getWidth()));
}
