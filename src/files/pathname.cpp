// pathname.cpp - path names: the system's full names ("Boot:/a/b"), their
// separator styles and forms (path_nameconform), the conversions between
// names and (file name, path id) pairs, URLs, and the small name utilities.
//
// Invariant: ':', '/' and '\' are separators wherever a name is scanned, and a
// converted name never exceeds KRO_PATH_MAX - 1 bytes. Linux has one volume,
// "/", named PATH_BOOT_VOLUME; other volume names become "/Volumes/<name>".
// On Windows the volumes are the drives: "C:/a/b" is the full name of the
// native "C:\a\b", the boot volume is the system folder's drive, and the
// native forms of path_nameconform are the absolute form.
// Full names are built straight from the native names (no separator rewrite),
// so file names that hold ':' or '\' survive the round trip through
// path_topathname and path_frompathname.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "files/path_internal.h"
#include "kro/charset.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/locatefile.h"
#include "kro/pathlist.h"
#include "files/pathlist_internal.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"
#include "kernel/binbuf_internal.h"
#include "kernel/symbol_internal.h"

// Longest converted name, without its zero byte.
static const size_t kPathNameMax = KRO_PATH_MAX - 1;

static bool is_sep(char c) { return c == ':' || c == '/' || c == '\\'; }

//==============================================================================
// Styles.

namespace {

// The texts of one separator style.
struct Style {
    char sep;             // the separator
    const char *root;     // prefix of a boot-relative name
    const char *relative; // prefix of a name relative to the application folder
    const char *volume;   // what follows a volume name ("%s" + this)
};

// The kinds of an input name.
enum class Kind { Relative, Boot, Base, Volume, Empty };

}  // namespace

static const Style kColonStyle = {':', "^:", ":", ":"};
static const Style kBackslashStyle = {'\\', "\\", ".\\", ":\\"};
static const Style kSlashStyle = {'/', "/", "./", ":/"};

static const Style &style_of(int16_t style)
{
    return style == PATH_STYLE_COLON ? kColonStyle : style == PATH_STYLE_BACKSLASH ? kBackslashStyle : kSlashStyle;
}

// Whether native names begin with a drive (Windows).
static bool drive_names() { return fsprim_separator == '\\'; }

// The boot volume's name, read once.
static const std::string &boot_volume()
{
    static const std::string name = fsprim_bootvolume();
    return name;
}

void path_getboot(void) { (void)boot_volume(); }

//==============================================================================
// path_nameconform.

// "/Volumes/<name>/rest" (second to eighth characters "Volumes") becomes
// "<name>" in the volume form followed by the rest.
static std::string rewrite_volumes(const std::string &in, const Style &st)
{
    if (in.size() <= 8 || in.compare(1, 7, "Volumes") != 0)
        return in;
    size_t end = 9;
    while (end < in.size() && !is_sep(in[end]))
        end++;
    std::string volume = in.substr(9, end - 9);
    while (end < in.size() && is_sep(in[end]))
        end++;
    return volume + st.volume + in.substr(end);
}

// The length of the first component (up to the first separator).
static size_t first_component(const std::string &in)
{
    size_t n = 0;
    while (n < in.size() && !is_sep(in[n]) && n < kPathNameMax)
        n++;
    return n;
}

static Kind kind_of(const std::string &in, size_t &restat, size_t &component)
{
    int16_t prefix = 0;
    component = 0;
    if (in.empty())
        return restat = 0, Kind::Empty;
    if (path_nameisrelative(in.c_str(), &prefix))
        return restat = size_t(prefix), Kind::Relative;
    if (in[0] == '^' || in[0] == '/' || in[0] == '\\') {
        restat = in.size() > 1 && is_sep(in[1]) ? 2 : 1;
        return Kind::Boot;
    }
    component = first_component(in);
    restat = component;
    for (int skipped = 0; skipped < 2 && restat < in.size() && is_sep(in[restat]); skipped++)
        restat++;
    bool base = component == 3 && (in[0] == 'Q' || in[0] == 'q') && in.compare(1, 2, "37") == 0;
    return base ? Kind::Base : Kind::Volume;
}

