// textprefs.cpp - the preferences folder, text preference files and the
// recent-files list.
//
// Invariant: every function that takes a message buffer of
// textpreferences_open frees it, whatever happens; a preference file is only
// emptied once it could be opened for writing. The recent-files list stays
// empty in the player edition: nothing ever adds to it.
#include "kro/textprefs.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kernel/pathhooks.h"
#include "kernel/settingsfile.h"
#include "kernel/textprefs_internal.h"
#include "kernel/tempfile.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/eval.h"
#include "kro/fileformat.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "platform/fsprims.h"
#include "platform/prefsfolder.h"
#include "platform/sysprims.h"
#include "kernel/menuhooks.h"
#include "kernel/binbuf_internal.h"
#include "kernel/fileformat_internal.h"
#include "kernel/console_internal.h"
#include "kernel/eval_internal.h"
#include "kernel/sysfile_internal.h"

namespace {

constexpr kro_int kNameMax = 255;  // longest preference file name kept, in bytes
constexpr const char *kOldAppFolder = "kroplay Folder";

}  // namespace

static std::string s_testfolder;                // stands for the user's preferences folder when set; main thread
static t_linklist *s_recent_list = nullptr;     // t_recentfile blocks (flags 4); made on first enumeration
static bool s_recent_inited = false;            // the list was made and its file read

//==============================================================================
// The preferences folder.

void textpreferences_setfolder(const char *folder)
{
    s_testfolder = folder ? folder : "";
}

// The user's application-data folder: the test folder, else the system's.
// Empty when none can be named.
static std::string user_folder(void)
{
    if (!s_testfolder.empty())
        return s_testfolder;
    return prefsfolder_appdata();
}

static bool is_folder(const std::string &path)
{
    return sysprim_kind(path.c_str(), true) == SYSPRIM_FOLDER;
}

// The path id of an existing folder -> 0, or the look-up's status.
static int16_t folder_id(const std::string &folder, int16_t *path)
{
    char name[KRO_FILENAME_MAX];
    int16_t id = 0;
    int16_t err = kro_upcall_or(-1, kro_pathhooks.path_frompathname, folder.c_str(), &id, name);
    if (err == 0 && name[0])
        err = -1;  // not a folder after all
    if (err == 0 && path)
        *path = id;
    return err;
}

// The path id of the folder that holds the preferences folders: the
// application-data folder (made first when missing and create is set), or
// the maker's folder in it where the system has one, made whenever it is
// missing (-1 when that fails).
static int16_t user_folder_id(kro_int create, int16_t *path)
{
    std::string folder = user_folder();
    if (folder.empty())
        return -1;
    if (!is_folder(folder)) {
        std::error_code ec;
        if (!create || !std::filesystem::create_directories(fsprim_fspath(folder), ec))
            return ec ? int16_t(ec.value()) : int16_t(ENOENT);
    }
    if (const char *maker = prefsfolder_maker(); *maker) {
        if (!fsprim_issep(folder.back()))
            folder += fsprim_separator;
        folder += maker;
        if (!is_folder(folder) && sysprim_mkdir(folder.c_str()) != 0)
            return -1;
    }
    return folder_id(folder, path);
}

int16_t preferences_subpath(const char *name, int16_t parent, kro_int create, int16_t *path)
{
    if (!name || !*name)
        return -1;
    char full[KRO_PATH_MAX];
    if (kro_upcall_or(-1, kro_pathhooks.path_tonativename, parent, name, full) != 0)
        return -1;
    if (!is_folder(full)) {
        if (!create)
            return -1;
        if (sysprim_mkdir(full) != 0)
            return int16_t(errno);
    }
    return folder_id(full, path);
}

int16_t preferences_path(const char *name, kro_int create, int16_t *path)
{
    int16_t user = 0;
    int16_t err = user_folder_id(create, &user);
    if (err != 0)
        return err;
    return preferences_subpath(prefsfolder_name(name).c_str(), user, create, path);
}

