// usersettings.cpp - the user's values of the settings a document's
// automatic work changed, kept for the files written at quit.
//
// Invariant: an object's key has a kept value exactly when automatic work
// changed it and the user has not changed it since through a setter; the
// value is the one the key had before the first of those changes. A value
// that moved away from what the work left without a setter (a window the
// user moved) is the user's too: it is written as it is. The table is guarded by its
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
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"

using kro_native::as_method;

namespace {

using t_setting = std::pair<const t_object *, const t_symbol *>;  // owner, key

// A setting a document's work changed: the user's value, and the value the
// work left when the setter was told it.
struct t_kept {
    std::vector<t_atom> users;
    std::vector<t_atom> left;  // empty when not told
};

std::mutex s_lock;                          // guards s_kept
std::map<t_setting, t_kept> s_kept;

// Whether two values are the same: numbers by value (a long and a float
// alike), symbols by identity.
bool same_value(kro_int ac, const t_atom *av, const std::vector<t_atom> &v)
{
    if (!av || size_t(ac) != v.size())
        return false;
    for (kro_int i = 0; i < ac; i++) {
        const bool numbers = (av[i].a_type == A_LONG || av[i].a_type == A_FLOAT) &&
                             (v[i].a_type == A_LONG || v[i].a_type == A_FLOAT);
        if (numbers ? atom_getfloat(av + i) != atom_getfloat(&v[i]) : !atom_equal(const_cast<t_atom *>(av + i),
                                                                                  const_cast<t_atom *>(&v[i])))
            return false;
    }
    return true;
}

t_object *kro_object(void)
{
    return _common_symbols && _common_symbols->s_kro ? _common_symbols->s_kro->s_thing : nullptr;
}

// The set filter of a watched preference: the atoms pass unchanged.
kro_int changing_filter(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (owner && owner == kro_object())
        settings_changing(owner, static_cast<t_symbol *>(object_method(attr, _common_symbols->s_getname)), ac, av);
    return 0;
}

}  // namespace

void settings_changing(t_object *owner, t_symbol *key, kro_int ac, const t_atom *av)
{
    if (!owner || !key)
        return;
    const t_setting setting{owner, key};
    std::vector<t_atom> left;
    if (ac > 0 && av)
        left.assign(av, av + ac);
    if (!workorigin_current()) {
        std::lock_guard<std::mutex> hold(s_lock);
        s_kept.erase(setting);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(s_lock);
        auto found = s_kept.find(setting);
        if (found != s_kept.end()) {
            found->second.left = std::move(left);
            return;
        }
    }
    // The getter is read outside the lock: it runs its module's code.
    kro_int nowac = 0;
    t_atom *nowav = nullptr;
    if (object_attr_getvalueof(owner, key, &nowac, &nowav) == KRO_ERR_NONE && nowac > 0 && nowav) {
        std::lock_guard<std::mutex> hold(s_lock);
        s_kept.try_emplace(setting, t_kept{std::vector<t_atom>(nowav, nowav + nowac), std::move(left)});
    }
    sysmem_freeptr(nowav);
}

void preferences_changing(t_symbol *key) { settings_changing(kro_object(), key); }

bool settings_usersvalue(t_object *owner, t_symbol *key, kro_int nowac, const t_atom *nowav, kro_int *ac,
                         t_atom **av)
{
    std::lock_guard<std::mutex> hold(s_lock);
    auto found = s_kept.find(t_setting{owner, key});
    if (found == s_kept.end() || !ac || !av)
        return false;
    const t_kept &kept = found->second;
    if (!kept.left.empty() && !same_value(nowac, nowav, kept.left))
        return false;  // changed since by the user, through no setter
    const std::vector<t_atom> &value = kept.users;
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
