/*
 * bitwrap.h - bitmap wrappers and filtered resampling of one 4-plane, 8-bit
 * bitmap into another of any size.
 *
 * Resampling is separable: rows are resampled horizontally into a buffer of
 * floats, whose columns are then resampled vertically into the destination,
 * each destination pixel a weighted sum of source pixels (weights from the
 * filter, not normalised; the first and last pixels of each axis map onto
 * each other; edges mirror). Every plane is an independent channel.
 *
 * Filter sample tables are built by bitwrap_init and freed by bitwrap_quit;
 * tables asked for other filters are kept until bitwrap_quit as well.
 * Threads: the tables are made and freed on the main thread at start-up and
 * shutdown; resampling keeps no state and may run on any thread.
 */
#ifndef KRO_BITWRAP_H
#define KRO_BITWRAP_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* A bitmap in memory that the caller owns. */
typedef struct _bitwrap {
    void *data;         /* first byte of the top row; not owned */
    kro_int width;      /* pixels per row */
    kro_int height;     /* rows */
    kro_int rowbytes;   /* signed step in bytes from a row to the next */
    kro_int planecount; /* bytes per pixel (resampling needs 4) */
    kro_int bitdepth;   /* bits per plane */
    kro_int reserved[2];
} t_bitwrap;

/* A reconstruction filter: its weight at distance x. */
typedef double (*t_bitwrap_filter)(double x);

/* ==== Resampling (exported) =============================================== */

/* Resamples src into dst with the filter (support: half-width beyond which
 * it is 0; the built-in filters use their own). 0; -1 when the plane counts
 * or bit depths differ, the plane count is not 4, no filter is given, a
 * bitmap has no data or a side below 1, or memory runs out (dst untouched). */
kro_int bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter, double support);
/* The Mitchell filter. */
t_bitwrap_filter bitwrap_filter_default(void);
/* Support 1, 0.5, 1.5, 2, 2, 3 and 1. */
double bitwrap_triangle_filter(double x);
double bitwrap_box_filter(double x);
double bitwrap_bell_filter(double x);
double bitwrap_bspline_filter(double x);
double bitwrap_mitchell_filter(double x);
double bitwrap_lanczos3_filter(double x);
double bitwrap_filter_filter(double x);
/* Describes a rectangle of an offscreen graphics world; there are none on
 * this platform, so nothing is described and the result is 1. */
kro_int bitwrap_wrap_gworld(t_bitwrap *b, void *gworld, void *rect);

KRO_EXTERN_C_END

#endif /* KRO_BITWRAP_H */