int16_t preferences_oldpath(const char *name, int16_t *path)
{
    int16_t user = 0;
    int16_t err = user_folder_id(0, &user);
    if (err != 0)
        return err;
    std::string folder = name && *name ? prefsfolder_name(name) : std::string(kOldAppFolder);
    return preferences_subpath(folder.c_str(), user, 0, path);
}

//==============================================================================
// Writing text preference files.

// The native name of the file name of folder path, or empty.
static std::string native_of(const char *name, int16_t path)
{
    char native[KRO_PATH_MAX];
    return name && kro_upcall_or(-1, kro_pathhooks.path_tonativename, path, name, native) == 0 ? std::string(native)
                                                                                              : std::string();
}

t_binbuf *textpreferences_open(void)
{
    return binbuf_new();
}

// Appends one message: the leading symbols, then the format's values.
static void add_line(t_binbuf *b, t_symbol *first, t_symbol *second, const char *format, va_list ap)
{
    if (!b)
        return;
    t_atom atoms[2 + EVAL_FORMAT_MAXATOMS];
    kro_int n = 0;
    for (t_symbol *s : {first, second})
        if (s)
            atom_setsym(&atoms[n++], s);
    n += format ? eval_formatatoms(format, ap, atoms + n) : 0;
    binbuf_insert(b, nullptr, n, atoms);
}

void textpreferences_add(t_binbuf *b, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    add_line(b, _common_symbols->s_kro, nullptr, format, ap);
    va_end(ap);
}

void textpreferences_addraw(t_binbuf *b, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    add_line(b, nullptr, nullptr, format, ap);
    va_end(ap);
}

void textpreferences_addoption(t_binbuf *b, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    add_line(b, _common_symbols->s_kro, gensym("setoption"), format, ap);
    va_end(ap);
}

void textpreferences_addrect(t_binbuf *b, const char *name, int16_t a, int16_t bb, int16_t c, int16_t d)
{
    if (!b)
        return;
    t_atom atoms[6];
    atom_setsym(&atoms[0], _common_symbols->s_kro);
    atom_setsym(&atoms[1], gensym(name ? name : ""));
    const int16_t values[4] = {a, bb, c, d};
    for (int i = 0; i < 4; i++)
        atom_setlong(&atoms[2 + i], values[i]);
    binbuf_insert(b, nullptr, 6, atoms);
}

int16_t textpreferences_closetohandle(t_binbuf *b, t_handle *h, kro_int *size)
{
    if (h)
        *h = nullptr;
    if (size)
        *size = 0;
    t_handle text = b ? sysmem_newhandle(0) : nullptr;
    kro_int length = 0;
    bool ok = text && binbuf_totext(b, text, &length) == 0;
    if (b)
        freeobject(reinterpret_cast<t_object *>(b));
    if (!ok || !h) {
        sysmem_freehandle(text);
        return ok ? int16_t(0) : int16_t(-1);
    }
    *h = text;
    if (size)
        *size = length;
    return 0;
}

int16_t textpreferences_close(t_binbuf *b, const char *name, int16_t path)
{
    t_handle text = nullptr;
    kro_int length = 0;
    int16_t err = textpreferences_closetohandle(b, &text, &length);
    if (err != 0)
        return err;
    // The new version replaces the file only once it is complete.
    err = !settingsfile_writable(native_of(name, path).c_str(), name)
              ? k_settingsfile_held
              : file_replacein(name, path, [text](t_filehandle f) {
                    return sysfile_writetextfile(f, text, SYSFILE_TEXT_BREAK_NATIVE);
                });
    sysmem_freehandle(text);
    if (err != 0 && err != k_settingsfile_held)
        sysfile_posterror_writing(err, name);
    return err;
}

//==============================================================================
// Reading text preference files.

int16_t textpreferences_default(void)
{
    bug("textprefernces_default: not longer supported");
    return -1;
}

