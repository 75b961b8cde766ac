// main.cpp - the program's entry point and its toolkit application object.
//
// KroApplication runs the kernel's start-up when the toolkit initialises it
// and the kernel's shutdown when the toolkit shuts it down. Everything here
// runs on the main thread, which is the toolkit's message thread.
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup.h"
#include "kernel/kroglobals.h"

namespace {

// The switch that mirrors every console line to standard output.
const char *const kMirrorSwitch = "--console-stdout";

}  // namespace

class KroApplication : public juce::JUCEApplication {
public:
    KroApplication() = default;

    const juce::String getApplicationName() override { return "kroplay"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String &) override
    {
        if (getCommandLineParameterArray().contains(kMirrorSwitch))
            g_kro_mirrortoconsole = 1;
        kro_startup();
        // Nothing keeps the program running yet: the patcher windows and the
        // idle tick come with later rooms, so it quits once started.
        quit();
    }

    void shutdown() override { kro_shutdown(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KroApplication)
};

START_JUCE_APPLICATION(KroApplication)
