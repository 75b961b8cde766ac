// boxnew.h - the common start of a box class's constructor: finding the box
// dictionary among the arguments, making the instance a box, and setting
// colour fields (four doubles) to their defaults.
#pragma once

#include "kro/dictionary.h"
#include "kro/kro_types.h"

// The first dictionary among a box constructor's arguments, or null.
t_dictionary *box_dictionaryarg(kro_int argc, t_atom *argv);

// With the box dictionary among argv (else null, nothing made): a new
// instance of c (which begins with its box) made a box with flags, the box
// being its own object; null when that fails (the instance freed again).
// *dictionary is the dictionary, for the caller to apply once its other
// defaults are set.
void *box_newinstance(t_class *c, kro_int flags, kro_int argc, t_atom *argv, t_dictionary **dictionary);

// A colour field of four doubles set to r, g, b, a.
void box_setrgba(double *dst, double r, double g, double b, double a);
