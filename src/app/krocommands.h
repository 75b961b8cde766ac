// krocommands.h - the "kro" object's application commands (krocommands.cpp):
// one family of the class, and what its tests reach.
#pragma once

#include "kernel/krocontrol_internal.h"

extern const KroMethod krocommands_methods[];

// The key-command table ("definecommand": command, context, selector and
// arguments; "lookupcommand": context, command -> the stored block as an
// object atom in rv, else the empty symbol). Main thread.
kro_int kro_definecommand(void *x, t_symbol *s, kro_int ac, t_atom *av);
kro_int kro_lookupcommand(void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv);

// The launcher of URLs and documents: called with an argument vector ending
// in null ("xdg-open", url, null); 0 when the program started, else an errno.
using t_kro_launcher = int (*)(const char *const *argv);
// Installs a launcher (null: the real one, posix_spawnp of xdg-open). Main thread.
void kro_set_launcher(t_kro_launcher fn);
// Whether the URL may be handed to the browser: http, https and file only.
bool kro_url_allowed(const char *url);