// Posts the line that refuses one message of the file name.
static void refuse(const char *name, const std::vector<t_atom> &message)
{
    std::string text;
    for (size_t i = 0; i < message.size() && i < 2; i++) {
        if (i)
            text += ' ';
        binbuf_spellatom(text, &message[i]);
    }
    error("%s: %s: not a setting of this file, not run", name, text.c_str());
}

// Whether a message may be evaluated: allow takes it, and it holds no comma
// (which would start another message to the same receiver) and no dollar
// argument.
static bool allowed(const std::vector<t_atom> &message, t_textprefs_allow allow)
{
    for (const t_atom &a : message)
        if (a.a_type == A_COMMA || a.a_type == A_DOLLAR || a.a_type == A_DOLLSYM)
            return false;
    return allow(kro_int(message.size()), message.data());
}

// The messages of b that allow takes, in a new buffer (null without memory);
// the others are refused on the console.
static t_binbuf *filtered(t_binbuf *b, const char *name, t_textprefs_allow allow)
{
    t_binbuf *out = binbuf_new();
    if (!out)
        return nullptr;
    std::vector<t_atom> message;
    kro_int type = 0, offset = 0;
    t_atom a;
    bool more = true;
    while (more) {
        more = binbuf_getatom(b, &type, &offset, &a) == 0;
        if (more && a.a_type != A_SEMI) {
            message.push_back(a);
            continue;
        }
        if (message.empty())
            continue;
        if (allowed(message, allow))
            binbuf_insert(out, nullptr, kro_int(message.size()), message.data());
        else
            refuse(name, message);
        message.clear();
    }
    return out;
}

// Evaluates the text file: each message (that allow takes, when given) goes
// to the object bound to its first symbol. A file that is not a regular file
// of a settings file's size, or that cannot be read, is kept under another
// name (it is written again at quit). 0, or -1 when nothing was evaluated.
static int16_t evaluate_file(const char *name, int16_t path, t_textprefs_allow allow)
{
    const std::string native = native_of(name, path);
    if (!settingsfile_readable(native.c_str(), name)) {
        settingsfile_keep(native.c_str(), name);
        return -1;
    }
    t_binbuf *b = binbuf_new();
    if (!b)
        return -1;
    const bool read = binbuf_read(b, name, path, 0) == 0;
    t_binbuf *run = read && allow ? filtered(b, name, allow) : b;
    if (run)
        binbuf_loadeval(run, 0, nullptr, nullptr);
    if (run && run != b)
        freeobject(reinterpret_cast<t_object *>(run));
    freeobject(reinterpret_cast<t_object *>(b));
    if (!read)
        settingsfile_keep(native.c_str(), name);
    return read ? 0 : -1;
}

// textpreferences_read, evaluating only what allow takes when it is given.
static int16_t read_file(const char *name, int16_t path, kro_int flags, t_textprefs_allow allow)
{
    if (path != 0)
        return 0;
    int16_t prefs = 0;
    int16_t err = preferences_path("", 1, &prefs);
    char kept[kNameMax + 1];
    strncpy_zero(kept, name ? name : "", sizeof kept);
    if (err == 0 && (!kept[0] || kro_upcall_or(-1, kro_pathhooks.path_itemkind, kept, prefs) != 0))
        err = -1;
    if (err == 0)
        err = evaluate_file(kept, prefs, allow);
    if (err != 0)
        return flags ? textpreferences_default() : err;
    return 0;
}

int16_t textpreferences_read(const char *name, int16_t path, kro_int flags)
{
    return read_file(name, path, flags, nullptr);
}

int16_t textpreferences_readsome(const char *name, t_textprefs_allow allow)
{
    return read_file(name, 0, 0, allow);
}

//==============================================================================
// Recent files.

// The step that would store an entry: the player edition keeps none.
static int16_t recent_store(t_symbol *name, int16_t path, t_fourcc type, kro_int time)
{
    return 0;
}

static kro_int now_seconds(void)
{
    return kro_int(std::time(nullptr));
}

int16_t recent_add(const char *name, int16_t path, t_fourcc type, int16_t flag)
{
    return recent_store(gensym(name ? name : ""), path, type, now_seconds());
}

