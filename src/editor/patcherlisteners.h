// patcherlisteners.h - two of the canvas's built-in gesture listeners:
// assistance (a bubble naming what the inlet or outlet under the mouse
// expects, or the clue window when the "assistance" preference is off) and
// the signal probe (a bubble with the live value of the signal cord under
// the mouse, while probing is on). Each deletes itself when told that its
// canvas goes. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/patchercomponentlistener.h"
#include "kro/atom.h"

class MyBubbleMessageComponent;
class PatcherComponent;
class PatchlineComponent;
class SignalBubbleMessageComponent;

//==============================================================================
// The assistance of one inlet or outlet: an invisible, click-through child
// of the canvas that owns the bubble while it shows.
class AssistanceComponent : public juce::Component {
public:
    explicit AssistanceComponent(PatcherComponent *canvas);
    // The bubble fades out; with "assistance" 0 the clue window is cleared.
    ~AssistanceComponent() override;

    // Shows the bubble for the inlet or outlet under the mouse, if any.
    void show();
    MyBubbleMessageComponent *getBubble() const { return bubble; }

private:
    PatcherComponent *canvas;                     // not owned
    MyBubbleMessageComponent *bubble = nullptr;   // deletes itself after deleteMe
    int fadeInTime = 200, fadeOutTime = 250;      // ms
};

class AssistancePatcherComponentListener : public PatcherComponentListener {
public:
    AssistancePatcherComponentListener() = default;
    ~AssistancePatcherComponentListener() override;

    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void mouseEnterOutletArea(PatcherComponent *c) override { makeAssistanceComponent(c); }
    void mouseExitOutletArea(PatcherComponent *) override { freeAssistance(); }
    void mouseEnterInletArea(PatcherComponent *c) override { makeAssistanceComponent(c); }
    void mouseExitInletArea(PatcherComponent *) override { freeAssistance(); }
    void mouseConnectBegin(PatcherComponent *) override { freeAssistance(); }
    void mouseConnectEnd(PatcherComponent *) override { freeAssistance(); }

    AssistanceComponent *getAssistance() const { return assistance; }

private:
    void makeAssistanceComponent(PatcherComponent *c);
    void freeAssistance();

    AssistanceComponent *assistance = nullptr;  // owned; null when none
};

//==============================================================================
class SignalProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    explicit SignalProbePatcherComponentListener(PatcherComponent *canvas);
    ~SignalProbePatcherComponentListener() override;

    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void mouseEnterLine(PatcherComponent *c) override;
    void mouseExitLine(PatcherComponent *c) override;
    void freeingLine(PatcherComponent *c, PatchlineComponent *view) override;
    void timerCallback() override;

    SignalBubbleMessageComponent *getBubble() const { return bubble; }
    PatchlineComponent *getProbedCord() const { return probedCord; }
    bool getProbeStarted() const { return probeStarted; }
    // The probe's text for up to 16 atoms (at most 64 characters) and the
    // meter value they carry (the second atom when it is a float, else 0).
    static juce::String probeText(int ac, const t_atom *av, double *meter);

private:
    // Asks the probed cord for its value; false when it gives none.
    bool getProbeValue(juce::String &text, double &meter);

    SignalBubbleMessageComponent *bubble = nullptr;  // deletes itself after deleteMe
    PatchlineComponent *probedCord = nullptr;        // not owned; null when none
    bool probeStarted = false;                       // "startprobe" answered 0
};
