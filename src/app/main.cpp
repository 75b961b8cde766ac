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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/appinfo.h"
#include "app/application.h"
#include "app/docsmain.h"
#include "app/roomhooks.h"
#include "app/kroapplication.h"
#include "app/startup.h"
#include "app/timerwatch.h"
#include "files/asyncfile_internal.h"
#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kernel/tick_internal.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "platform/display.h"
#include "platform/displayscale.h"
#include "platform/fsnames.h"
#include "platform/fsprims.h"
#include "platform/guiprims.h"
#include "platform/threadlocale.h"
#include "platform/windowcolormaps.h"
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
// The argument after which every argument names a document.
const char *const kNamesFollow = "--";

// The arguments as main was given them, bytes unchanged (the toolkit's own
// copy has turned bytes that are not UTF-8 into other characters); empty
// when they came another way. Main thread.
std::vector<std::string> s_arguments;

// The arguments after the program's name: those main kept, else the
// toolkit's, as UTF-8.
std::vector<std::string> command_line(const juce::StringArray &given)
{
    if (!s_arguments.empty())
        return s_arguments;
    std::vector<std::string> out;
    for (const juce::String &arg : given)
        out.push_back(arg.toStdString());
    return out;
}

// Says "kroplay: <arg>: <why>" on standard error (the console may not be
// seen). A Windows program started from a shortcut or the file manager has no
// standard error anyone reads: there the console says it too.
void refuse_argument(const std::string &arg, const char *why)
{
    const std::string line = "kroplay: " + fsnames_readable(arg) + ": " + why + "\n";
    consolequeue_write(2, line.data(), line.size());
#ifdef _WIN32
    kro_error("kroplay: %s: %s", arg.c_str(), why);
#endif
}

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
    windowcolormaps_install();  // before the first window: its colormap is shared, not left behind
    displayscale_apply();  // GDK_SCALE or Xft.dpi, where the desktop's own scale is not found
    const std::vector<std::string> args = command_line(getCommandLineParameterArray());
    if (std::find(args.begin(), std::find(args.begin(), args.end(), kNamesFollow), kMirrorSwitch) != args.end())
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
    timerwatch_start();  // says so and ends the run when no timer can ever run
}

void KroApplication::anotherInstanceStarted(const juce::String &commandLine)
{
    bool failed = false;  // the running instance goes on whatever came of them
    processCommandLine(command_line(juce::StringArray::fromTokens(commandLine, true)), failed);
}

void KroApplication::systemRequestedQuit() { requestQuit(); }

void KroApplication::shutdown()
{
    if (!started)
        return;
    headlessQuit.stopTimer();
    timerwatch_stop();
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
// name is taken from the working directory. An argument that begins with
// "--" but is no switch of the program names a document when such a file
// exists, and every argument after "--" does. A name refused (no such file,
// an unknown switch, a document that could not be opened) is said on
// standard error, and the run ends with the status 1. On Windows it is said
// in the console too, which comes up: the run ends when it is closed.
void KroApplication::processCommandLine(const std::vector<std::string> &args, bool &failed)
{
    bool names_only = false;
    for (const std::string &arg : args) {
        if (!names_only && arg == kNamesFollow) {
            names_only = true;
            continue;
        }
        if (!names_only && arg == kMirrorSwitch)
            continue;
        const std::string name = documentName(arg);
        t_fsprim_stat st;
        const bool exists = fsprim_stat(name.c_str(), true, &st);
        if (!names_only && !exists && arg.rfind("--", 0) == 0) {
            refuse_argument(arg, "unknown option");
        } else if (app_opendocument(name.c_str())) {
            continue;
        } else {
            refuse_argument(arg, exists ? "not opened" : "no such file");
        }
        failed = true;
    }
#ifdef _WIN32
    // The names refused are said in the console: it comes up to show them.
    if (failed)
        if (t_object *kro = _common_symbols->s_kro->s_thing)
            object_method_typed(kro, gensym("krowindow"), 0, nullptr, nullptr);
#endif
}

std::string KroApplication::documentName(const std::string &arg)
{
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
        return arg.substr(1, arg.size() - 2);  // a name quoted by a second start's command line
    if (arg.empty() || fsprim_isabsolute(arg.c_str()))
        return arg;
    // A working directory that was removed has no name: the name is taken as
    // given, and is then a name of no file.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec)
        return arg;
    return fsprim_fsname(here / fsprim_fspath(arg));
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
    threadlocale_use_c();  // numbers in the C locale's form whatever the global locale
    // A display the toolkit cannot draw on is said at once: the run ends there,
    // before any document is opened, rather than showing nothing for ever.
    if (const std::string why = guiprim_displayunusable(); !why.empty()) {
        std::fprintf(stderr, "kroplay: %s\n", why.c_str());
        return 1;
    }
    s_arguments.assign(argv + std::min(argc, 1), argv + argc);
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char **>(argv));
}
#endif
