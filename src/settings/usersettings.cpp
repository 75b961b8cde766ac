// usersettings.cpp - the user's values of the settings a document's
// automatic work changed, kept for the files written at quit.
//
// Invariant: an object's key has a kept value exactly when automatic work
// changed it and the user has not changed it since; the value is the one the
// key had before the first of those changes. The table is guarded by its
// lock: the "kro" object's setting messages may run on the scheduler's thread.

#include "settings/usersettings.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/workorigin.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"

using kro_native::as_method;

namespace {

using t_setting = std::pair<const t_object *, const t_symbol *>;  // owner, key

std::mutex s_lock;                                 // guards s_kept
std::map<t_setting, std::vector<t_atom>> s_kept;   // the user's values

t_object *kro_object(void)
{
    return _common_symbols && _common_symbols->s_kro ? _common_symbols->s_kro->s_thing : nullptr;
}

// The set filter of a watched preference: the atoms pass unchanged.
kro_int changing_filter(t_object *owner, t_object *attr, kro_int, t_atom *)
{
    if (owner && owner == kro_object())
        preferences_changing(static_cast<t_symbol *>(object_method(attr, _common_symbols->s_getname)));
    return 0;
}

}  // namespace

void settings_changing(t_object *owner, t_symbol *key)
{
    if (!owner || !key)
        return;
    const t_setting setting{owner, key};
    if (!workorigin_current()) {
        std::lock_guard<std::mutex> hold(s_lock);
        s_kept.erase(setting);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_kept.count(setting))
            return;
    }
    // The getter is read outside the lock: it runs its module's code.
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(owner, key, &ac, &av) == KRO_ERR_NONE && ac > 0 && av) {
        std::lock_guard<std::mutex> hold(s_lock);
        s_kept.try_emplace(setting, av, av + ac);
    }
    sysmem_freeptr(av);
}

void preferences_changing(t_symbol *key) { settings_changing(kro_object(), key); }

bool settings_usersvalue(t_object *owner, t_symbol *key, kro_int *ac, t_atom **av)
{
    std::lock_guard<std::mutex> hold(s_lock);
    auto found = s_kept.find(t_setting{owner, key});
    if (found == s_kept.end() || !ac || !av)
        return false;
    const std::vector<t_atom> &value = found->second;
    *av = static_cast<t_atom *>(sysmem_newptr(kro_int(sizeof(t_atom) * value.size())));
    if (!*av)
        return false;
    std::memcpy(*av, value.data(), sizeof(t_atom) * value.size());
    *ac = kro_int(value.size());
    return true;
}

void preferences_watch(t_object *attr)
{
    if (attr)
        attr_addfilterset_proc(attr, as_method(changing_filter));
}

void settings_forgetusersvalues(void)
{
    std::lock_guard<std::mutex> hold(s_lock);
    s_kept.clear();
}
