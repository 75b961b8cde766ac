// midiargs.cpp - the creation arguments of the MIDI box classes: an
// optional port (a name, or an abbreviation letter) and up to two integers.
// A "#1"-style placeholder left by an unevaluated abstraction argument
// counts as the port only when two numbers follow it, else as the number 1.
#include "midi/midiargs.h"

#include <cctype>

#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/symbol.h"
#include "midi/sysmidi.h"

namespace {

bool is_placeholder(const t_atom &a)
{
    if (a.a_type != A_SYM)
        return false;
    const char *s = a.a_w.w_sym->s_name;
    return s[0] == '#' && std::isdigit(static_cast<unsigned char>(s[1]));
}

}  // namespace

t_object *midiargs_box(void) { return _common_symbols->s_hash_B->s_thing; }

bool getmidiargs(const char *name, kro_int ac, const t_atom *av, int16_t input, t_midiargs *out)
{
    *out = t_midiargs{};
    kro_int i = 0;
    if (ac > 0 && av[0].a_type == A_SYM) {
        if (!is_placeholder(av[0])) {
            out->portid = sysmidi_parseport(av[0].a_w.w_sym, input, &out->abbrev, &out->found);
            i = 1;
        } else if (ac >= 3) {
            out->portid = 1;
            i = 1;
        }
    }
    out->count = ac - i;
    kro_int *values[2] = {&out->value1, &out->value2};
    for (int k = 0; k < 2 && i < ac; k++, i++) {
        if (av[i].a_type == A_LONG) {
            *values[k] = av[i].a_w.w_long;
        } else if (is_placeholder(av[i])) {
            *values[k] = 1;
        } else {
            object_error(midiargs_box(), "%s: bad argument", name);
            return false;
        }
    }
    return true;
}
