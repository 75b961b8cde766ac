// textprefs_internal.h - reading a text preference file that may hold only
// messages of its own kind (the public part is kro/textprefs.h).
//
// A text preference file is message text evaluated line by line, so a line
// put into it by someone else could send any message to any bound object
// (open a web page, quit). Each reader of the program's own files names the
// messages its file holds; every other message is refused with a console
// line and not evaluated.
#pragma once

#include "kro/textprefs.h"

// Whether one message of a settings file is one of its own: the ac atoms of
// the message (its semicolon not included), the receiver first.
using t_textprefs_allow = bool (*)(kro_int ac, const t_atom *av);

// textpreferences_read of the file `name` of the preferences folder (path
// 0, flags 0) that evaluates only the messages allow takes. A message it
// refuses, and every message with a comma or a dollar argument, is posted as
// "<name>: <receiver> <selector>: not a setting of this file, not run". 0, or
// -1 when nothing was read. Main thread.
int16_t textpreferences_readsome(const char *name, t_textprefs_allow allow);
