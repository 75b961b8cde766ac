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

    // What the master reads and writes: the text searched for (UTF-8), the
    // option flags, the two result labels and the buttons' enablement.
    void setFindText(const juce::String &t) { findText = t; }
    const juce::String &getFindText() const { return findText; }
    void setFindFlags(kro_int f) { findFlags = f; }
    kro_int getFindFlags() const { return findFlags; }
    void setResult1Text(const juce::String &t) { result1 = t; }
    void setResult2Text(const juce::String &t) { result2 = t; }
    const juce::String &getResult1Text() const { return result1; }
    const juce::String &getResult2Text() const { return result2; }
    void setEnablement(bool on) { enabled = on; }
    bool getEnablement() const { return enabled; }

    void paint(juce::Graphics &g) override;

private:
    juce::String findText, result1, result2;  // the text and the labels
    kro_int findFlags = 0;                     // option flags, passed through
    bool enabled = false;                      // the buttons are enabled
    bool closeable;                // the bar may be closed
    bool selectAllVisible = false; // the select-all button would show
    t_object *findMaster = nullptr; // receives the bar's requests; not owned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FindComponent)
};
