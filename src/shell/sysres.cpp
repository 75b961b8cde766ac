// sysres.cpp - the process-wide table of string lists by resource id. The
// table keeps the caller's pointer (plain data, never freed here); a string
// is copied out with its length byte turned into a terminating zero.
// Main thread only.
#include "kro/sysres.h"
#include "shell/sysres_internal.h"

#include <cstring>
#include <map>

namespace {

std::map<kro_int, const unsigned char *> *s_sysres_stringtab = nullptr; // id -> list; not owned, never freed

std::map<kro_int, const unsigned char *> &stringtab()
{
    if (!s_sysres_stringtab)
        s_sysres_stringtab = new std::map<kro_int, const unsigned char *>;
    return *s_sysres_stringtab;
}

} // namespace

extern "C" {

kro_int sysres_addstring(const void *list, kro_int id)
{
    if (list)
        stringtab()[id] = static_cast<const unsigned char *>(list);
    return 0;
}

kro_int sysres_getstring(kro_int id, kro_int n, char *out)
{
    if (out)
        *out = 0;
    auto found = stringtab().find(id);
    if (found == stringtab().end())
        return -1;
    const unsigned char *p = found->second;
    int16_t count = 0;
    std::memcpy(&count, p, sizeof count);
    if (n < 1)
        n = 1;
    if (n > count)
        return -1;
    p += sizeof count;
    for (kro_int i = 1; i < n; i++)
        p += 1 + p[0];
    if (out) {
        std::memcpy(out, p + 1, p[0]);
        out[p[0]] = 0;
    }
    return 0;
}

} // extern "C"
