/*
 * c_interface.c - compiles the public interface as C.
 *
 * Externals are written in C as well as C++; building this file keeps every
 * header reachable from kro.h valid C11. kro.h sits above the rooms' header
 * folders (include/), which this room reaches all of.
 */
#include "kro.h"
