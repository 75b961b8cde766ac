// kernel_env.cpp - kernel set-up shared by the test programs.
//
// Compiled into each test program, which links its own room and the rooms
// below it and sees only their headers: it starts what the program has. With
// the application room, the kernel's whole start-up and the settings room's
// services; without it, the ground floor's steps and then the parts of the
// rooms present that their tests rely on (the up-calls of the rooms absent
// answer nothing).
#include "support/kernel_env.h"

#if __has_include("app/kernelstart.h")
#include "app/kernelstart.h"
#include "app/settingsinstall.h"
#include "kro/jpatcher.h"

void kro_test_kernel_init()
{
    kro_startup_kernel();
    settingsinstall_hooks();  // the settings room's services
}

void kro_test_patcher_api_init()
{
    kro_test_kernel_init();
    jpatcher_api_init();
}

#elif defined(KRO_TEST_WHOLE_START)
// A folder whose tests still reach, at run time, services that the rooms
// above it install links the whole program and starts as the application
// does. It compiles against its own room's headers, which do not declare the
// start-up of the rooms above, so the three calls are declared here.
#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN
void kro_startup_kernel(void);
void jpatcher_api_init(void);
KRO_EXTERN_C_END
void settingsinstall_hooks(void);

void kro_test_kernel_init()
{
    kro_startup_kernel();
    settingsinstall_hooks();
}

void kro_test_patcher_api_init()
{
    kro_test_kernel_init();
    jpatcher_api_init();
}

#else
#include "kernel/groundstart.h"
#if __has_include("files/filehooks.h")
#include "files/filehooks.h"
#define KRO_TEST_HAS_FILES 1
#endif
#if __has_include("midi/midiinstall.h")
#include "midi/midiinstall.h"
#define KRO_TEST_HAS_MIDI 1
#endif
#if __has_include("patcher/patcherclasses.h")
#include "graphics/graphicsclasses.h"
#include "obex/obexclasses.h"
#include "patcher/patcherclasses.h"
#include "patcher/picturebox.h"
#define KRO_TEST_HAS_PATCHER 1
#endif
#if __has_include("shell/shellclasses.h")
#include "shell/shellclasses.h"
#define KRO_TEST_SHELL_CLASSES &shell_classsteps,
#else
#define KRO_TEST_SHELL_CLASSES
#endif
#if __has_include("editor/editorclasses.h")
#include "editor/editorclasses.h"
#define KRO_TEST_EDITOR_CLASSES &editor_classsteps,
#else
#define KRO_TEST_EDITOR_CLASSES
#endif
#if __has_include("inspector/inspectorclasses.h")
#include "inspector/inspectorclasses.h"
#include "reference/referenceclasses.h"
#define KRO_TEST_UPPER_CLASSES &inspector_classsteps, &reference_classsteps,
#else
#define KRO_TEST_UPPER_CLASSES
#endif
#if __has_include("objects/operators.h")
#include "kro/builtins.h"
#include "objects/operators.h"
#define KRO_TEST_HAS_OBJECTS 1
#endif

void kro_test_kernel_init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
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

#ifdef KRO_TEST_HAS_PATCHER
void kro_test_patcher_api_init()
{
    kro_test_kernel_init();
    static bool done = false;
    if (done)
        return;
    done = true;
    classsteps_run({&obex_classsteps, &graphics_classsteps, &patcher_classsteps, KRO_TEST_SHELL_CLASSES
                    KRO_TEST_EDITOR_CLASSES KRO_TEST_UPPER_CLASSES});
    jfpic_initclass();  // the picture box
}
#endif
#endif

std::string kro_fixture_path(const char *name)
{
    return std::string(KRO_FIXTURES_DIR) + "/" + name;
}
