// external.cpp - loading externals: from an open collective, as a bundle (an
// ELF shared object, bare or in a ".qzo" folder; on Windows a ".qze"
// library), and the refusals of the code-fragment road this system has no
// loader for.
//
// Invariant: an external's main runs inside one c_setup/c_install bracket
// with "#I" bound to the class name, and "#I" is unbound again on every road
// out; it runs once per library and run. A file that fails is entered in the failure cache, which the
// low-priority queue empties, so each pass of the main thread tries it once.
// An external is run only from files and folders that only the user (or the
// administrator) can change. The capture of standard error lives in the
// private temporary folder and is deleted after its lines are posted (Windows: the loader's error number is
// posted instead, and nothing is captured). Main thread only.
#include "kro/external.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/path_internal.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/kroglobals.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/hashtab.h"
#include "kro/locatefile.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/xpcoll.h"
#include "platform/sysmodule.h"
#include "platform/sysprims.h"
#include "files/typecodes.h"
#include "files/xpcoll_internal.h"
#include "kernel/fileformat_internal.h"
#include "obex/class_internal.h"
#include "kernel/classic_internal.h"
#include "files/external_internal.h"
#include "kernel/console_internal.h"
#include "kernel/symbol_internal.h"
#ifdef _WIN32
#include "platform/externalmodules.h"
#endif