// Appends text to out, every separator written as sep, up to kPathNameMax bytes.
static void append_converted(std::string &out, const std::string &text, char sep)
{
    for (char c : text) {
        if (out.size() >= kPathNameMax)
            break;
        out += is_sep(c) ? sep : c;
    }
}

// The full name of a folder id in the style (form 0), with a final separator;
// false when the id resolves to nothing.
static bool folder_in_style(int16_t path, const Style &st, int16_t style, std::string &out)
{
    char full[KRO_PATH_MAX];
    char styled[KRO_PATH_MAX];
    if (path == 0 || path_topathname(path, nullptr, full) != 0 ||
        path_nameconform(full, styled, style, PATH_FORM_KEEP) != 0)
        return false;
    out = styled;
    if (out.empty() || !is_sep(out.back()))
        out += st.sep;
    return true;
}

// The rest of working name w after the folder name f (which ends in a
// separator): false when w is neither f without its separator nor below f.
static bool below(const std::string &w, const std::string &f, std::string &rest)
{
    std::string bare = f.substr(0, f.size() - 1);
    if (w == bare || w == f) {
        rest.clear();
        return true;
    }
    if (w.compare(0, f.size(), f) != 0)
        return false;
    rest = w.substr(f.size());
    return true;
}

namespace {

// One conversion: the working name and what the forms need of it.
struct Conform {
    const Style &st;
    int16_t style;
    Kind kind;
    std::string working;   // the name rebuilt in the style
    size_t lead;           // bytes of its leading prefix (root, relative or volume form)

    std::string boot_prefix() const { return boot_volume() + st.volume; }

    // Form 1.
    bool absolute(std::string &out) const
    {
        std::string folder;
        switch (kind) {
        case Kind::Boot:  // the boot volume's prefix instead of the root prefix
            out = boot_prefix() + working.substr(lead);
            return true;
        case Kind::Base:  // the maker's base folder instead of "Q37:"
            if (!folder_in_style(path_getsupportpath(), st, style, folder))
                return false;
            out = folder + working.substr(lead);
            return true;
        case Kind::Relative:  // the application folder instead of "./"
            if (!folder_in_style(path_getapppath(), st, style, folder))
                return false;
            out = folder + working.substr(lead);
            return true;
        default:
            out = working;
            return true;
        }
    }

    // Forms 2 and 4: below the folder, with prefix before the rest.
    bool relative_to(int16_t folderpath, const std::string &prefix, std::string &out) const
    {
        std::string name;
        std::string folder;
        std::string rest;
        if (!absolute(name) || !folder_in_style(folderpath, st, style, folder) || !below(name, folder, rest))
            return false;
        out = prefix + rest;
        return true;
    }

    // Forms 3 and 5.
    bool native(std::string &out) const
    {
        std::string name = working;
        if (kind == Kind::Relative || kind == Kind::Base) {
            if (!absolute(name))
                return false;
        } else if (kind == Kind::Boot) {
            out = working;
            return true;
        }
        if (name.empty()) {
            out = st.root;
            return true;
        }
        std::string boot = boot_prefix();
        if (name.compare(0, boot.size(), boot) == 0) {
            size_t at = boot.size() + (name.size() > boot.size() && is_sep(name[boot.size()]) ? 1 : 0);
            out = st.root + name.substr(at);
            return true;
        }
        size_t component = first_component(name);
        size_t at = component;
        while (at < name.size() && is_sep(name[at]))
            at++;
        out = std::string(st.root) + "Volumes" + st.sep + name.substr(0, component) + st.sep + name.substr(at);
        return true;
    }

    bool build(int16_t form, std::string &out) const
    {
        switch (form) {
        case PATH_FORM_ABSOLUTE:
            return absolute(out);
        case PATH_FORM_APPRELATIVE:  // a name below the application folder
            if (kind == Kind::Relative)
                return out = working, true;
            return kind != Kind::Base && relative_to(path_getapppath(), st.relative, out);
        case PATH_FORM_BASERELATIVE:  // a name below the maker's base folder
            if (kind == Kind::Base)
                return out = working, true;
            return kind != Kind::Relative && relative_to(path_getsupportpath(), std::string("Q37") + st.volume, out);
        case PATH_FORM_NATIVE:
        case PATH_FORM_NATIVE2:
            return drive_names() ? absolute(out) : native(out);
        default:
            out = working;
            return true;
        }
    }
};

}  // namespace

