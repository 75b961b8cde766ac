// sysinfo.h - what the Windows build tells externals about the system: the
// Windows version by code, the program's file version, and the system query
// of the old media library, which this build does not have.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Windows version codes: 1 XP (NT 5.1), 2 2000 (NT 5.0), 3 NT 4 or earlier,
// 4 Me, 5 98 SE, 6 98, 7 95 OSR2, 8 95; 0 for any other (later) version.
// *sub is always 0. Either pointer may be null.
void sysinfo_get_osversion(kro_int *code, kro_int *sub);
kro_int sysinfo_iswinxp(void);
kro_int sysinfo_iswin2k(void);
// XP or 2000.
kro_int sysinfo_is_supported_os(void);
// No media library to ask: *value (may be null) becomes 0 and so is the result.
kro_int sysinfo_query(kro_int selector, kro_int *value);
// The four 16-bit parts of the executable's file version (major, minor,
// patch, build), read from its version resource. 0, or -1 when it has none
// (parts untouched).
kro_int sysinfo_fileversion(kro_int parts[4]);

KRO_EXTERN_C_END
