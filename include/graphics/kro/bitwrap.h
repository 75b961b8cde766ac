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
/* A built-in filter's support into *support and its sample table into
 * *table; for any other filter a table for the support passed in (made on
 * first request). Tables stay owned by this module. 0; -1 for a null
 * argument, a support that is not above 0 or no memory. */
kro_int bitwrap_filter_support(t_bitwrap_filter filter, double *support, double **table);
/* Describes a rectangle of an offscreen graphics world; there are none on
 * this platform, so nothing is described and the result is 1. */
kro_int bitwrap_wrap_gworld(t_bitwrap *b, void *gworld, void *rect);

/* ==== Fields (system only) ================================================ */

/* Setters store the value and return 0 (1 without a record); getters return
 * the field (0 without a record). */
kro_int bitwrap_data_set(t_bitwrap *b, void *data);
void *bitwrap_data_get(t_bitwrap *b);
kro_int bitwrap_width_set(t_bitwrap *b, kro_int width);
kro_int bitwrap_width_get(t_bitwrap *b);
kro_int bitwrap_height_set(t_bitwrap *b, kro_int height);
kro_int bitwrap_height_get(t_bitwrap *b);
kro_int bitwrap_rowbytes_set(t_bitwrap *b, kro_int rowbytes);
kro_int bitwrap_rowbytes_get(t_bitwrap *b);
kro_int bitwrap_planecount_set(t_bitwrap *b, kro_int planecount);
kro_int bitwrap_planecount_get(t_bitwrap *b);
kro_int bitwrap_bitdepth_set(t_bitwrap *b, kro_int bitdepth);
kro_int bitwrap_bitdepth_get(t_bitwrap *b);
/* Stores all six and zeroes the first reserved word; 1 without a record. */
kro_int bitwrap_set(t_bitwrap *b, void *data, kro_int width, kro_int height, kro_int rowbytes,
                    kro_int planecount, kro_int bitdepth);

/* ==== Start-up and shutdown =============================================== */

/* Builds the sample tables of the seven filters / frees every table. */
void bitwrap_init(void);
void bitwrap_quit(void);

KRO_EXTERN_C_END

#endif /* KRO_BITWRAP_H */
