// kroapplication.h - the program's toolkit application object.
//
// KroApplication runs the kernel's start-up, makes the "kroapplication"
// object and its event timer, and opens the documents named on the command
// line; its bodies live with the program's entry point (main.cpp). The look
// and feels in use are the shell's (KroLookAndFeel::programLook and
// defaultLook, shell/lookandfeel.h). Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

class KroApplication : public juce::JUCEApplication {
public:
    KroApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String &commandLine) override;
    void anotherInstanceStarted(const juce::String &commandLine) override;
    void systemRequestedQuit() override;
    void shutdown() override;

private:
    // Ends a run without windows after the grace period, counted so that a
    // busy machine gets longer: quits when no window is on the desktop, once
    // no work waits. Owned here (not a fire-and-forget timer), so a run that
    // quits sooner leaves nothing behind.
    struct HeadlessQuit : juce::Timer {
        void start();
        void timerCallback() override;
        double last = 0;     // the last step's ms on the toolkit's counter
        double counted = 0;  // ms of the grace counted so far
    };

    static void requestQuit();
    // Opens the documents the arguments name (UTF-8, or the bytes given on
    // Linux); failed is set when a name was refused.
    static void processCommandLine(const std::vector<std::string> &args, bool &failed);
    static std::string documentName(const std::string &arg);

    HeadlessQuit headlessQuit;
    // Set by initialise: a second start on Windows hands its command line on
    // and shuts down without having started anything.
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KroApplication)
};
