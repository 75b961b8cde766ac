// key.cpp - the box classes "key" and "keyup": every key press (release)
// that reaches the program comes out of every object of the class. The
// program's key entries send each event once into four hub outlets per
// class that belong to no object; each object's four outlets (character,
// platform key code, modifiers, platform-independent key code) are
// receivers of those hubs. The hubs are made with the first object of their
// class and stay for the rest of the run; the key entries (kro/plughost.h)
// are here too. Main thread.
#include <cstring>

#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/outlet.h"
#include "kro/plughost.h"
#include "kro/symbol.h"
#include "kernel/krobject.h"
#include "kernel/sysexception_internal.h"
#include "objects/creators.h"
#include "kernel/outlet_internal.h"
#include "kernel/classic_internal.h"

// The hubs of each class (objects/creators.h; the program's key entries send
// into them); null until the class's first object.
void *g_key_keyout = nullptr, *g_key_codeout = nullptr, *g_key_modout = nullptr, *g_key_picodeout = nullptr;
void *g_keyup_keyout = nullptr, *g_keyup_codeout = nullptr, *g_keyup_modout = nullptr,
     *g_keyup_picodeout = nullptr;

namespace {

struct t_key {
    t_object k_ob;        // object header
    t_outlet *out[4];     // character, platform code, modifiers, key code
    void **hubs[4];       // the class's hub outlets, in the same order
};

t_messlist *s_key_class = nullptr;    // class variables; main thread
t_messlist *s_keyup_class = nullptr;

void **key_hubs[4] = {&g_key_keyout, &g_key_codeout, &g_key_modout, &g_key_picodeout};
void **keyup_hubs[4] = {&g_keyup_keyout, &g_keyup_codeout, &g_keyup_modout, &g_keyup_picodeout};

const char *const key_assists[4] = {"ASCII Code of Key Pressed", "Platform-Specific Keyboard Code of Key Pressed",
                                    "Modifier Keys of Key Pressed",
                                    "Platform-Independent Keyboard Code of Key Pressed"};
const char *const keyup_assists[4] = {"ASCII Code of Key Released", "Platform-Specific Keyboard Code of Key Released",
                                      "Modifier Keys of Key Released",
                                      "Platform-Independent Keyboard Code of Key Released"};

void *key_assist(t_key *x, void *, kro_int kind, kro_int index, char *text)
{
    if (kind != 2 || index < 0 || index > 3)
        return nullptr;
    const char *const *texts = x->hubs[0] == &g_key_keyout ? key_assists : keyup_assists;
    std::strncpy(text, texts[index], 255);
    text[255] = 0;
    return nullptr;
}

// The marker of the classes that listen to the keyboard.
kro_int key_keyboard(t_key *) { return 1; }

void key_free(t_key *x)
{
    for (int i = 0; i < 4; i++)
        if (x->out[i] && *x->hubs[i])
            outlet_rm(static_cast<t_outlet *>(*x->hubs[i]), reinterpret_cast<t_object *>(x->out[i]));
}

void describe(const char *name)
{
    c_new(gensym(name), kro_native::as_method(key_free), sizeof(t_key), 0, 1);
    addmess(kro_native::as_method(key_assist), "assist", A_CANT, 0);
    addmess(kro_native::as_method(key_keyboard), "(keyboard)", A_CANT, 0);
}

void c_key() { describe("key"); }
void c_keyup() { describe("keyup"); }

// The marker is documented: its method object carries "documentable" 1.
void flag_marker(const char *classname)
{
    t_class *c = class_findbyname(_common_symbols->s_box, gensym(classname));
    t_object *mo = c ? class_getmethod_object(c, gensym("(keyboard)")) : nullptr;
    if (mo && !object_attr_get(mo, gensym("documentable")))
        object_addattr_parse(mo, "documentable", _common_symbols->s_long, 0, "1");
}

void *make(t_messlist **cls, method setup, const char *name, void **hubs[4])
{
    auto *x = static_cast<t_key *>(box_obj_new(cls, setup));
    if (!x)
        return nullptr;
    flag_marker(name);
    // Right to left: the key code first, the character last.
    for (int i = 3; i >= 0; i--)
        x->out[i] = intout(x);
    for (int i = 0; i < 4; i++) {
        x->hubs[i] = hubs[i];
        if (!*hubs[i])
            *hubs[i] = c_outlet_new(nullptr, nullptr);
        if (*hubs[i] && x->out[i])
            outlet_add(static_cast<t_outlet *>(*hubs[i]), reinterpret_cast<t_object *>(x->out[i]));
    }
    return x;
}

}  // namespace

