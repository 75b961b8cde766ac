// patcher_env.cpp - the patcher library's classes for the test programs
// (kro_test_patcher_api_init).
//
// Compiled into each test program, like kernel_env.cpp: with the application
// room, jpatcher_api_init; from the patcher room up, the set-up steps of the
// rooms the program links, in the library's fixed order (kernel/classsteps.h).
#include "support/kernel_env.h"

#if __has_include("app/kernelstart.h")
#include "kro/jpatcher.h"
#include "patcher/jpatcher_internal.h"

void kro_test_patcher_api_init()
{
    kro_test_kernel_init();
    jpatcher_api_init();
}

#elif __has_include("patcher/patcherclasses.h")
#include "graphics/graphicsclasses.h"
#include "obex/obexclasses.h"
#include "patcher/patcherclasses.h"
#include "patcher/picturebox.h"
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