namespace {

constexpr kro_int k_failslots = 59;   // slots of the failure cache
constexpr size_t k_external_pathsize = 2048;   // bytes of a full path name
constexpr size_t k_capturelines = 256;  // bytes of one captured line read back
constexpr const char *k_bundlesuffix = ".qzo";

t_hashtab *s_external_loadfailhash = nullptr;  // full path name -> 1; made on first use; main thread
#ifndef _WIN32
std::string s_install_filepath;                // the capture file's native name, empty when none
int s_stderr_saved = -1;                       // duplicate of descriptor 2 while a capture runs, else -1
#endif

typedef int (*t_externalmain)(void *bundle);

std::vector<t_symbol *> s_installing;  // classes whose external's main is running, outermost first; main thread
std::unordered_set<void *> s_mains_run;  // the libraries whose main has run (they stay loaded); main thread

// Whether the main of classname's external is running now (it asks for an
// object of its own class before it has made the class): posts why nothing
// is loaded, so its set-up runs once instead of without end.
bool setup_running(const char *classname)
{
    for (t_symbol *running : s_installing)
        if (running == gensym(classname)) {
            error("%s: the class's set-up makes an object of its own class, not run again", classname);
            return true;
        }
    return false;
}

// The native name of item name in path, or false.
bool native_of(const char *name, int16_t path, std::string &native)
{
    return name && *name && path <= 0 && path_item_native(path, name, native);
}

#ifndef _WIN32
bool is_elf(const std::string &native)
{
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char magic[4] = {};
    bool elf = ::read(fd, magic, 4) == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
    ::close(fd);
    return elf;
}

// Whether name in path is a bundle: a ".qzo" folder, an ELF file or a file
// whose suffix is registered for externals. *suffix gets the name's suffix,
// *type the type of that suffix (0 when none).
bool is_bundle(const char *name, int16_t path, char *suffix, t_fourcc *type)
{
    std::string native;
    struct stat st;
    if (!native_of(name, path, native) || stat(native.c_str(), &st) != 0)
        return false;
    fileformat_suffix(name, suffix);
    *type = *suffix ? fileformat_suffixtotype(gensym(suffix)) : 0;
    if (S_ISDIR(st.st_mode))
        return *type == k_ilax;
    return S_ISREG(st.st_mode) && (*type == k_ilax || is_elf(native));
}

// The executable of a bundle: the file itself, or for a folder
// "Contents/MacOS/<name without suffix>". -1 when the bundle itself cannot be
// reached, 1 when a folder holds no executable, else 0.
int bundle_executable(const char *name, int16_t path, std::string &exe)
{
    std::string native;
    struct stat st;
    if (!native_of(name, path, native) || stat(native.c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        exe = native;
        return 0;
    }
    char stem[k_external_pathsize];
    std::snprintf(stem, sizeof stem, "%s", name);
    const t_fourcc externals[] = {k_ilax};
    fileformat_stripsuffix(stem, externals, 1);
    exe = native + "/Contents/MacOS/" + stem;
    return stat(exe.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 0 : 1;
}

// Why the external whose executable is exe may not be run, or empty. The
// rule ssh applies to its own files: the executable belongs to the user or
// to the administrator, and neither it nor any folder from its own up to the
// one that holds the bundle may be written by every user; otherwise anybody
// could have put code there (beside a document in a shared folder, say).
std::string untrusted(const std::string &bundle, const std::string &exe)
{
    sysprim_owner owner = {};
    if (!sysprim_ownerof(exe.c_str(), &owner))
        return exe + " cannot be examined";
    if (!owner.by_user && !owner.by_root)
        return exe + " belongs to another user";
    if (owner.world_writable)
        return exe + " is writable by every user";
    const std::string last = path_native_parent(bundle);
    for (std::string folder = path_native_parent(exe);; folder = path_native_parent(folder)) {
        if (!sysprim_ownerof(folder.c_str(), &owner))
            return folder + " cannot be examined";
        if (owner.world_writable)
            return folder + " is writable by every user";
        if (folder == last || path_native_parent(folder) == folder)
            return std::string();
    }
}

#endif
// Runs the external's main inside the class-installation bracket, once per
// library: the same library loaded again (a name asked for by several
// look-ups, or another box, when its main defined no class of that name)
// counts as loaded without its set-up running a second time.
void install_external(t_externalmain entry, void *bundle, const char *name, const char *classname, int16_t path)
{
    if (!s_mains_run.insert(bundle).second)
        return;
    t_symbol *cls = gensym(classname);
    t_symbol *hash_i = gensym("#I");
    t_messlist holder = {};
    holder.m_sym = cls;
    symbol_bindvalue(hash_i, cls);  // a class name, not an object: no send reaches it
    c_setup(&holder, cls, path, gensym(name));
    s_installing.push_back(cls);
    struct Installed {
        ~Installed() { s_installing.pop_back(); }
    } installed;  // also when a stack recovery unwinds through main
    entry(bundle);
    c_install(nullptr);
    hash_i->s_thing = nullptr;
}

#ifndef _WIN32
// Loads the executable with standard error captured; the handle or null
// (the loader's own words then wait in the capture).
void *open_executable(const std::string &exe)
{
    install_openredirect();
    std::string why;
    void *handle = sysmodule_open(exe.c_str(), nullptr, &why);
    if (!handle)
        std::fprintf(stderr, "%s\n", why.c_str());
    install_closeredirect();
    return handle;
}

#endif
void clear_from_queue(void *, t_symbol *, int16_t, t_atom *) { external_loadfailclear(); }

#ifndef _WIN32
// Deletes the capture file, so nothing of it stays in the private folder.
void discard_capture()
{
    if (s_install_filepath.empty())
        return;
    unlink(s_install_filepath.c_str());
    s_install_filepath.clear();
}

#endif
}  // namespace

//==============================================================================
// Loading.

#ifndef _WIN32
int16_t external_load(const char *name, int16_t path, t_symbol *objectname)
{
    if (!name || !objectname)
        return -1;
    if (xpcoll_extload(name, objectname, path) == 0)
        return 0;
    char suffix[FILEFORMAT_SUFFIX_MAX];
    t_fourcc type = 0;
    if (is_bundle(name, path, suffix, &type)) {
        if (type != k_ilax && std::strcmp(suffix, k_bundlesuffix) != 0)
            return -1;
        return external_bundleload(nullptr, name, objectname->s_name, path);
    }
    // No resource forks on this system: nothing else can hold code.
    error("%s: unknown external object type", name);
    return -1;
}

int16_t external_bundleload(t_handle memory, const char *name, const char *classname, int16_t path)
{
    if (memory) {
        error("can't load extern %s from memory", name ? name : "");
        return -1;
    }
    if (!name || !classname || external_loadfailcheck(path, name) || setup_running(classname))
        return -1;
    std::string exe;
    int reached = bundle_executable(name, path, exe);
    if (reached < 0)
        return -1;  // no such file: the caller reports the name
    if (reached > 0) {
        error("%s: unable to create object bundle", classname);
        external_loadfailset(path, name);
        return -1;
    }
    std::string bundle_native;
    native_of(name, path, bundle_native);
    const std::string why = untrusted(bundle_native, exe);
    if (!why.empty()) {
        error("%s: not loaded, %s", classname, why.c_str());
        external_loadfailset(path, name);
        return -1;
    }
    void *bundle = open_executable(exe);
    if (!bundle) {
        error("%s: unable to load object bundle executable", classname);
        install_postredirect();
        external_loadfailset(path, name);
        return -1;
    }
    auto entry = reinterpret_cast<t_externalmain>(sysmodule_symbol(bundle, "main"));
    if (!entry) {
        sysmodule_close(bundle);
        error("%s: unable to load extern, object has no 'main' function", classname);
        external_loadfailset(path, name);
        return -1;
    }
    discard_capture();  // what a loaded external wrote is not shown
    install_external(entry, bundle, name, classname, path);
    return 0;  // the external stays loaded for the rest of the run
}

#else
// A ".qze" library: put on the module list once loaded (kept until quit, also
// without a main) and its main run inside the installation bracket.
static int16_t load_library(const char *name, int16_t path, const char *classname)
{
    if (external_loadfailcheck(path, name) || setup_running(classname))
        return -1;
    std::string native;
    if (!native_of(name, path, native) || sysprim_kind(native.c_str(), true) != SYSPRIM_FILE)
        return -1;  // no such file: the caller reports the name
    void *module = nullptr;
    t_externalentry entry = external_loadmodule(native.c_str(), classname, &module);
    if (!entry) {
        external_loadfailset(path, name);
        return -1;
    }
    install_external(entry, module, name, classname, path);
    return 0;
}

int16_t external_load(const char *name, int16_t path, t_symbol *objectname)
{
    if (!name || !objectname)
        return -1;
    if (xpcoll_extload(name, objectname, path) == 0)
        return 0;
    return load_library(name, path, objectname->s_name);
}

int16_t external_bundleload(t_handle memory, const char *name, const char *classname, int16_t path)
{
    if (memory) {
        error("can't load extern %s from memory", name ? name : "");
        return -1;
    }
    if (!name || !classname)
        return -1;
    return load_library(name, path, classname);
}
#endif

t_symbol *external_fragload(t_handle memory, const char *name, const char *classname, int16_t path,
                            kro_int findmember)
{
    if (g_kro_nocfmload.load()) {
        char full[k_external_pathsize] = "";
        if (path > 0 || !name || path_topathname(path, name, full) != 0)
            std::snprintf(full, sizeof full, "%s", name ? name : "");
        error("%s: loading old CFM externals disabled", full);
        return nullptr;
    }
    error("can't fragload %s (missing %s), err %d", classname ? classname : "", "", -1);
    return nullptr;
}

kro_int GetFragmentOffsetAndSize(const void *filespec, const char *member, kro_int *offset, kro_int *length)
{
    return -1;
}

void external_close(int16_t refnum) {}

kro_int force_install(void)
{
    bug("force_install: no longer supported");
    return 0;
}

void *resource_install(const char *name)
{
    char found[k_external_pathsize];
    int16_t path = 0;
    t_fourcc type = 0;
    const t_fourcc externals[] = {k_ilax, k_ilaf};
    std::snprintf(found, sizeof found, "%s", name ? name : "");
    if (!name || locatefile_extended(found, &path, &type, externals, 2) != 0) {
        error("can't find %s to install", name ? name : "");
        return nullptr;
    }
    error("can't fragload %s, err %d", found, -1);
    return nullptr;
}

//==============================================================================
// The failure cache.

void external_loadfailset(int16_t path, const char *name)
{
    char full[k_external_pathsize];
    if (!name || path_topathname(path, name, full) != 0)
        return;
    if (!s_external_loadfailhash) {
        s_external_loadfailhash = hashtab_new(k_failslots);
        if (!s_external_loadfailhash)
            return;
        hashtab_flags(s_external_loadfailhash, HASHTAB_FLAG_DATA);
    }
    hashtab_store(s_external_loadfailhash, gensym(full), reinterpret_cast<t_object *>(kro_word(1)));
    defer_low(nullptr, kro_native::as_method(clear_from_queue), nullptr, 0, nullptr);
}

kro_int external_loadfailcheck(int16_t path, const char *name)
{
    char full[k_external_pathsize];
    if (!s_external_loadfailhash || !name || path_topathname(path, name, full) != 0)
        return 0;
    t_object *value = nullptr;
    return hashtab_lookup(s_external_loadfailhash, gensym(full), &value) == 0 ? 1 : 0;
}

void external_loadfailclear(void)
{
    if (s_external_loadfailhash)
        hashtab_clear(s_external_loadfailhash);
}

//==============================================================================
// Capturing standard error.

#ifndef _WIN32
// Makes the capture file in the private temporary folder: false when none.
static bool choose_capture_file()
{
    std::string folder;
    if (!path_folder_native(path_tempfolder(), folder))
        return false;
    std::string pattern = folder + "/stderr-XXXXXX";
    int fd = mkstemp(pattern.data());  // O_EXCL, mode 0600
    if (fd < 0)
        return false;
    ::close(fd);
    s_install_filepath = pattern;
    return true;
}

void install_openredirect(void)
{
    if (s_install_filepath.empty() && !choose_capture_file())
        return;
    if (s_stderr_saved >= 0)
        return;
    int fd = ::open(s_install_filepath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    std::fflush(stderr);
    s_stderr_saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (s_stderr_saved >= 0)
        dup2(fd, 2);
    ::close(fd);
}

void install_closeredirect(void)
{
    if (s_stderr_saved < 0)
        return;
    std::fflush(stderr);
    dup2(s_stderr_saved, 2);
    ::close(s_stderr_saved);
    s_stderr_saved = -1;
}

void install_postredirect(void)
{
    if (s_install_filepath.empty())
        return;
    if (FILE *in = std::fopen(s_install_filepath.c_str(), "re")) {
        char line[k_capturelines];
        while (std::fgets(line, sizeof line, in)) {
            line[std::strcspn(line, "\n")] = 0;
            if (*line)
                post(" %s", line);
        }
        std::fclose(in);
    }
    discard_capture();
}

#else
// The Windows loader has no words to capture: its error number is posted.
void install_openredirect(void) {}
void install_closeredirect(void) {}
void install_postredirect(void) {}
#endif

//==============================================================================
// Objects of loaded classes.

void *auxtable_search(kro_int *found, t_symbol *s, kro_int ac, t_atom *av)
{
    t_class *c = s ? class_getifloaded_casefree(_common_symbols->s_box, s) : nullptr;
    bool low = g_kro_memislow.load() != 0;
    if (found)
        *found = (c || low) ? 1 : 0;
    if (!c || low)
        return nullptr;
    return object_new_typed(_common_symbols->s_box, c->c_sym, ac, av);
}

void *auxtable_checkname(const char *filename, kro_int ac, t_atom *av)
{
    t_class *c = filename ? class_findbyname_casefree(_common_symbols->s_box, gensym(filename)) : nullptr;
    return c ? object_new_typed(_common_symbols->s_box, c->c_sym, ac, av) : nullptr;
}

t_symbol *auxtable_checksym(t_symbol *s)
{
    t_class *c = s ? class_findbyname_casefree(_common_symbols->s_box, s) : nullptr;
    return c ? c->c_sym : nullptr;
}

kro_int IsExternal(t_symbol *classname) { return classname_isexternal(classname); }

int16_t external_vol(t_symbol *classname) { return classname_getpath(classname); }
