// textwindowhooks.cpp - the text windows' table, empty until filled.
#include "files/textwindowhooks.h"

t_textwindowhooks kro_textwindowhooks = {};
