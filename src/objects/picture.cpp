// picture.cpp - the "picture" object: it holds the 32-bit words of an old
// picture as a legacy patcher file spells them out, and gives them to code.
// Old pictures have no renderer here: "getpictsurface" gives no surface.
//
// Invariant: p_data holds p_count words (none: null and 0). Once the last
// word has been written the words hold the picture's bytes in file order.
// Each new picture is the bound object of "#K" until the next one is made.
//
// Main thread (files are read there).
#include "objects/picture.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/creators.h"

using kro_native::as_method;

namespace {

constexpr kro_int k_max_words = 1 << 24;  // 64 MB of picture at most

struct t_qpicture {
    t_object p_ob;      // header
    t_handle p_data;    // the words; owned; null for none
    kro_int p_count;    // number of words
};

t_class *s_picture_class = nullptr;  // made once by picture_initclass; never freed; main thread

t_symbol *sym_hash_k() { return gensym("#K"); }

uint32_t *words(t_qpicture *x) { return reinterpret_cast<uint32_t *>(*x->p_data); }

uint32_t from_big_endian(uint32_t v)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&v);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

void free_data(t_qpicture *x)
{
    if (x->p_data)
        sysmem_freehandle(x->p_data);
    x->p_data = nullptr;
    x->p_count = 0;
}

void *picture_replace(t_qpicture *x, kro_int n)
{
    free_data(x);
    if (n <= 0 || n > k_max_words)
        return nullptr;
    x->p_data = sysmem_newhandleclear(n * kro_int(sizeof(uint32_t)));
    x->p_count = x->p_data ? n : 0;
    return nullptr;
}

// The byte order of the words is turned to the picture's once all are in.
void *picture_set(t_qpicture *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !x->p_data)
        return nullptr;
    kro_int start = atom_getlong(av);
    kro_int last = -1;
    for (kro_int i = 1; i < ac; i++) {
        kro_int at = start + i - 1;
        if (at < 0 || at >= x->p_count)
            continue;
        words(x)[at] = uint32_t(atom_getlong(av + i));
        last = at;
    }
    if (last >= x->p_count - 1 && last >= 0)
        for (kro_int i = 0; i < x->p_count; i++)
            words(x)[i] = from_big_endian(words(x)[i]);
    return nullptr;
}

void *picture_getpictdata(t_qpicture *x, t_handle *data, kro_int *count)
{
    if (data)
        *data = x->p_data;
    if (count)
        *count = x->p_count;
    return nullptr;
}

void *picture_getpictsurface(t_qpicture *, void **surface)
{
    if (surface)
        *surface = nullptr;  // no renderer for old pictures
    return nullptr;
}

void *picture_free(t_qpicture *x)
{
    free_data(x);
    if (sym_hash_k()->s_thing == &x->p_ob)
        sym_hash_k()->s_thing = nullptr;
    return nullptr;
}

struct PictureMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // argument kind
};

const PictureMessage s_picture_messages[] = {
    {"replace", as_method(picture_replace), A_LONG},
    {"set", as_method(picture_set), A_GIMME},
    {"getpictdata", as_method(picture_getpictdata), A_CANT},
    {"getpictsurface", as_method(picture_getpictsurface), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

}  // namespace

// Made by name in "nobox" (object_new) by plug-ins, and by the registry's
// creator for the legacy file's "#N picture".
void picture_initclass(void)
{
    if (s_picture_class)
        return;
    t_class *c = class_new("picture", as_method(picture_new), as_method(picture_free), sizeof(t_qpicture), nullptr,
                           A_GIMME, 0);
    if (!c)
        return;
    for (const PictureMessage *m = s_picture_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
    class_register(_common_symbols->s_nobox, c);
    s_picture_class = c;
}

void *picture_new(t_symbol *, kro_int, t_atom *)
{
    picture_initclass();
    auto *x = static_cast<t_qpicture *>(object_alloc(s_picture_class));
    if (!x)
        return nullptr;
    x->p_data = nullptr;
    x->p_count = 0;
    sym_hash_k()->s_thing = &x->p_ob;
    return x;
}

void picture_unblend(const uint8_t w[4], const uint8_t b[4], uint8_t out[4])
{
    const int alpha = (int(b[3]) - int(w[3]) - 1) & 0xFF;
    out[0] = uint8_t(alpha);
    for (int i = 1; i < 4; i++) {
        if (w[3] == b[3]) {
            out[i] = w[i];
        } else if (alpha == 0) {
            out[i] = 127;
        } else {
            int c = ((int(w[i]) + int(b[i]) + alpha - 255) * 256) / (2 * alpha);
            out[i] = uint8_t(std::clamp(c, 0, 255));
        }
    }
}
