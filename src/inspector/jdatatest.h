// jdatatest.h - the sample table clients "jdatatest" and "fcb" (jdatatest.cpp).
#pragma once

#include "inspector/parameter.h"
#include "kro/jdataview.h"

// The table of a "jdatatest" or "fcb" box, or null for any other object.
// Internal: for tests.
t_jdataview *jdatatest_dataview(t_object *box);