static int16_t nameconform(const char *in, char *out, int16_t style, int16_t form)
{
    const Style &st = style_of(style);
    std::string name = rewrite_volumes(in, st);
    size_t restat = 0;
    size_t component = 0;
    Kind kind = kind_of(name, restat, component);
    std::string working;
    switch (kind) {
    case Kind::Relative:
        working = st.relative;
        break;
    case Kind::Boot:
        working = st.root;
        break;
    case Kind::Base:
    case Kind::Volume:
        working = name.substr(0, component) + st.volume;
        break;
    case Kind::Empty:
        break;
    }
    size_t lead = working.size();
    append_converted(working, name.substr(restat), st.sep);
    Conform c{st, style, kind, working, lead};
    std::string result;
    if (!c.build(form, result))
        return -1;
    path_copyout(result.substr(0, kPathNameMax), out, KRO_PATH_MAX);
    return 0;
}

int16_t path_nameconform(const char *in, char *out, int16_t style, int16_t form)
{
    if (!in || !out)
        return -1;
    *out = 0;
    return path_guarded<int16_t>(-1, [&] { return nameconform(in, out, style, form); });
}

//==============================================================================
// Native names and full names.

// The native name with every separator written as '/'.
static std::string slashed(const std::string &native)
{
    std::string out = native;
    for (char &c : out)
        if (fsprim_issep(c))
            c = '/';
    return out;
}

std::string path_native_to_full(const std::string &native)
{
    if (drive_names())
        return slashed(native);
    size_t skip = !native.empty() && native[0] == '/' ? 1 : 0;
    return boot_volume() + ":/" + native.substr(skip);
}

bool path_to_native(const char *name, std::string &out)
{
    if (!name || !*name)
        return false;
    std::string boot = boot_volume() + ":/";
    if (fsprim_isabsolute(name)) {
        out = drive_names() ? fsprim_plain(name) : name;
        return true;
    }
    if (!drive_names() && strncmp(name, boot.c_str(), boot.size()) == 0) {
        out = "/" + std::string(name + boot.size());
        return true;
    }
    char native[KRO_PATH_MAX];
    int16_t style = drive_names() ? PATH_STYLE_BACKSLASH : PATH_STYLE_SLASH;
    if (path_nameconform(name, native, style, PATH_FORM_NATIVE) != 0 || !*native)
        return false;
    out = drive_names() ? fsprim_plain(native) : native;
    return true;
}

int16_t path_tonativename(int16_t path, const char *name, char *out)
{
    if (!out)
        return -1;
    *out = 0;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (!path_item_native(path, name, native))
            return -1;
        return path_copyout(native, out, KRO_PATH_MAX) ? 0 : -1;
    });
}

static int16_t topotentialname(int16_t path, const char *name, char *out, int16_t check)
{
    std::string native;
    if (path > 0 || !path_item_native(path == 0 ? path_workdefault() : path, name, native))
        return -1;
    t_fsprim_stat st;
    if (check && name && *name && !fsprim_stat(native.c_str(), false, &st))
        return path_errno_status();
    return path_copyout(path_native_to_full(native), out, KRO_PATH_MAX) ? 0 : -1;
}

int16_t path_topotentialname(int16_t path, const char *name, char *out, int16_t check)
{
    if (!out)
        return -1;
    *out = 0;
    return path_guarded<int16_t>(-1, [&] { return topotentialname(path, name, out, check); });
}

int16_t path_topathname(int16_t path, const char *name, char *out) { return path_topotentialname(path, name, out, 1); }

//==============================================================================
// From names to path ids.

// Splits a native name at its last '/': folder part ("/" for the root) and
// last part.
static void split_native(const std::string &native, std::string &folder, std::string &leaf)
{
    folder = path_native_parent(native);
    leaf = path_native_leaf(native);
}

