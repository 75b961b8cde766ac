// bitwrap_internal.h - the calls of kro/bitwrap.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/bitwrap.h"

KRO_EXTERN_C_BEGIN

/* A built-in filter's support into *support and its sample table into
 * *table; for any other filter a table for the support passed in (made on
 * first request). Tables stay owned by this module. 0; -1 for a null
 * argument, a support that is not above 0 or no memory. */
kro_int bitwrap_filter_support(t_bitwrap_filter filter, double *support, double **table);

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

/* Builds the sample tables of the seven filters / frees every table. */
void bitwrap_init(void);
void bitwrap_quit(void);

KRO_EXTERN_C_END
