// patcherlib.cpp - the patcher library's plain functions: the registration
// of its file format with "kro" (the last step of the class set-up, whose
// order the application keeps: src/app/classsetup.cpp), conversions between
// colours, rectangles, points and atoms or dictionary entries, the
// clipboard's data types, reading and writing a dictionary as a JSON file,
// and the help entry points (no effect here).
//
// Invariants: the conversions keep no state; dictionary_read and
// dictionary_write release every reader, writer, file and text they take on
// every path. Main thread.
#include "kro/jpatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "kernel/tempfile.h"
#include "kernel/workgatehooks.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "patcher/patcherlib_internal.h"
#include "patcher/jpatcher_internal.h"
#include "obex/json_internal.h"

using kro_native::as_method;

//==============================================================================
// File formats.

void jpatcher_registerfileformats(void)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (!kro)
        return;
    t_atom av[2];
    atom_setsym(&av[0], gensym(".json"));
    atom_setsym(&av[1], _common_symbols->s_JSON);
    object_method_typed(kro, _common_symbols->s_fileformat, 2, av, nullptr);
}

//==============================================================================
// Colours and atoms.

// Atom i as a number, or fallback when there is no atom i.
static double patcherlib_number_at(kro_int ac, const t_atom *av, kro_int i, double fallback)
{
    if (!av || i >= ac)
        return fallback;
    return atom_getfloat(&av[i]);
}

// Atom i as an integer, or 0 when there is no atom i.
static kro_int long_at(kro_int ac, const t_atom *av, kro_int i)
{
    if (!av || i >= ac)
        return 0;
    return atom_getlong(&av[i]);
}

void jrgbatoatoms(const t_jrgba *c, t_atom *out)
{
    if (!c || !out)
        return;
    atom_setfloat(&out[0], c->red);
    atom_setfloat(&out[1], c->green);
    atom_setfloat(&out[2], c->blue);
    atom_setfloat(&out[3], c->alpha);
}

void atomstojrgba(kro_int ac, const t_atom *av, t_jrgba *out)
{
    if (!out)
        return;
    auto single = [&](kro_int i, double fallback) { return double(float(patcherlib_number_at(ac, av, i, fallback))); };
    *out = {single(0, 0.0), single(1, 0.0), single(2, 0.0), single(3, 1.0)};
}

void rgbtoatoms(const t_rgbcolor *c, t_atom *out, kro_int flags)
{
    if (!c || !out)
        return;
    const uint16_t comps[3] = {c->red, c->green, c->blue};
    for (int i = 0; i < 3; i++) {
        if (flags & 1)
            atom_setfloat(&out[i], comps[i] / 65535.0);
        else
            atom_setlong(&out[i], comps[i] >> 8);
    }
    if (flags & 1)
        atom_setfloat(&out[3], 1.0);
}

void atomstorgb(kro_int ac, const t_atom *av, t_rgbcolor *out, kro_int flags)
{
    if (!out)
        return;
    uint16_t comps[3];
    for (kro_int i = 0; i < 3; i++) {
        double v = patcherlib_number_at(ac, av, i, 0.0);
        if (flags & 1)
            v = v * 65535.0;  // truncated below
        else
            v = double(int64_t(long_at(ac, av, i)) * 257);
        comps[i] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
    *out = {comps[0], comps[1], comps[2]};
}

//==============================================================================
// Dictionary entries.

kro_int dictionary_appendjrgba(t_dictionary *d, t_symbol *key, const t_jrgba *c)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    t_atom av[4];
    jrgbatoatoms(c, av);
    return dictionary_appendatoms(d, key, 4, av);
}

kro_int dictionary_getdefjrgba(t_dictionary *d, t_symbol *key, t_jrgba *c, const t_jrgba *def)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int err = dictionary_getatoms(d, key, &ac, &av);
    if (err) {
        if (def)
            *c = *def;
        return err;
    }
    atomstojrgba(ac, av, c);
    return 0;
}

kro_int dictionary_appendrgbcolor(t_dictionary *d, t_symbol *key, const t_rgbcolor *c, kro_int flags)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    t_atom av[4];
    rgbtoatoms(c, av, flags);
    return dictionary_appendatoms(d, key, (flags & 1) ? 4 : 3, av);
}