// The folder id and name of an item in folder: 0, or a status. resolved: the
// folder name is real already (see path_resolved_to_id).
static int16_t place(const std::string &folder, const std::string &leaf, int16_t *path, char *name,
                     bool resolved = false)
{
    int16_t status = 0;
    int16_t id = resolved ? path_resolved_to_id(folder, &status) : path_native_to_id(folder, &status);
    if (id == 0)
        return status;
    if (leaf.size() >= KRO_FILENAME_MAX)
        return -1;
    *path = id;
    memcpy(name, leaf.c_str(), leaf.size() + 1);
    return 0;
}

// An existing item: links followed; a folder gives its own id.
static int16_t from_existing(const std::string &native, int16_t *path, char *name)
{
    std::string resolved;
    t_fsprim_stat st;
    if (!sysprim_realpath(native.c_str(), resolved) || !fsprim_stat(resolved.c_str(), true, &st))
        return path_errno_status();
    if (st.kind == SYSPRIM_FOLDER)
        return place(resolved, "", path, name, true);
    std::string folder;
    std::string leaf;
    split_native(resolved, folder, leaf);
    return place(folder, leaf, path, name, true);
}

static int16_t from_pathname(const char *pathname, int16_t *path, char *name, bool potential)
{
    std::string native;
    if (!path_to_native(pathname, native))
        return -1;
    int16_t err = from_existing(native, path, name);
    if (err == 0 || !potential || err != ENOENT)
        return err;
    std::string folder;
    std::string leaf;
    split_native(native, folder, leaf);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return -1;
    return place(folder, leaf, path, name);
}

int16_t path_frompathname(const char *pathname, int16_t *path, char *name)
{
    if (!pathname || !path || !name)
        return -1;
    return path_guarded<int16_t>(-1, [&] { return from_pathname(pathname, path, name, false); });
}

int16_t path_frompotentialpathname(const char *pathname, int16_t *path, char *name)
{
    if (!pathname || !path || !name)
        return -1;
    return path_guarded<int16_t>(-1, [&] { return from_pathname(pathname, path, name, true); });
}

int16_t path_fromunicodepathname(const uint16_t *pathname, int16_t *path, char *name, int16_t mustexist)
{
    if (!pathname)
        return -1;
    char *text = UnicodeToUTF8(pathname, 0, nullptr);
    if (!text)
        return -1;
    int16_t err = mustexist ? path_frompathname(text, path, name) : path_frompotentialpathname(text, path, name);
    sysmem_freeptr(text);
    return err;
}

int16_t path_topotentialunicodename(int16_t path, const char *name, uint16_t **out, kro_int *length)
{
    if (!out)
        return -1;
    *out = nullptr;
    char native[KRO_PATH_MAX];
    int16_t err = path_tonativename(path == 0 ? path_workdefault() : path, name, native);
    if (err != 0)
        return err;
    kro_int units = 0;
    *out = UTF8ToUnicode(native, &units);
    if (!*out)
        return -1;
    if (length)
        *length = units;
    return 0;
}

int16_t pathname_fromfsref(const char *ref, int16_t *path, char *name)
{
    if (!ref || !fsprim_isabsolute(ref))
        return -1;
    return path_frompathname(ref, path, name);
}

//==============================================================================
// URLs.

std::string path_urlencode(const std::string &native)
{
    static const char kHex[] = "0123456789ABCDEF";
    static const char kKept[] = "-._~/!$&'()*+,;=:@";
    std::string out;
    for (unsigned char c : native) {
        if (isascii(c) && (isalnum(c) || (c && strchr(kKept, c)))) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int16_t path_tourl(const char *name, char *url)
{
    if (!name || !url || strlen(name) >= KRO_FILENAME_MAX)
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        char found[KRO_PATH_MAX];
        strncpy_zero(found, name, KRO_FILENAME_MAX);
        int16_t path = 0;
        t_fourcc type = 0;
        std::string native;
        if (locatefile_extended(found, &path, &type, nullptr, 0) != 0 || !path_item_native(path, found, native))
            return -1;
        // Drive names become "/C:/a/b".
        std::string text = "file://" + path_urlencode(drive_names() ? "/" + slashed(native) : native);
        if (text.size() >= KRO_PATH_MAX)
            return -1;
        memcpy(url, text.c_str(), text.size() + 1);
        return 0;
    });
}

//==============================================================================
// Name utilities.

