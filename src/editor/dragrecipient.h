// dragrecipient.h - a component that takes drags made inside the program:
// it finds the drag object named by the toolkit's description, asks its
// receiver (a box, or the patcher) whether it accepts it, shows in the clue
// window what a drop would do, and hands the drop to the receiver.
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/kro_types.h"

class DragRecipient : public juce::DragAndDropTarget {
public:
    ~DragRecipient() override = default;

    // The steps, with the description text and the point in the recipient
    // component's pixels.
    bool isInterestedInDragSource(const juce::String &description);
    void itemDragEnter(const juce::String &description, juce::Component *source, int x, int y);
    void itemDragMove(const juce::String &description, juce::Component *source, int x, int y);
    void itemDragExit(const juce::String &description, juce::Component *source);
    void itemDropped(const juce::String &description, juce::Component *source, int x, int y);

    // The object asked ("acceptsdrag" ...), and the object passed with it.
    virtual t_object *getDragReceiver() { return nullptr; }
    virtual t_object *getDragReference() { return nullptr; }
    void setRecipientComponent(juce::Component *c) { recipient = c; }

    // The toolkit's side.
    bool isInterestedInDragSource(const SourceDetails &d) override;
    void itemDragEnter(const SourceDetails &d) override;
    void itemDragMove(const SourceDetails &d) override;
    void itemDragExit(const SourceDetails &d) override;
    void itemDropped(const SourceDetails &d) override;

protected:
    // The drop point handed to the receiver for a point of the recipient component.
    virtual juce::Point<int> receiverPoint(int x, int y) { return {x, y}; }

private:
    t_object *findDrag(const juce::String &description);

    t_object *receiver = nullptr;            // cached at the first use
    juce::Component *recipient = nullptr;    // converts the drop point to the screen
};
