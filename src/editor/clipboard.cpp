// clipboard.cpp - the class "clipboard": writing a patcher dictionary to the
// platform clipboard as JSON text (plain or compressed), reading it back into
// a dictionary or into a message buffer of legacy patcher text, and telling
// which kinds of content the clipboard holds.
//
// Invariant: nothing is kept between calls; each method reads or writes the
// backend at once. Main thread only.
#include "editor/clipboard.h"
#include "editor/clipboardsystem.h"


#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/patchertext.h"
#include "kro/sysmem.h"
#include "kernel/atomtext_internal.h"
#include "obex/json_internal.h"
#include "obex/patchertext_internal.h"

using kro_native::as_method;

//==============================================================================
// Backends.

namespace {

std::string s_text;      // the clipboard kept in the process when no display is there
bool s_hastext = false;  // s_text holds something

bool default_gettext(std::string &out)
{
    if (clipboardsystem_available())
        return clipboardsystem_gettext(out);
    out = s_text;
    return s_hastext;
}

void default_settext(const std::string &text)
{
    if (clipboardsystem_available()) {
        clipboardsystem_settext(text);
        return;
    }
    s_text = text;
    s_hastext = true;
}

void default_clear()
{
    if (clipboardsystem_available()) {
        clipboardsystem_clear();
        return;
    }
    s_text.clear();
    s_hastext = false;
}

const t_clipboard_backend s_default = {default_gettext, default_settext, default_clear};
const t_clipboard_backend *s_backend = &s_default;  // installed backend; main thread

bool get_text(std::string &out) { return s_backend->gettext && s_backend->gettext(out); }
void set_text(const std::string &text)
{
    if (s_backend->settext)
        s_backend->settext(text);
}
void clear_text()
{
    if (s_backend->clear)
        s_backend->clear();
    else if (s_backend->settext)
        s_backend->settext(std::string());
}

}  // namespace

void clipboard_setbackend(const t_clipboard_backend *backend) { s_backend = backend ? backend : &s_default; }

void clipboard_unload(void)
{
    // At quit: the in-process text goes, and the system clipboard is reached
    // through the default backend again (a test's backend is let go).
    s_text.clear();
    s_text.shrink_to_fit();
    s_hastext = false;
    s_backend = &s_default;
}

//==============================================================================
// Kinds of text.

namespace {

std::string_view trimmed(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        i++;
    return std::string_view(text).substr(i);
}

bool starts(std::string_view text, const char *prefix) { return text.substr(0, std::strlen(prefix)) == prefix; }

bool compressed(const std::string &text)
{
    return compression_istextcompressedjson(text.c_str(), kro_int(text.size())) != 0;
}

}  // namespace

kro_int clipboard_textkind(const std::string &text)
{
    std::string_view t = trimmed(text);
    if (starts(t, "{")) {
        if (text.find("\"boxes\"") != std::string::npos)
            return CLIPBOARD_PATCHER;
        if (text.find("\"attributes\"") != std::string::npos)
            return CLIPBOARD_ATTRIBUTES;
    } else if (compressed(text)) {
        return CLIPBOARD_PATCHER;
    }
    if (starts(t, "kro v2;") || starts(t, "#P") || starts(t, "#N"))
        return CLIPBOARD_LEGACY;
    return 256;
}

//==============================================================================
// Methods.