int16_t path_nameisrelative(const char *name, int16_t *prefixlen)
{
    int16_t length = 0;
    if (name && name[0] == ':')
        length = 1;
    else if (name && name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        length = 2;
    if (prefixlen)
        *prefixlen = length;
    return length ? 1 : 0;
}

int16_t path_namehasseparators(const char *name, int16_t *relative)
{
    int16_t rel = path_nameisrelative(name, nullptr);
    if (relative)
        *relative = rel;
    return rel || (name && strpbrk(name, ":/\\")) ? 1 : 0;
}

int16_t path_getstyle(const char *name)
{
    if (!name)
        return -1;
    const char *colon = strchr(name, ':');
    const char *slash = strchr(name, '/');
    if (slash && (!colon || slash < colon))
        return PATH_STYLE_SLASH;
    if (!colon)
        return -1;
    return colon[1] == '/' ? PATH_STYLE_SLASH : colon[1] == '\\' ? PATH_STYLE_BACKSLASH : PATH_STYLE_COLON;
}

char path_getseparator(const char *name)
{
    if (!name)
        return 0;
    for (const char *p = name; *p; p++)
        if (is_sep(*p))
            return *p == ':' && p[1] == '/' ? '/' : *p;
    return 0;
}

void path_finalseparator(char *name, int16_t style)
{
    if (!name)
        return;
    size_t length = strlen(name);
    if ((length && is_sep(name[length - 1])) || length + 1 >= KRO_PATH_MAX)
        return;
    name[length] = style_of(style).sep;
    name[length + 1] = 0;
}

int16_t path_concat(char *out, const char *folder, const char *file, char separator)
{
    if (!out)
        return -1;
    *out = 0;
    if (!folder || !file)
        return -1;
    std::string text = folder;
    if (text.empty() || !is_sep(text.back()))
        text += separator;
    text += file;
    return path_guarded<int16_t>(-1, [&]() -> int16_t { return path_copyout(text, out, KRO_PATH_MAX) ? 0 : -1; });
}

// The end of name without trailing separators.
static size_t trimmed_end(const char *name)
{
    size_t end = strlen(name);
    while (end > 0 && is_sep(name[end - 1]))
        end--;
    return end;
}

void path_lastname(const char *name, char *out)
{
    if (!name || !out)
        return;
    size_t end = trimmed_end(name);
    size_t start = end;
    while (start > 0 && !is_sep(name[start - 1]))
        start--;
    memmove(out, name + start, end - start);
    out[end - start] = 0;
}

void path_splitnames(const char *name, char *folder, char *last)
{
    if (!name || !folder || !last)
        return;
    size_t length = strlen(name);
    size_t end = length > 0 && is_sep(name[length - 1]) ? length - 1 : length;
    size_t at = end;
    while (at > 0 && !is_sep(name[at - 1]))
        at--;
    if (at == 0) {
        memmove(folder, name, length + 1);
        *last = 0;
        return;
    }
    std::string whole = name;
    std::string tail = whole.substr(at, end - at);
    std::string head = whole.substr(0, at - 1);
    memcpy(folder, head.c_str(), head.size() + 1);
    memcpy(last, tail.c_str(), tail.size() + 1);
}

void path_namefrompathname(const char *name, char *out)
{
    if (!name || !out)
        return;
    const char *start = name;
    for (const char *p = name; *p; p++)
        if (is_sep(*p))
            start = p + 1;
    if (start == name + 1)
        start = name;  // the only separator is the first character
    memmove(out, start, strlen(start) + 1);
}

//==============================================================================
// Messages of the "kro" object.

void path_test(void *x, t_symbol *s, kro_int n)
{
    (void)x, (void)n;
    char full[KRO_PATH_MAX];
    int16_t result = path_topathname(0, s ? s->s_name : "", full);
    post("result is %d", int(result));
    if (result == 0)
        post("filename is %s and vol is %d", full, 0);
}

void path_sendapppath(void *x, t_symbol *s)
{
    (void)x;
    t_object *to = symbol_boundobject(s);
    if (!to)
        return;
    char full[KRO_PATH_MAX];
    if (path_topathname(path_getapppath(), nullptr, full) != 0)
        return;
    path_finalseparator(full, PATH_STYLE_SLASH);
    typedmess(to, gensym(full), 0, nullptr);
}
