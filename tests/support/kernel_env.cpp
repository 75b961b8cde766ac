// kernel_env.cpp - kernel set-up shared by the test programs.
//
// Compiled into each test program, which links its own room and the rooms
// below it and sees only their headers: it starts what the program has. With
// the application room, the kernel's whole start-up and the settings room's
// services; without it, each present room's installer fills the tables of the
// rooms below it (in the application's order), then the ground floor starts,
// then the object creator and the operator classes when the objects room is
// present. The up-calls of the rooms absent answer nothing. The classes of
// the patcher library: patcher_env.cpp.
#include "support/kernel_env.h"

#if __has_include("app/kernelstart.h")
#include "app/kernelstart.h"
#include "app/settingsinstall.h"

void kro_test_kernel_init()
{
    kro_startup_kernel();
    settingsinstall_hooks();  // the settings room's services
}

#else
#include "kernel/groundstart.h"
#if __has_include("settings/settingsinstall.h")
#include "settings/settingsinstall.h"
#define KRO_TEST_HAS_SETTINGS 1
#endif
#if __has_include("files/filehooks.h")
#include "files/filehooks.h"
#define KRO_TEST_HAS_FILES 1
#endif
#if __has_include("graphics/graphicsinstall.h")
#include "graphics/graphicsinstall.h"
#define KRO_TEST_HAS_GRAPHICS 1
#endif
#if __has_include("patcher/patcherinstall.h")
#include "patcher/patcherinstall.h"
#define KRO_TEST_HAS_PATCHER 1
#endif
#if __has_include("objects/operators.h")
#include "kro/builtins.h"
#include "objects/builtins_internal.h"
#include "objects/operators.h"
#define KRO_TEST_HAS_OBJECTS 1
#endif
#if __has_include("midi/midiinstall.h")
#include "midi/midiinstall.h"
#define KRO_TEST_HAS_MIDI 1
#endif
#if __has_include("shell/shellinstall.h")
#include "shell/shellinstall.h"
#define KRO_TEST_HAS_SHELL 1
#endif
#if __has_include("editor/editorinstall.h")
#include "editor/editorinstall.h"
#define KRO_TEST_HAS_EDITOR 1
#endif
#if __has_include("inspector/inspectorinstall.h")
#include "inspector/inspectorinstall.h"
#include "reference/referenceinstall.h"
#define KRO_TEST_HAS_INSPECTOR 1
#endif

void kro_test_kernel_init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
#ifdef KRO_TEST_HAS_SETTINGS
    settings_install_hooks();  // preferences, object defaults, file kinds
#endif
#ifdef KRO_TEST_HAS_GRAPHICS
    graphics_install_hooks();          // drawing services, the modifier keys
    graphics_install_settingshooks();  // the settings room's font names and text switches
#endif
#ifdef KRO_TEST_HAS_PATCHER
    patcher_install_hooks();          // boxes by name, old documents' boxes, box rectangles
    patcher_install_settingshooks();  // the settings room's file services and default grid
#endif
#ifdef KRO_TEST_HAS_SHELL
    shell_install_hooks();  // menus and key state
#endif
#ifdef KRO_TEST_HAS_EDITOR
    editor_install_hooks();  // a view's drawing context, the views the windows close
#endif
#ifdef KRO_TEST_HAS_INSPECTOR
    inspector_install_hooks();          // debugging, MIDI and File Preferences windows
    reference_install_hooks();          // text windows
    reference_install_settingshooks();  // the settings room's windows and menus
#endif
#ifdef KRO_TEST_HAS_FILES
    files_install_hooks();  // the path service and the file messages
#endif
#ifdef KRO_TEST_HAS_MIDI
    midi_install_hooks();  // the MIDI system the scheduler starts and polls
#endif
    kro_startup_ground();
#ifdef KRO_TEST_HAS_OBJECTS
    m_obj_init();  // the object creator and "kro"
    obj2_init();   // the operator classes
#endif
}
#endif

std::string kro_fixture_path(const char *name)
{
    return std::string(KRO_FIXTURES_DIR) + "/" + name;
}
