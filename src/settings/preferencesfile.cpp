// preferencesfile.cpp - the preferences file: read into the "kro" object at
// start-up, written from it at quit; the same steps for any object and key,
// and whole dictionary files of the preferences folder.
//
// Invariant: a file is written into a temporary file beside it and renamed
// over it only once every byte is written, so a crash or a full disk leaves
// the previous file as it was; a file that was there but could not be read
// at start-up is kept under another name before it is written again
// (kernel/settingsfile.h). The dictionary read at start-up is kept until
// quit for preferences_getatomforkey.
// Main thread.

#include "kro/preferences.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "kernel/settingsfile.h"
#include "kernel/tempfile.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/attrcalls.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/textprefs.h"
#include "settings/settingshooks.h"
#include "settings/usersettings.h"
#include "obex/json_internal.h"
#include "settings/preferences_internal.h"
#include "obex/attrattr_internal.h"
#include "kernel/sysfile_internal.h"

namespace {

constexpr const char *kFileName = "kropreferences.kropref";  // in the preferences folder

t_dictionary *s_whole = nullptr;  // the file read at start-up; owned until quit
t_dictionary *s_entry = nullptr;  // its "preferences" entry; owned by s_whole

t_object *kro_control_object(void)
{
    return _common_symbols && _common_symbols->s_kro ? _common_symbols->s_kro->s_thing : nullptr;
}

// The attribute named name of x was made for a key that nobody defined. It
// is saved, so that a key of a later edition or of a module not loaded in
// this run survives the file's next writing.
void add_instance_attr(t_object *x, t_symbol *name)
{
    t_object *attr = attribute_new(name->s_name, nullptr, 0, nullptr, nullptr);
    if (attr && object_addattr(x, attr) == KRO_ERR_NONE) {
        object_attr_addattr_parse(x, name->s_name, "instanceattr", _common_symbols->s_long, 0, "1");
        object_attr_addattr_parse(x, name->s_name, "save", _common_symbols->s_long, 0, "1");
        preferences_watch(attr);
    }
}

// Every entry of entry set as x's attribute of the same name.
void apply_entries(t_object *x, t_dictionary *entry)
{
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(entry, &count, &keys) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < count; ++i) {
        if (!object_attr_get(x, keys[i]))
            add_instance_attr(x, keys[i]);
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(entry, keys[i], &ac, &av) == KRO_ERR_NONE && ac > 0)
            object_attr_setvalueof(x, keys[i], ac, av);
    }
    dictionary_freekeys(entry, count, keys);
}

// Whether x's attribute name is written: marked "save" (unless every
// attribute is), and different from the class's default (when asked).
bool is_saved(t_object *x, t_symbol *name, kro_int ac, t_atom *av, kro_int flags)
{
    if (!(flags & 1) && !object_attr_attr_getlong(x, name, _common_symbols->s_save))
        return false;
    if (!(flags & 2))
        return true;
    t_dictionary *prototype = dictionary_prototypefromclass(object_class(x));
    kro_int dc = 0;
    t_atom *dv = nullptr;
    if (!prototype || dictionary_getatoms(prototype, name, &dc, &dv) != KRO_ERR_NONE || dc != ac)
        return true;
    for (kro_int i = 0; i < ac; ++i)
        if (!atom_equal(av + i, dv + i))
            return true;
    return false;
}

// The value of x's attribute name that is written: the user's own value of a
// setting a document's automatic work changed (usersettings.h), else the
// value now.
kro_int value_to_save(t_object *x, t_symbol *name, kro_int *ac, t_atom **av)
{
    const kro_int err = object_attr_getvalueof(x, name, ac, av);
    kro_int usersac = 0;
    t_atom *usersav = nullptr;
    if (err != KRO_ERR_NONE || !settings_usersvalue(x, name, *ac, *av, &usersac, &usersav))
        return err;
    sysmem_freeptr(*av);
    *ac = usersac;
    *av = usersav;
    return KRO_ERR_NONE;
}

// x's attributes that are written, into inner.
void append_attributes(t_object *x, t_dictionary *inner, kro_int flags)
{
    kro_int count = 0;
    t_symbol **names = nullptr;
    if (object_attr_getnames(x, &count, &names) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < count; ++i) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (value_to_save(x, names[i], &ac, &av) == KRO_ERR_NONE && ac > 0 && av &&
            is_saved(x, names[i], ac, av, flags)) {
            if (ac == 1)
                dictionary_appendatom(inner, names[i], av);  // one atom is written as a value, more as an array
            else
                dictionary_appendatoms(inner, names[i], ac, av);
        }
        sysmem_freeptr(av);
    }
    sysmem_freeptr(names);
}

// d as JSON text into *h (a new handle the caller frees). 0 or -1.
kro_int to_json(t_dictionary *d, t_handle *h)
{
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return -1;
    jsonwriter_writedictionary(writer, d);
    jsonwriter_getoutput(writer, h);
    jsonwriter_detachoutput(writer, 1);
    object_free(writer);
    return *h ? 0 : -1;
}

