// clipboard.h - the system clipboard on Windows, as the "clipboard" class
// speaks of it: data types 1, 2, 4 and 16 are text (CF_UNICODETEXT on the
// clipboard, UTF-8 here, always read and written up to its terminating
// zero), 8 is a picture (CF_DIB), any other type has no format.
//
// Every call opens the clipboard with no owner window and closes it before
// it returns. Main thread only.
#pragma once

#include "kro/kro_types.h"
#include "kro/sysmem.h"

// A 24-bit picture read from the clipboard, rows presented top row first.
typedef struct _sysclipboard_picture {
    t_handle handle;      // the packed bitmap (header and rows); the caller frees it
    unsigned char *data;  // the top row (the last stored one)
    kro_int width;
    kro_int height;
    kro_int stride;       // minus the row size: rows are stored bottom-up
} t_sysclipboard_picture;

KRO_EXTERN_C_BEGIN

/* The clipboard format of a data type: CF_UNICODETEXT, CF_DIB, or -1. */
kro_int sysclipboard_format(kro_word type);
/* Empties the clipboard -> 0, -1 when it cannot be opened or emptied. */
kro_int sysclipboard_clear(void);
/* 1 when data of the type's format is there (read without opening). */
kro_int sysclipboard_available(kro_word type);
/* Bytes of the block of the type's format: 0 when none, -1 when the
 * clipboard cannot be opened. */
kro_int sysclipboard_getdatasize(kro_word type);
/* The data into h: text as UTF-8 with its terminating zero, a picture as a
 * copy of the block -> 0; -1 when the clipboard cannot be opened, there is no
 * data or it cannot be converted. */
kro_int sysclipboard_getdata(t_handle h, kro_word type);
/* Empties the clipboard and puts the data: text types take data as
 * 0-terminated UTF-8 (size unused), the picture type size bytes. A type
 * without format leaves the clipboard as it is and answers 0. -1 when the
 * clipboard cannot be opened or the block cannot be made. */
kro_int sysclipboard_setdata(kro_int size, kro_word type, const char *data);
/* The clipboard's picture: 0 and out filled (out->handle is the caller's);
 * -1 with "clipboard_getimage: clipboard image is not 24 bits" posted for any
 * other depth, -1 for a block too short for its rows; a read failure answers
 * its own code. Nothing is kept on failure. */
kro_int sysclipboard_getpicture(t_sysclipboard_picture *out);

KRO_EXTERN_C_END
