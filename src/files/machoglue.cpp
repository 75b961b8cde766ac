// machoglue.cpp - loads the stub library libkroapi.so.1 and binds the
// exported interface into it (the table: machoglue.h, generated from
// src/files/bindingtable.list).
//
// Invariant: the stub is looked up in one fixed order (beside the program,
// then "../lib", then by its soname), so an installed program always binds
// the copy it was installed with; externals, whose DT_NEEDED names the same
// soname, then resolve to the very copy the program filled, because the
// dynamic loader matches an already loaded library by its soname. Every
// entry point of the stub is optional: a missing stub or setter is skipped
// without a word.
//
// Windows has no stub: externals import the interface from the program's own
// exports (the module "kroplay.exe"), so there is nothing to bind there.
#include "files/machoglue.h"

#include "kro/kro_types.h"
#include "kernel/binbuf_internal.h"

#ifdef _WIN32

void *machoglue_get(const char *name) { return nullptr; }
void machoglue_bindentries(const t_machoglue_entry *entries) {}
void machoglue_init(void) {}
void machoglue_close(void) {}
void machoglue_settable(const t_machoglue_group *groups, int count) {}

#else

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sysmodule.h"

static void *s_machoglue_bundle = nullptr;  // the stub's handle, or null; main thread
static const t_machoglue_group *s_machoglue_groups = nullptr;  // the table to bind; not owned
static int s_machoglue_groupcount = 0;                         // groups in it

// Room for a setter's name: "fset_" and the longest entry name (48 characters).
constexpr size_t k_settername = 64;

typedef void (*t_setter)(const void *address);
typedef void (*t_abiset)(int version);

// The folder of the running program, ending in "/"; empty when unknown.
static std::string program_folder()
{
    char location[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", location, sizeof location - 1);
    if (n <= 0)
        return {};
    std::string path(location, size_t(n));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static void *open_library(const std::string &name) { return sysmodule_open(name.c_str(), nullptr, nullptr); }

void *machoglue_get(const char *name)
{
    if (!name || !*name)
        return nullptr;
    std::string folder = program_folder();
    void *handle = nullptr;
    if (!folder.empty()) {
        handle = open_library(folder + name);
        if (!handle)
            handle = open_library(folder + "../lib/" + name);
    }
    return handle ? handle : open_library(name);
}

void machoglue_bindentries(const t_machoglue_entry *entries)
{
    if (!s_machoglue_bundle || !entries)
        return;
    char setter[k_settername] = "fset_";
    constexpr size_t prefix = 5;  // strlen("fset_"), kept in place for every entry
    for (const t_machoglue_entry *e = entries; e->name; e++) {
        size_t length = std::strlen(e->name);
        if (length >= sizeof setter - prefix)
            continue;  // no such setter can exist
        std::memcpy(setter + prefix, e->name, length + 1);
        if (auto set = reinterpret_cast<t_setter>(sysmodule_symbol(s_machoglue_bundle, setter)))
            set(e->address);
    }
}

void machoglue_init(void)
{
    s_machoglue_bundle = machoglue_get(KROAPI_SONAME);
    if (!s_machoglue_bundle)
        return;
    if (auto abi = reinterpret_cast<t_abiset>(sysmodule_symbol(s_machoglue_bundle, "abi_set")))
        abi(KRO_API_VERSION);
    for (int i = 0; i < s_machoglue_groupcount; i++)
        s_machoglue_groups[i].bind();
}

void machoglue_settable(const t_machoglue_group *groups, int count)
{
    s_machoglue_groups = groups;
    s_machoglue_groupcount = groups ? count : 0;
}

void machoglue_close(void)
{
    if (!s_machoglue_bundle)
        return;
    sysmodule_close(s_machoglue_bundle);
    s_machoglue_bundle = nullptr;
}

#endif
