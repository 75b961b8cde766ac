// classtables.h - registering a class's methods and commands from tables, as
// the code-only classes of the windows (console, inspectors, preferences) do:
// every method of such a table takes native arguments (A_CANT), every command
// has a command function and an enabler and no handler.
#pragma once

#include <initializer_list>

#include "kro/attrattr.h"
#include "kro/class.h"

struct t_class_method_row {
    const char *name;
    method fn;
};

struct t_class_command_row {
    const char *name;
    method command, enabler;
};

// class_addmethod of each row, with the type A_CANT.
inline void class_addmethods_cant(t_class *c, std::initializer_list<t_class_method_row> rows)
{
    for (const t_class_method_row &m : rows)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
}

// class_addcommand of each row, without a handler.
inline void class_addcommands(t_class *c, std::initializer_list<t_class_command_row> rows)
{
    for (const t_class_command_row &k : rows)
        class_addcommand(c, k.command, k.enabler, nullptr, k.name);
}