kro_int recent_recentfile(t_symbol *type, t_symbol *pathname, kro_int time)
{
    t_fourcc code = 0;
    fileformat_symtofiletype(type, &code);
    char name[KRO_FILENAME_MAX];
    int16_t path = 0;
    if (!pathname || kro_upcall_or(-1, kro_pathhooks.path_frompathname, pathname->s_name, &path, name) != 0)
        return 0;
    recent_store(gensym(name), path, code, time ? time : now_seconds());
    return 0;
}

// Whether a message of the recent-files file is one of its lines.
static bool is_recent_line(kro_int ac, const t_atom *av)
{
    return ac >= 2 && av[0].a_type == A_SYM && av[0].a_w.w_sym == _common_symbols->s_kro && av[1].a_type == A_SYM &&
           av[1].a_w.w_sym == gensym("recentfile");
}

static void recent_init(void)
{
    s_recent_inited = true;
    s_recent_list = linklist_new();
    linklist_flags(s_recent_list, LINKLIST_FLAG_MEMORY);
    int16_t prefs = 0;
    preferences_path("", 1, &prefs);
    textpreferences_readsome(TEXTPREFS_RECENTFILE, is_recent_line);
}

void recent_enumerate(t_object *menu, t_symbol *command)
{
    if (!s_recent_inited)
        recent_init();
    kro_upcall(kro_menuhooks.jmenu_clearenums, menu, command);
    for (kro_int i = 0; i < linklist_getsize(s_recent_list); i++) {
        auto *entry = static_cast<t_recentfile *>(linklist_getindex(s_recent_list, i));
        entry->r_item = kro_upcall(kro_menuhooks.jmenu_addenum, menu, command, entry->r_name->s_name);
    }
}

t_recentfile *recent_fromcmd(kro_int item)
{
    for (kro_int i = 0; i < linklist_getsize(s_recent_list); i++) {
        auto *entry = static_cast<t_recentfile *>(linklist_getindex(s_recent_list, i));
        if (entry->r_item == item)
            return entry;
    }
    return nullptr;
}

void recent_save(void) {}

int16_t recent_writeline(const t_recentfile *entry, t_handle h)
{
    if (!entry || !h)
        return -1;
    char full[KRO_PATH_MAX];
    int16_t err = kro_upcall_or(-1, kro_pathhooks.path_tonativename, entry->r_path, entry->r_name->s_name, full);
    if (err != 0)
        return err;
    t_symbol *type = nullptr;
    fileformat_filetypetosym(entry->r_type, &type);
    t_atom a;
    std::string line = "kro recentfile ";
    atom_setsym(&a, type);
    binbuf_spellatom(line, &a);
    line += ' ';
    atom_setsym(&a, gensym(full));
    binbuf_spellatom(line, &a);
    line += ' ' + std::to_string(entry->r_time) + ";\n";
    return sysmem_ptrandhand(line.data(), h, kro_int(line.size())) == 0 ? int16_t(0) : int16_t(-1);
}

void recent_prune(t_linklist *list)
{
    kro_int oldest = -1;
    const t_recentfile *found = nullptr;
    for (kro_int i = 0; i < linklist_getsize(list); i++) {
        auto *entry = static_cast<const t_recentfile *>(linklist_getindex(list, i));
        if (!found || entry->r_time < found->r_time) {
            found = entry;
            oldest = i;
        }
    }
    if (found)
        linklist_deleteindex(list, oldest);
}

t_recentfile *recent_find(t_linklist *list, t_symbol *name, int16_t path, t_fourcc type)
{
    for (kro_int i = 0; i < linklist_getsize(list); i++) {
        auto *entry = static_cast<t_recentfile *>(linklist_getindex(list, i));
        if (entry->r_name == name && entry->r_path == path && entry->r_type == type)
            return entry;
    }
    return nullptr;
}

kro_int recent_isnewer(const t_recentfile *a, const t_recentfile *b)
{
    return a && b && a->r_time > b->r_time;
}
