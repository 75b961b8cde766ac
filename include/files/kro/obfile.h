/*
 * obfile.h - the file object "obfile": one open file wrapped as an object of
 * the "nobox" name space, so that code which only sends messages can find,
 * open, create, read and write files.
 *
 * Made with object_new(nobox, "obfile", file name, access, types...) and
 * driven by messages: "open", "close", "readbytes"/"writebytes",
 * "readchars"/"writechars", "readstring"/"writestring", "readline"/
 * "writeline", "readint16"/"writeint16", "readint32"/"writeint32",
 * "readfloat32"/"writefloat32", "readfloat64"/"writefloat64" (each but
 * "open" and "close" takes an atom list and gives back one atom through
 * object_method_typed: reads an atom array or a symbol, which the receiver
 * owns; writes the count written). Attributes: "filename", "foldername"
 * (read-only), "position", "eof", "isopen" (read-only), "access" ("read",
 * "write", "readwrite"), "byteorder" ("big", "little", "native"), "linebreak"
 * ("dos", "mac", "unix", "native"), "filetype", "typelist" (at most 128).
 *
 * Reads never ask for more than the bytes left in the file; counts below 1
 * read nothing. Without an open file reads give nothing back, writes give
 * back 0, and "position" and "eof" read -1.
 *
 * Threads: an object is used by one thread at a time; the class is made on
 * the main thread at start-up.
 */
#ifndef KRO_OBFILE_H
#define KRO_OBFILE_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

KRO_EXTERN_C_END

#endif /* KRO_OBFILE_H */
