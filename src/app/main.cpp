// main.cpp - the program's entry point and its toolkit application object.
//
// KroApplication runs the kernel's start-up, makes the "kroapplication"
// object and its event timer (which drives the idle tick), and opens the
// documents named on the command line as if they had been dropped on it;
// shutdown removes the timer and runs the kernel's shutdown. Everything here
// runs on the main thread, which is the toolkit's message thread.
//
// A run with nothing to show ends by itself: once start-up is over and the
// command line's documents are open (and their load-time messages have had
// a moment to run), the application quits when no window is on the desktop.
// A document that wants to end the run sooner sends "quit" to "kro".
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "app/application.h"
#include "app/docsmain.h"
#include "app/roomhooks.h"
#include "app/kroapplication.h"
#include "app/startup.h"
#include "files/asyncfile_internal.h"
#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kernel/tick_internal.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/qelem.h"
#include "platform/display.h"
#include "platform/wmatoms.h"
#include "shell/alertwindow.h"
#ifdef _WIN32
#include "files/win/filedialog.h"
#include "platform/externalmodules.h"
#include "platform/mainget.h"
#endif
#include "shell/filedialogwindow.h"
#include "shell/jwind_internal.h"

namespace {

// The switch that mirrors every console line to standard output.
const char *const kMirrorSwitch = "--console-stdout";

// A run without windows lasts at least kHeadlessGraceMs, for work that
// reaches it from outside after the load, and then ends as soon as no work
// waits: no queue element, no clock set for any time, no MIDI input not yet
// handed on, no file request in flight. A document whose clocks go on for ever
// runs until it quits. The grace is counted in steps of kHeadlessStepMs, and a
// step that comes late (the machine is busy and the program falls behind)
// counts only as long as it should have lasted.
const double kHeadlessGraceMs = 1000;
const int kHeadlessStepMs = 100;

// Without DISPLAY the program opens no display at all (the toolkit would try
// ":0"): settled before main, so before the toolkit starts.
[[maybe_unused]] const bool g_display_settled = [] {
    display_settle_unset();
    return true;
}();

}  // namespace

const juce::String KroApplication::getApplicationName() { return "kroplay"; }
const juce::String KroApplication::getApplicationVersion() { return KRO_APP_VERSION; }
// On Windows one instance runs: a second start hands its command line to the
// running one (anotherInstanceStarted), which opens its documents, and ends.
bool KroApplication::moreThanOneInstanceAllowed()
{
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

void KroApplication::initialise(const juce::String &)
{
    started = true;
    wmatoms_intern();  // before the first window, on a server without a window manager too
    const juce::StringArray args = getCommandLineParameterArray();
    if (args.contains(kMirrorSwitch))
        g_kro_mirrortoconsole = 1;
#ifdef _WIN32
    filedialog_installnative();  // the system's common dialogs
#else
    filedialogwindow_install();
#endif
    alertwindow_install();
    roomhooks_install();
    // The run ends when the last visible window closes, as after "quit".
    jwind_setlastwindowhandler(requestQuit);
    kro_startup();
    kroapplication_setupeventtimer(kroapplication_startup());
    bool failed = false;
    processCommandLine(args, failed);
    if (failed)
        setApplicationReturnValue(1);
#ifdef _WIN32
    defer_low(nullptr, kro_native::as_method(kroapplication_checkmenubar), nullptr, 0, nullptr);
#endif
    headlessQuit.start();
}

void KroApplication::anotherInstanceStarted(const juce::String &commandLine)
{
    bool failed = false;  // the running instance goes on whatever came of them
    processCommandLine(juce::StringArray::fromTokens(commandLine, true), failed);
}

void KroApplication::systemRequestedQuit() { requestQuit(); }

void KroApplication::shutdown()
{
    if (!started)
        return;
    headlessQuit.stopTimer();
    jwind_setlastwindowhandler(nullptr);
    kroapplication_destroyeventtimer(kroapplication_instance());
    kro_shutdown();
#ifdef _WIN32
    // The externals' code goes last: the kernel's shutdown may still run it.
    external_modulefreeall();
#endif
}

void KroApplication::HeadlessQuit::start()
{
    last = juce::Time::getMillisecondCounterHiRes();
    counted = 0;
    startTimer(kHeadlessStepMs);
}

void KroApplication::HeadlessQuit::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    counted += std::min(now - last, 1.5 * kHeadlessStepMs);
    last = now;
    if (counted < kHeadlessGraceMs || tick_workpending() || asyncfile_busy())
        return;
    stopTimer();
    if (display_available() && juce::Desktop::getInstance().getNumComponents() != 0)
        return;
    // Ends as after "quit": windows close (their patchers are freed)
    // before the application goes.
    requestQuit();
}

// "quit" to the "kro" object, which runs the quit sequence on the main
// thread; without one the toolkit quits. Closing the windows runs patcher
// code (freeing patchers), so this is an event with its own recovery point.
void KroApplication::requestQuit()
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (!kro) {
        juce::JUCEApplicationBase::quit();
        return;
    }
    sysexception_guardevent([kro] { object_method_typed(kro, _common_symbols->s_quit, 0, nullptr, nullptr); });
}

// Every argument that is not a switch names a document to open; a relative
// name is taken from the working directory. A name of no file is said on
// standard error (the console hears nothing of it); when documents were named
// and none of them could be opened, the run ends with the status 1.
void KroApplication::processCommandLine(const juce::StringArray &args, bool &failed)
{
    int named = 0, opened = 0;
    for (const juce::String &arg : args) {
        if (arg.startsWith("--"))
            continue;
        named++;
        const juce::String name = documentName(arg);
        if (app_opendocument(name.toRawUTF8())) {
            opened++;
            continue;
        }
        if (!juce::File(name.unquoted()).existsAsFile()) {
            const std::string line = "kroplay: " + arg.toStdString() + ": no such file\n";
            consolequeue_write(2, line.data(), line.size());
        }
    }
    if (named > 0 && opened == 0)
        failed = true;
}

juce::String KroApplication::documentName(const juce::String &arg)
{
    if (arg.isEmpty() || arg.startsWithChar('"') || juce::File::isAbsolutePath(arg))
        return arg;
    return juce::File::getCurrentWorkingDirectory().getChildFile(arg).getFullPathName();
}

JUCE_CREATE_APPLICATION_DEFINE(KroApplication)

#ifdef _WIN32
#include <windows.h>

// The Windows entry point: the arguments come from the process's command
// line as UTF-16 and cross as UTF-8; the toolkit reads the command line of
// the application itself.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before any library loads: the support folder comes first.
    main_setdllsearchpath();
    const juce::StringArray args = juce::JUCEApplicationBase::getCommandLineParameterArray();
    if (args.size() > 0 && args[0] == DOCSTOOL_SWITCH) {
        std::vector<std::string> utf8 = {"kroplay"};
        for (const juce::String &arg : args)
            utf8.push_back(arg.toStdString());
        std::vector<char *> argv;
        for (std::string &arg : utf8)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        return docstool_main(int(utf8.size()), argv.data());
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main();
}
#else
// The program run with the documentation tool's switch is that tool, not the
// application.
int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], DOCSTOOL_SWITCH) == 0)
        return docstool_main(argc, argv);
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char **>(argv));
}
#endif
