// windowpatcher.h - the patcher behind a tool window (the console, the
// watchpoints, the parameter list, the file preferences, the documentation,
// the clue and inspector windows): made from its attributes (defrect, title,
// bgcolor, toolbarid ...), locked and without scroll bars. Main thread only.
#pragma once

#include "kro/dictionary.h"
#include "kro/kro_types.h"

// A new patcher ("nobox" "jpatcher") from the attribute dictionary d (not
// owned), locked, its scroll bars off; null without d or when it cannot be made.
t_object *windowpatcher_new(t_dictionary *d);
// The same from attribute text ("@defrect 0. 0. 300. 200. @title ...").
t_object *windowpatcher_newfromtext(const char *text);
