// keyhooks.cpp - the key state's table, empty until filled.
#include "objects/keyhooks.h"

t_keyhooks kro_keyhooks = {};
