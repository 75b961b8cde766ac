// toolfile_internal.h - the calls of kro/toolfile.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/toolfile.h"

KRO_EXTERN_C_BEGIN

/* Not exported. A reader over the first size bytes of h (all of them when
 * size is larger or negative); h is locked meanwhile and its lock state
 * restored by toolfile_free. h is not owned. Null for a null handle. */
t_toolfile *toolfile_fromhandle(t_handle h, kro_int size);
/* Not exported. A writer appending to h, which is emptied first; not owned. */
t_toolfile *toolfile_tohandle(t_handle h);
/* The free method: a writer is flushed and its file closed; a memory reader
 * restores its handle's lock state (the handle is not freed); a file reader's
 * file is closed. Called by freeobject. */
void toolfile_free(t_toolfile *x);

/* Not exported. Read count 32-bit (16-bit) values stored big-endian (little-
 * endian) into out, in host order -> the number of whole values read. */
kro_int toolfile_longfrombigendian(t_toolfile *x, kro_int *out, kro_int count);
kro_int toolfile_shortfrombigendian(t_toolfile *x, int16_t *out, kro_int count);
kro_int toolfile_longfromlittleendian(t_toolfile *x, kro_int *out, kro_int count);
kro_int toolfile_shortfromlittleendian(t_toolfile *x, int16_t *out, kro_int count);

/* Writes one byte: 0, or -1 after a failed write (its status in t_err; the
 * byte is not stored) and for a reader or null. */
kro_int toolfile_putc(t_toolfile *x, kro_int byte);

/* Not exported. A writer's buffered bytes go to the file or the handle ->
 * 0 or the failed write's status (also kept in t_err). Readers: 0. */
int16_t toolfile_flush(t_toolfile *x);

/* Moves to the byte position from the start (cut to 0 .. the length over
 * memory); clears the end and read-failure flags. A writer is flushed first.
 * A memory writer cannot be repositioned: -1. 0, or the status of the move. */
int16_t toolfile_seek(t_toolfile *x, kro_int position);
/* The position of the next byte to be read or written (buffered bytes
 * counted where they belong); -1 for null. */
kro_int toolfile_tell(t_toolfile *x);
/* The data's length: the handle's size (with a writer's buffered bytes), or
 * the file's length; -1 for null. */
kro_int toolfile_length(t_toolfile *x);
/* The status of the last failed write, 0 when none. */
int16_t toolfile_error(t_toolfile *x);
/* A file reader reads the rest of its file (bytes already buffered
 * included) into a new handle, closes the file and becomes a memory reader
 * over that handle (t_memmode 1), which toolfile_freedata frees. 0, or -1
 * (nothing changed) when it is not a file reader, memory runs out or the
 * read fails. */
int16_t toolfile_burp(t_toolfile *x);
/* Unlocks and frees the memory handle and clears the field; a reader over
 * it then reads nothing. */
void toolfile_freedata(t_toolfile *x);

KRO_EXTERN_C_END