namespace {

t_class *s_clipboard_class = nullptr;  // "clipboard"; registered once

// The class's objects have an extension area and no fields of their own.
struct t_clipboard {
    t_object c_ob;  // object header
    void *obex;     // extension table
};

void *clipboard_new(void) { return object_alloc(s_clipboard_class); }
void clipboard_free(t_clipboard *) {}

kro_int clipboard_hasdatatype(t_clipboard *, kro_word type)
{
    std::string text;
    if (!get_text(text))
        return 0;
    if (type == CLIPBOARD_TEXT)
        return 1;
    if (type == CLIPBOARD_PICTURE)
        return 0;
    return clipboard_textkind(text) == type ? 1 : 0;
}

// The dictionary as JSON text -> 0, or the writer's error.
kro_int write_json(t_dictionary *d, std::string &out)
{
    if (!d)
        return -1;
    t_jsonwriter *w = jsonwriter_new();
    if (!w)
        return -1;
    t_handle h = nullptr;
    kro_int err = jsonwriter_writedictionary(w, d);
    if (err == 0 && jsonwriter_getoutput(w, &h) == 0 && h && *h)
        out = *h;
    else
        err = err ? err : -1;
    jsonwriter_free(w);
    return err;
}

kro_int clipboard_fromdictionary(t_clipboard *, t_dictionary *d)
{
    std::string text;
    kro_int err = write_json(d, text);
    if (err == 0)
        set_text(text);
    return err;
}

kro_int clipboard_fromdictionary_compress(t_clipboard *, t_dictionary *d, kro_word compress)
{
    std::string text;
    kro_int err = write_json(d, text);
    if (err != 0)
        return err;
    if (compress) {
        t_handle h = sysmem_newhandle(0);
        if (!h || compression_compressjson(text.c_str(), kro_int(text.size()), h) != 0) {
            if (h)
                sysmem_freehandle(h);
            return -1;
        }
        text = *h;
        sysmem_freehandle(h);
    }
    set_text(text);
    return 0;
}

// The text on the clipboard (the patcher type's flavour is the text's),
// decompressed when it is compressed -> false when there is none.
bool patcher_text(std::string &text)
{
    if (!get_text(text))
        return false;
    if (!compressed(text))
        return true;
    t_handle h = sysmem_newhandle(0);
    bool ok = h && compression_decompressjson(text.c_str(), kro_int(text.size()), h) == 0;
    if (ok)
        text = *h;
    if (h)
        sysmem_freehandle(h);
    return ok;
}

kro_int clipboard_todictionary(t_clipboard *, t_dictionary **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    std::string text;
    // Attribute values copied from an inspector are plain JSON text too.
    bool attributes = get_text(text) && clipboard_textkind(text) == CLIPBOARD_ATTRIBUTES;
    if (!attributes && !patcher_text(text))
        return -1;
    t_jsonreader *r = jsonreader_new();
    if (!r)
        return -1;
    t_atom result;
    atom_setobj(&result, nullptr);
    kro_int err = jsonreader_parse(r, text.c_str(), &result);
    if (err != 0) {
        char message[JSONREADER_ERRORSTRING_SIZE] = "";
        jsonreader_errorstring(r, text.c_str(), message);
        error("clipboard JSON conversion");
        error("%s", message);
    }
    jsonreader_free(r);
    if (err != 0)
        return err;
    auto *o = static_cast<t_object *>(result.a_type == A_OBJ ? result.a_w.w_obj : nullptr);
    if (!o || object_classname(o) != _common_symbols->s_dictionary) {
        if (o)
            object_free(o);
        return -1;
    }
    *out = reinterpret_cast<t_dictionary *>(o);
    return 0;
}

kro_int clipboard_tobinbuf(t_clipboard *, t_binbuf *b, int16_t *flag)
{
    std::string text;
    if (!b || !get_text(text) || clipboard_textkind(text) != CLIPBOARD_LEGACY)
        return -1;
    const bool header = text.find("kro v2;") != std::string::npos;
    if (!header && flag && *flag)
        text = "kro v2;\r#N vpatcher 100 100 700 500;\r" + text + "#P pop;\r";
    if (flag)
        *flag = header ? 1 : 0;
    kro_int old = cmdlex_setoldreadatom(1);
    char *t = text.data();
    kro_int err = binbuf_text(b, &t, kro_int(text.size()));
    cmdlex_setoldreadatom(old);
    return err;
}

bool is_text_type(kro_word type)
{
    return type == CLIPBOARD_TEXT || type == CLIPBOARD_LEGACY || type == CLIPBOARD_PATCHER ||
           type == CLIPBOARD_ATTRIBUTES;
}

// Text types are written as text up to the terminating zero (the length is
// not used then); the other types have no flavour here, so the clipboard is
// only emptied.
kro_int clipboard_setdata(t_clipboard *, kro_int, kro_word type, const char *data)
{
    if (is_text_type(type) && data)
        set_text(data);
    else
        clear_text();
    return 0;
}

// The text of a text type's flavour into h (sized to it and its terminating
// zero) -> 0; -1 when there is none.
kro_int clipboard_getdata(t_clipboard *, t_handle h, kro_word type)
{
    std::string text;
    if (!is_text_type(type) || !get_text(text))
        return -1;
    if (!h)
        return 0;
    const kro_int size = kro_int(text.size()) + 1;
    if (sysmem_resizehandle(h, size) != 0)
        return -1;
    std::memcpy(*h, text.c_str(), size_t(size));
    return 0;
}

kro_int clipboard_getdatasize(t_clipboard *, kro_word type)
{
    std::string text;
    if (!is_text_type(type) || !get_text(text))
        return 0;
    return kro_int(text.size()) + 1;
}

kro_int clipboard_clear(t_clipboard *)
{
    clear_text();
    return 0;
}

void clipboard_frombinbuf(t_clipboard *, t_binbuf *b)
{
    if (!b)
        return;
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    if (h && binbuf_totext(b, h, &length) == 0)
        set_text(std::string(*h, size_t(length)));
    if (h)
        sysmem_freehandle(h);
}

// The boxes of patcher JSON: none, one, or 2 for two or more.
kro_int count_json_boxes(const std::string &text)
{
    const size_t first = text.find("\"box\"");
    if (first == std::string::npos)
        return 0;
    size_t i = first + 5;
    while (i < text.size() && (text[i] == ':' || std::isspace(static_cast<unsigned char>(text[i]))))
        i++;
    const char *after = json_skipobject(text.c_str() + i);
    if (!after)
        return 1;
    return std::strstr(after, "\"box\"") ? 2 : 1;
}

// The boxes of legacy text: its count marker, limited to 2, else its "#P"
// lines other than settings, cords and the end, up to 2.
kro_int count_legacy_boxes(const std::string &text)
{
    const char *marker = "window clipboard copycount";
    if (size_t at = text.find(marker); at != std::string::npos) {
        const long n = std::strtol(text.c_str() + at + std::strlen(marker), nullptr, 10);
        return n >= 2 ? 2 : (n < 0 ? 0 : kro_int(n));
    }
    static const char *const not_boxes[] = {" window setfont", " connect", " pop", " fasten", " objectname",
                                            " window linecount"};
    kro_int count = 0;
    for (size_t at = text.find("#P"); at != std::string::npos && count < 2; at = text.find("#P", at + 2)) {
        std::string_view rest = std::string_view(text).substr(at + 2);
        bool box = true;
        for (const char *name : not_boxes)
            if (starts(rest, name))
                box = false;
        if (box)
            count++;
    }
    return count;
}

kro_int clipboard_objectcount(t_clipboard *)
{
    std::string text;
    if (!get_text(text))
        return 0;
    const kro_int kind = clipboard_textkind(text);
    if (kind == CLIPBOARD_PATCHER) {
        if (compressed(text) && !patcher_text(text))
            return 0;
        return count_json_boxes(text);
    }
    return kind == CLIPBOARD_LEGACY ? count_legacy_boxes(text) : 0;
}

// The text that legacy clipboard text carries after "window clipboard
// copytext", up to the character before the next "#E", unquoted.
void clipboard_getcopytext(t_clipboard *, t_handle h)
{
    std::string text;
    if (!h || !get_text(text) || clipboard_textkind(text) != CLIPBOARD_LEGACY)
        return;
    const char *marker = "window clipboard copytext";
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return;
    size_t start = at + std::strlen(marker) + 1;
    if (start < text.size() && text[start] == '"')
        start++;
    const size_t end = text.find("#E", at);
    if (end == std::string::npos || end < start + 1)
        return;
    std::string copy = text.substr(start, end - 1 - start);
    if (!copy.empty() && copy.back() == '"')
        copy.pop_back();
    const kro_int size = kro_int(copy.size()) + 1;
    if (sysmem_resizehandle(h, size) == 0)
        std::memcpy(*h, copy.c_str(), size_t(size));
}

struct ClipboardMethod {
    const char *name;  // selector
    method fn;
    short type = A_CANT;  // code only, but for "objectcount"
};

const ClipboardMethod s_methods[] = {
    {"setdata", as_method(clipboard_setdata)},
    {"getdata", as_method(clipboard_getdata)},
    {"getdatasize", as_method(clipboard_getdatasize)},
    {"clear", as_method(clipboard_clear)},
    {"frombinbuf", as_method(clipboard_frombinbuf)},
    {"objectcount", as_method(clipboard_objectcount), A_NOTHING},
    {"getcopytext", as_method(clipboard_getcopytext)},
    {"getimage", as_method(clipboard_getimage)},
    {"hasdatatype", as_method(clipboard_hasdatatype)},
    {"fromdictionary", as_method(clipboard_fromdictionary)},
    {"fromdictionary_compress", as_method(clipboard_fromdictionary_compress)},
    {"todictionary", as_method(clipboard_todictionary)},
    {"tobinbuf", as_method(clipboard_tobinbuf)},
    {"newfrom", as_method(clipboard_newfrom), A_NOTHING},
    {nullptr, nullptr},
};

}  // namespace

void clipboard_initclass(void)
{
    if (s_clipboard_class)
        return;
    t_class *c = class_new("clipboard", as_method(clipboard_new), as_method(clipboard_free), sizeof(t_clipboard),
                           nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_clipboard, obex)));
    for (const ClipboardMethod *m = s_methods; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
    class_register(_common_symbols->s_nobox, c);
    s_clipboard_class = c;
}