// Writes the text of h into the file filename of path, with line feeds,
// through a temporary file renamed over it (a link is written through to
// the file it names). 0 or the platform's error.
int write_safely(const char *filename, int16_t path, t_handle h)
{
    char full[KRO_PATH_MAX];
    if (settings_files().tonativename(path, filename, full) != 0)
        return ENOENT;
    if (!settingsfile_writable(full, filename))
        return k_settingsfile_held;
    return file_replace(full, [h](t_filehandle f) { return sysfile_writetextfile(f, h, SYSFILE_TEXT_BREAK_LF); });
}

// The native name of the file name of folder path, or empty.
std::string native_of(const char *name, int16_t path)
{
    char native[KRO_PATH_MAX];
    return settings_files().tonativename(path, name, native) == 0 ? std::string(native) : std::string();
}

// The preferences folder's path id (made when missing and create is set).
int16_t folder(kro_int create, int16_t *path) { return preferences_path("", create, path); }

}  // namespace

extern "C" {

kro_int preferences_fromjsonfile(const char *filename, int16_t path, t_dictionary **d)
{
    if (d)
        *d = nullptr;
    if (!filename || !settingsfile_readable(native_of(filename, path).c_str(), filename))
        return -1;
    return settings_files().dictionary_read(filename, path, d);
}

kro_int preferences_restore(t_object *x, const char *filename, t_symbol *key, int16_t path, t_dictionary **whole,
                            t_dictionary **entry)
{
    if (whole)
        *whole = nullptr;
    if (entry)
        *entry = nullptr;
    t_dictionary *d = nullptr;
    if (!x || !filename || !key || preferences_fromjsonfile(filename, path, &d) != 0 || !d)
        return -1;
    t_object *inner = nullptr;
    if (dictionary_getdictionary(d, key, &inner) != KRO_ERR_NONE || !inner) {
        object_free(d);
        return -1;
    }
    apply_entries(x, reinterpret_cast<t_dictionary *>(inner));
    if (whole)
        *whole = d;
    else
        object_free(d);
    if (entry && whole)
        *entry = reinterpret_cast<t_dictionary *>(inner);
    return 0;
}

kro_int preferences_savetohandle(t_object *x, t_symbol *key, t_handle *h, kro_int flags)
{
    if (!x || !key || !h)
        return -1;
    *h = nullptr;
    t_dictionary *d = dictionary_new(), *inner = dictionary_new();
    if (!d || !inner) {
        object_free(d);
        object_free(inner);
        return -1;
    }
    dictionary_appenddictionary(d, key, &inner->d_obj);
    append_attributes(x, inner, flags);
    const kro_int err = to_json(d, h);
    object_free(d);
    return err;
}

kro_int preferences_savefile(t_object *x, t_symbol *key, const char *filename, int16_t path, kro_int flags)
{
    if (!filename)
        return -1;
    t_handle h = nullptr;
    kro_int err = preferences_savetohandle(x, key, &h, flags);
    if (err == 0)
        err = write_safely(filename, path, h);
    sysmem_freehandle(h);
    if (err != 0 && err != k_settingsfile_held)
        sysfile_posterror_writing(int(err), filename);
    return err;
}

kro_int preferences_readdictionary(const char *filename, t_dictionary **d)
{
    int16_t path = 0;
    const int16_t err = folder(1, &path);
    if (err != 0)
        return err;
    const kro_int read = preferences_fromjsonfile(filename, path, d);
    if (read != 0)
        settingsfile_keep(native_of(filename, path).c_str(), filename);  // written again at quit: keep it
    return read;
}

kro_int preferences_writedictionary(t_dictionary *d, const char *filename)
{
    int16_t path = 0;
    kro_int err = folder(1, &path);
    if (err != 0 || !d || !filename)
        return err ? err : -1;
    t_handle h = nullptr;
    err = to_json(d, &h);
    if (err == 0)
        err = write_safely(filename, path, h);
    sysmem_freehandle(h);
    if (err != 0 && err != k_settingsfile_held)
        sysfile_posterror_writing(int(err), filename);
    return err;
}

void preferences_startup(void)
{
    t_object *x = kro_control_object();
    int16_t path = 0;
    if (!x || folder(0, &path) != 0)
        return;  // no folder: the defaults stay
    if (preferences_restore(x, kFileName, _common_symbols->s_preferences, path, &s_whole, &s_entry) != 0) {
        settingsfile_keep(native_of(kFileName, path).c_str(), kFileName);  // the defaults replace it at quit
        preferences_defaults();
    }
}

void preferences_shutdown(void)
{
    t_object *x = kro_control_object();
    int16_t path = 0;
    if (!x)
        return;
    if (const int16_t err = folder(1, &path)) {
        sysfile_posterror_writing(int(err), kFileName);
        return;  // nothing written, and the file's dictionary kept
    }
    preferences_savefile(x, _common_symbols->s_preferences, kFileName, path, 0);
    object_free(s_whole);
    s_whole = s_entry = nullptr;
}

kro_int preferences_getatomforkey(t_symbol *key, t_atom *a)
{
    if (!s_entry)
        return -1;
    return dictionary_getatom(s_entry, key, a);
}

}  // extern "C"