kro_int dictionary_getdefrgbcolor(t_dictionary *d, t_symbol *key, t_rgbcolor *c, const t_rgbcolor *def,
                                  kro_int flags)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int err = dictionary_getatoms(d, key, &ac, &av);
    if (err) {
        if (def)
            *c = *def;
        return err;
    }
    atomstorgb(ac, av, c, flags);
    return 0;
}

// Reads n numbers of an entry into out, each through single precision when
// single is set; values the entry does not hold read as 0. -> the lookup's result.
static kro_int get_numbers(t_dictionary *d, t_symbol *key, kro_int n, double *out, bool single, kro_int *count)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int err = dictionary_getatoms(d, key, &ac, &av);
    if (count)
        *count = err ? 0 : ac;
    if (err)
        return err;
    for (kro_int i = 0; i < n; i++) {
        double v = patcherlib_number_at(ac, av, i, 0.0);
        out[i] = single ? double(float(v)) : v;
    }
    return 0;
}

static kro_int append_floats(t_dictionary *d, t_symbol *key, kro_int n, const double *values)
{
    t_atom av[4];
    for (kro_int i = 0; i < n; i++)
        atom_setfloat(&av[i], values[i]);
    return dictionary_appendatoms(d, key, n, av);
}

kro_int dictionary_appendtrect(t_dictionary *d, t_symbol *key, const t_rect *r)
{
    if (!r)
        return KRO_ERR_INVALID_PTR;
    const double v[4] = {r->x, r->y, r->width, r->height};
    return append_floats(d, key, 4, v);
}

kro_int dictionary_gettrect(t_dictionary *d, t_symbol *key, t_rect *r)
{
    if (!r)
        return KRO_ERR_INVALID_PTR;
    double v[4];
    kro_int err = get_numbers(d, key, 4, v, true, nullptr);
    if (!err)
        *r = {v[0], v[1], v[2], v[3]};
    return err;
}

kro_int dictionary_appendtpt(t_dictionary *d, t_symbol *key, const t_pt *pt)
{
    if (!pt)
        return KRO_ERR_INVALID_PTR;
    const double v[2] = {pt->x, pt->y};
    return append_floats(d, key, 2, v);
}

kro_int dictionary_gettpt(t_dictionary *d, t_symbol *key, t_pt *pt)
{
    if (!pt)
        return KRO_ERR_INVALID_PTR;
    double v[2];
    kro_int count = 0;
    kro_int err = get_numbers(d, key, 2, v, false, &count);
    if (err)
        return err;
    if (count < 2)
        return -1;
    *pt = {v[0], v[1]};
    return 0;
}

kro_int dictionary_appendqdrect(t_dictionary *d, t_symbol *key, const t_qdrect *r)
{
    if (!r)
        return KRO_ERR_INVALID_PTR;
    t_atom av[4];
    atom_setlong(&av[0], r->left);
    atom_setlong(&av[1], r->top);
    atom_setlong(&av[2], r->right);
    atom_setlong(&av[3], r->bottom);
    return dictionary_appendatoms(d, key, 4, av);
}

kro_int dictionary_getqdrect(t_dictionary *d, t_symbol *key, t_qdrect *r)
{
    if (!r)
        return KRO_ERR_INVALID_PTR;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int err = dictionary_getatoms(d, key, &ac, &av);
    if (err)
        return err;
    auto at = [&](kro_int i) { return static_cast<int16_t>(long_at(ac, av, i)); };
    *r = {at(1), at(0), at(3), at(2)};  // stored left, top, right, bottom
    return 0;
}

//==============================================================================
// Clipboard.

kro_int jclipboard_datatypes(void)
{
    auto *clip = static_cast<t_object *>(object_new(_common_symbols->s_nobox, _common_symbols->s_clipboard));
    if (!clip)
        return 0;
    static const kro_int types[] = {2, 4, 16, 8, 1};
    kro_int bits = 0;
    for (kro_int type : types) {
        if (reinterpret_cast<kro_word>(object_method(clip, _common_symbols->s_hasdatatype, kro_word(type))))
            bits |= type;
    }
    object_free(clip);
    return bits;
}

//==============================================================================
// Reading and writing a dictionary as a JSON file.

static std::atomic<kro_int> s_dictio_held{0};  // readers, writers, files and texts held right now

kro_int patcherlib_dictio_held(void) { return s_dictio_held.load(); }

