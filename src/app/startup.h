// startup.h - the kernel's start-up and shutdown orders.
//
// kro_startup and kro_shutdown run fixed tables of steps, one function per
// step, always every step and in table order; a step reports its own
// failures. Each table lives in startup.cpp and reads as the order itself.
#pragma once

#include <string>
#include <vector>

#include "app/kernelstart.h"
#include "kro/kro_types.h"
#include "kro/plughost.h"

KRO_EXTERN_C_BEGIN

// Runs the start-up order. Main thread, once, before the toolkit loop runs.
void kro_startup(void);
// Runs the shutdown order. Main thread, once, after the event timer is gone.
void kro_shutdown(void);

// The resource file current at start-up (Linux: 0, none).
extern int16_t g_kro_resnum;

// Plug-in host option words: only stored here and read back.
void plug_setoptions(kro_int audio, kro_int midi, kro_int extra);
void plug_getoptions(kro_int *audio, kro_int *midi, kro_int *extra);
// Exported entry points for plug-ins that have nothing to do here.
void milf_init(void);
void plug_init(void);
void plug_free(void);
void _terminate_(void);
// Rewrites a 16-bit little-endian text of `length` characters in place as
// 8-bit text when its second byte is 0, else only terminates it at `length`.
void deUnicode(char *text, kro_int length);
// Registers the menubar classes.
void internals_initclass(void);
// Standalone collective contents and the operating system's document events.
void kernel_init(void);

KRO_EXTERN_C_END

// The steps kro_startup (or kro_shutdown) would run, by name, in order,
// without running them.
std::vector<std::string> kro_startup_order();
std::vector<std::string> kro_shutdown_order();
