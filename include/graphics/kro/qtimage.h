/*
 * qtimage.h - image import: an image file decoded into a 32-bit offscreen
 * pixel buffer, with options for placing it, and writing a handle's bytes
 * to a new temporary file.
 *
 * PNG, JPEG and GIF files are decoded (by the toolkit's decoders); movie
 * frames and old pictures have no decoder here. Pixels are straight (not
 * premultiplied): in the pixel format 32 each pixel is the bytes A, R, G, B;
 * in 'BGRA' the bytes B, G, R, A. An image without an alpha channel, or
 * whose alpha is zero everywhere, comes out opaque.
 *
 * Results: 0, or QTI_ERR_FILE (the file could not be opened), QTI_ERR_DECODE
 * (no decoder takes the file, or a bad argument), QTI_ERR_MEMORY.
 *
 * Main thread (the decoders are not shared across threads); no lock.
 */
#ifndef KRO_QTIMAGE_H
#define KRO_QTIMAGE_H

#include "kro/jgraphics.h"
#include "kro/kro_types.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

enum {
    QTI_ERR_FILE = -43,
    QTI_ERR_DECODE = -1,
    QTI_ERR_MEMORY = -108,
};

/* Pixel formats of the buffer. */
#define QTI_PIXELFORMAT_ARGB 32
#define QTI_PIXELFORMAT_BGRA KRO_FOURCC('B', 'G', 'R', 'A')

/* Placement modes of the options. */
enum {
    QTI_SCALEMODE_NONE = 0,   /* natural size at the origin */
    QTI_SCALEMODE_MATRIX = 1, /* through the matrix */
    QTI_SCALEMODE_RECT = 2,   /* into the rectangle */
    QTI_SCALEMODE_FIT = 3,    /* to the bounds of the buffer passed in */
};

/* A 32-bit offscreen pixel buffer. */
typedef struct _qti_offscreen {
    kro_int width;        /* pixels */
    kro_int height;       /* pixels */
    kro_int rowbytes;     /* bytes a row: width * 4 */
    kro_int pixelformat;  /* QTI_PIXELFORMAT_ARGB or QTI_PIXELFORMAT_BGRA */
    unsigned char *data;  /* rowbytes * height bytes; owned by the buffer */
} t_qti_offscreen;

/* The options of an import. */
typedef struct _qti_extra t_qti_extra;

/* ==== Image import (exported) ============================================ */

/* Decodes the file into *buffer: a buffer passed in is drawn into (the
 * pixels outside the image keep their values, made opaque by the alpha
 * rule); with *buffer null a new one is made (caller frees it with
 * qti_offscreen_free) measured from the origin to the far corner of the
 * placed image, at least 1 by 1, and left null on error. extra may be null. */
kro_int qtimage_open(const char *name, int16_t path, t_qti_offscreen **buffer, t_qti_extra *extra);
/* The image's natural rectangle (top 0, left 0, bottom height, right width). */
kro_int qtimage_getrect(const char *name, int16_t path, t_qdrect *rect);
/* Writes the handle's bytes to a new file in the program's private temporary
 * folder, named "mtf_<n>-tmp" and the suffix of srcname, never replacing an
 * existing file; a 'PICT' file first gets 512 zero bytes. name
 * (KRO_FILENAME_MAX bytes) and *path get the file. 0, or an errno value. */
kro_int handle2tempfile(char *name, int16_t *path, t_fourcc type, t_handle h, const char *srcname);

/* The options: made with mode 0, the identity matrix, a zero rectangle, time
 * 0, flags 0 and the pixel format 32. The accessors give 0, or -1 for a null
 * record or pointer. */
t_qti_extra *qti_extra_new(void);
void qti_extra_free(t_qti_extra *x);
kro_int qti_extra_scalemode_get(t_qti_extra *x, kro_int *mode);
kro_int qti_extra_scalemode_set(t_qti_extra *x, kro_int mode);
/* Nine 16.16 fixed-point words, row by row (x' = a x + c y + tx: a b 0 / c d 0 / tx ty 1). */
kro_int qti_extra_matrix_get(t_qti_extra *x, int32_t *matrix);
kro_int qti_extra_matrix_set(t_qti_extra *x, const int32_t *matrix);
kro_int qti_extra_rect_get(t_qti_extra *x, t_qdrect *rect);
kro_int qti_extra_rect_set(t_qti_extra *x, const t_qdrect *rect);
kro_int qti_extra_time_get(t_qti_extra *x, double *ms);
kro_int qti_extra_time_set(t_qti_extra *x, double ms);
/* Setting the pixel format 0 is refused with -1. */
kro_int qti_extra_pixelformat_get(t_qti_extra *x, kro_int *format);
kro_int qti_extra_pixelformat_set(t_qti_extra *x, kro_int format);

KRO_EXTERN_C_END

#endif /* KRO_QTIMAGE_H */
