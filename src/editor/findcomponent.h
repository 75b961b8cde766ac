// findcomponent.h - the find bar of a patcher window: a strip the frame shows
// above the canvas. It holds no controls yet: showing and hiding it, the
// select-all flag and the object that receives its requests are kept, and
// nothing is searched. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/object.h"

class FindComponent : public juce::Component {
public:
    // closeable: the bar offers to be closed (it always may be here).
    explicit FindComponent(bool closeable);
    ~FindComponent() override;

    void setSelectAllVisible(bool visible) { selectAllVisible = visible; }
    bool getSelectAllVisible() const { return selectAllVisible; }
    // Shows (taking the keyboard focus) or hides the bar.
    void activateFind(bool show);
    void setFindMaster(t_object *master) { findMaster = master; }
    t_object *getFindMaster() const { return findMaster; }

    void paint(juce::Graphics &g) override;

private:
    bool closeable;                // the bar may be closed
    bool selectAllVisible = false; // the select-all button would show
    t_object *findMaster = nullptr; // receives the bar's requests; not owned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FindComponent)
};
