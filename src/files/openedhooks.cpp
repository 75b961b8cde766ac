// openedhooks.cpp - the "opened" objects' table, empty until filled.
#include "files/openedhooks.h"

t_openedhooks kro_openedhooks = {};