void *key_new(void) { return make(&s_key_class, kro_native::as_method(c_key), "key", key_hubs); }
void *keyup_new(void) { return make(&s_keyup_class, kro_native::as_method(c_keyup), "keyup", keyup_hubs); }

void key_initclass(void)
{
    if (box_class_install(&s_key_class, kro_native::as_method(c_key)))
        flag_marker("key");
}

void keyup_initclass(void)
{
    if (box_class_install(&s_keyup_class, kro_native::as_method(c_keyup)))
        flag_marker("keyup");
}

//==============================================================================
// The key entries. A key event runs patcher code (the key objects' outlets): each runs
// under its own recovery point.

// The drawing layer's modifier bits and the classic 16-bit bits they become.
static const struct {
    kro_int from;  // drawing layer bit
    kro_int to;    // classic bit
} kModifierMap[] = {{1, 256}, {2, 512}, {256, 1024}, {8, 2048}, {4, 4096}};

static kro_int classic_modifiers(kro_int modifiers)
{
    kro_int out = 0;
    for (const auto &m : kModifierMap)
        if (modifiers & m.from)
            out |= m.to;
    return out;
}

static void send_int(void *outlet, kro_int n)
{
    if (outlet)
        outlet_int(static_cast<t_outlet *>(outlet), n);
}

// Right to left: key code, modifiers, platform key code, character.
static void kro_dounicodekey(void *keyout, void *codeout, void *modout, void *picodeout, kro_int character,
                             kro_int platformkeycode, kro_int modifiers, kro_int keycode)
{
    send_int(picodeout, keycode);
    send_int(modout, classic_modifiers(modifiers));
    if (platformkeycode != -1)
        send_int(codeout, platformkeycode);
    if (character)
        send_int(keyout, character);
    else if (platformkeycode != -1 && (modifiers & 4))
        send_int(keyout, platformkeycode - 96);
}

kro_int kro_unicodekeydown(kro_int character, kro_int platformkeycode, kro_int modifiers, kro_int keycode)
{
    if (!g_key_keyout && !g_key_codeout && !g_key_modout && !g_key_picodeout)
        return 0;
    sysexception_guardevent([&] {
        kro_dounicodekey(g_key_keyout, g_key_codeout, g_key_modout, g_key_picodeout, character, platformkeycode,
                         modifiers, keycode);
    });
    return 1;
}

kro_int kro_unicodekeyup(kro_int character, kro_int platformkeycode, kro_int modifiers, kro_int keycode)
{
    if (!g_keyup_keyout && !g_keyup_codeout && !g_keyup_modout && !g_keyup_picodeout)
        return 0;
    sysexception_guardevent([&] {
        kro_dounicodekey(g_keyup_keyout, g_keyup_codeout, g_keyup_modout, g_keyup_picodeout, character,
                         platformkeycode, modifiers, keycode);
    });
    return 1;
}

// The classic form: modifiers, then the key code byte unless it is all ones
// (no key code), then the character (the low byte).
static void kro_dokey(void *keyout, void *codeout, void *modout, kro_int key, kro_int modifiers)
{
    send_int(modout, modifiers);
    const kro_int code = (key >> 8) & 0xff;
    if (code != 0xff)
        send_int(codeout, code);
    send_int(keyout, key & 0xff);
}

kro_int plug_dokey(kro_int key, kro_int ignored, kro_int modifiers)
{
    if (!g_key_keyout && !g_key_codeout && !g_key_modout)
        return 0;
    sysexception_guardevent(
        [&] { kro_dokey(g_key_keyout, g_key_codeout, g_key_modout, (key & 0xff) | 0xff00, modifiers); });
    return 1;
}
