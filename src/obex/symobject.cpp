// symobject.cpp - the pair of a symbol and an object used as a list item.
#include "kro/symobject.h"

#include <mutex>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "obex/symobject_internal.h"

using kro_native::as_method;

static t_class *s_symobject_class = nullptr;  // made once; never freed
static std::once_flag s_symobject_once;

void symobject_initclass(void)
{
    std::call_once(s_symobject_once, [] {
        t_class *c = class_new("symobject", as_method(symobject_new), nullptr, kro_int(sizeof(t_symobject)),
                               nullptr, A_DEFSYM, 0);
        // The static is set after registration succeeds, so symobject_new returns null rather than
        // an object of an unregistered class. call_once does not run the step a second time.
        if (c && class_register(_common_symbols->s_nobox, c) == 0)
            s_symobject_class = c;
    });
}

t_symobject *symobject_new(t_symbol *sym)
{
    symobject_initclass();
    auto *x = s_symobject_class ? static_cast<t_symobject *>(object_alloc(s_symobject_class)) : nullptr;
    if (!x)
        return nullptr;
    x->sym = sym ? sym : gensym("");
    x->thing = nullptr;
    x->flags = 0;
    return x;
}

// The test is on the symbol's address, not its spelling, which is enough because gensym gives one
// symbol per name. A null item gives 0.
kro_int symobject_linklist_match(void *x, void *sym)
{
    return x && static_cast<t_symobject *>(x)->sym == sym ? 1 : 0;
}