// Owns one resource of a file read or write and releases it when it goes.
template <typename T, void (*Release)(T)>
class Held {
public:
    explicit Held(T v) : value_(v) { if (value_) s_dictio_held++; }
    ~Held() { reset(); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    T get() const { return value_; }
    void reset()
    {
        if (!value_)
            return;
        Release(value_);
        value_ = T();
        s_dictio_held--;
    }

private:
    T value_;
};

static void release_object(void *o) { object_free(o); }
static void release_file(t_filehandle f) { sysfile_close(f); }
static void release_handle(t_handle h) { sysmem_freehandle(h); }

using HeldObject = Held<void *, release_object>;
using HeldFile = Held<t_filehandle, release_file>;
using HeldText = Held<t_handle, release_handle>;

static void post_parse_error(t_jsonreader *reader, const char *text, const char *filename)
{
    char buffer[JSONREADER_ERRORSTRING_SIZE] = {0};
    jsonreader_errorstring(reader, text, buffer);
    cpost("dictionary_read error in %s:\n", filename);
    cpost("%s", buffer);
    cpost("\n");
}

// The parsed top-level value: handed out when it is a dictionary, else freed.
static t_dictionary *keep_dictionary(t_atom *result)
{
    if (result->a_type != A_OBJ || !result->a_w.w_obj)
        return nullptr;
    t_object *o = result->a_w.w_obj;
    if (object_classname(o) == _common_symbols->s_dictionary)
        return reinterpret_cast<t_dictionary *>(o);
    object_free(o);
    return nullptr;
}

kro_int dictionary_read(const char *filename, int16_t path, t_dictionary **d)
{
    if (!d)
        return -1;
    *d = nullptr;
    if (!filename)
        return -1;
    t_filehandle fh = nullptr;
    int16_t err = path_opensysfile(filename, path, &fh, 1);
    if (err)
        return err;
    HeldFile file(fh);
    HeldText text(sysmem_newhandle(0));
    if (!text.get())
        return -1;
    sysfile_readtextfile(file.get(), text.get(), 0, SYSFILE_TEXT_ZERO_END);
    file.reset();
    HeldObject reader(object_new(_common_symbols->s_nobox, _common_symbols->s_jsonreader));
    if (!reader.get())
        return -1;
    auto *jr = static_cast<t_jsonreader *>(reader.get());
    const char *chars = *text.get() ? *text.get() : "";
    t_atom result = {};
    kro_int parsed = jsonreader_parse(jr, chars, &result);
    if (parsed) {
        post_parse_error(jr, chars, filename);
        return parsed;
    }
    *d = keep_dictionary(&result);
    return 0;
}

kro_int dictionary_write(t_dictionary *d, const char *filename, int16_t path)
{
    if (!d || !filename)
        return -1;
    HeldObject writer(object_new(_common_symbols->s_nobox, _common_symbols->s_jsonwriter));
    if (!writer.get())
        return -1;
    auto *jw = static_cast<t_jsonwriter *>(writer.get());
    jsonwriter_writedictionary(jw, d);
    t_handle text = nullptr;  // owned by the writer
    jsonwriter_getoutput(jw, &text);
    if (!text)
        return -1;
    // The new version replaces the file only once it is complete. A
    // document's work may write in its own folder.
    WorkGateWriter gate("dictionary_write");
    int16_t err = file_replacein(filename, path, [text](t_filehandle f) { return sysfile_writetextfile(f, text, 1); });
    if (err)
        error("error %d writing %s", err, filename);
    return err;
}

//==============================================================================
// Queries and help: the file browser and help pages are not part of this edition.

void classname_openquery(const char *text)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "@default_query \"ezquery text contains %s\"", text ? text : "");
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, buffer) != 0)
        return;
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (kro)
        object_method_typed(kro, _common_symbols->s_newfilebrowser, ac, av, nullptr);
    if (av)
        sysmem_freeptr(av);
}

void object_gethelpfilename(t_object *x, char *out)
{
    (void)x;
    if (out)
        out[0] = 0;
}

void object_getrefpagefilename(t_object *x, char *out)
{
    (void)x;
    if (out)
        out[0] = 0;
}

void openhelp(t_object *) {}
void object_openhelp(t_object *) {}
void openrefpage(t_object *) {}
void object_openrefpage(t_object *) {}
void object_openquery(t_object *) {}
void classname_openhelp(const char *) {}
void classname_openrefpage(const char *) {}
