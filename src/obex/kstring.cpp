// kstring.cpp - the "string" object: one owned 0-terminated text.
//
// Invariant: s_text is a sysmem_newptr block owned by the string, or null;
// every change frees the old block after the new one is in place.
#include "kro/kstring.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "kernel/atomtext_internal.h"
#include "obex/kstring_internal.h"
#include "kernel/binbuf_internal.h"

using kro_native::as_method;

// The class record, made once by string_initclass (never freed).
static std::atomic<t_class *> s_string_class{nullptr};
// Serialises the making of the class: of several threads arriving first, one runs
// make_kstring_class and the others wait for it to finish.
static std::once_flag s_string_once;

// A new block holding a copy of text, or null (also for null text).
static char *text_copy(const char *text)
{
    // Null text and a failed allocation both come back as null, so string_new tests its own
    // argument again to tell them apart.
    if (!text)
        return nullptr;
    size_t len = std::strlen(text);
    // The block size is a kro_int, so the longest text accepted is INT32_MAX - 1 bytes, leaving
    // room for the terminator.
    if (len >= INT32_MAX)
        return nullptr;
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<kro_int>(len + 1)));
    if (block)
        std::memcpy(block, text, len + 1);
    return block;
}

//==============================================================================
// Class

struct string_method {
    const char *name;  // selector
    method fn;         // called with native words
};

// The methods of "string", all "cant", in their registration order.
static const string_method k_string_methods[] = {
    {"getptr", as_method(string_getptr)},
    {"getvalueof", as_method(string_getvalueof)},
    {"setvalueof", as_method(string_setvalueof)},
    {"getvaluetext", as_method(string_getvaluetext)},
    {"setvaluetext", as_method(string_setvaluetext)},
    {"object_clone", as_method(string_clone)},
    {"setptr", as_method(string_setptr)},
    {nullptr, nullptr},
};

// Runs once under s_string_once. When class_new fails, s_string_class stays null and later calls
// do not try again.
static void make_kstring_class()
{
    t_class *c = class_new("string", as_method(string_new), as_method(string_free), sizeof(t_string), nullptr, 0);
    if (!c)
        return;
    // The loop stops at the row with a null name, so that row must stay last in the table.
    for (const string_method *m = k_string_methods; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the complete method table.
    s_string_class.store(c, std::memory_order_release);
}

void string_initclass(void)
{
    // The class is stored once it has all its methods.
    if (s_string_class.load(std::memory_order_acquire))
        return;
    std::call_once(s_string_once, make_kstring_class);
}

t_class *string_class(void)
{
    return s_string_class.load(std::memory_order_acquire);
}

//==============================================================================
// Life

t_string *string_new(const char *text)
{
    // Makes the class on first use, so a string can be created before anything else has called
    // string_initclass.
    string_initclass();
    auto *x = static_cast<t_string *>(object_alloc(string_class()));
    if (!x)
        return nullptr;
    x->s_text = text_copy(text);
    // Null text is allowed and leaves s_text null. Only a copy that was asked for and failed gives
    // up the object.
    if (text && !x->s_text) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void string_free(t_string *x)
{
    if (!x)
        return;
    sysmem_freeptr(x->s_text);
    x->s_text = nullptr;
}

t_string *string_clone(t_string *x)
{
    if (!x)
        return nullptr;
    // A string without text clones to another one without text, because string_new accepts null.
    return string_new(x->s_text);
}

//==============================================================================
// Text

const char *string_getptr(t_string *x)
{
    // The pointer is borrowed: it stays valid only until the text is next replaced or the string
    // is freed.
    return x ? x->s_text : nullptr;
}

void string_setptr(t_string *x, char *block)
{
    if (!x)
        return;
    char *old = x->s_text;
    x->s_text = block;
    // Handing back the block already held must not free it, or s_text would point to released
    // memory.
    if (old != block)
        sysmem_freeptr(old);
}

kro_int string_getvaluetext(t_string *x, kro_int *size, char **text)
{
    if (!x || !size || !text)
        return KRO_ERR_GENERIC;
    const char *src = x->s_text ? x->s_text : "";
    size_t len = std::strlen(src);
    // Either a size of 0 or less or a null *text asks for a new block; a caller's buffer is used
    // only when both are set.
    if (*size <= 0 || !*text) {
        if (len >= INT32_MAX)
            return KRO_ERR_GENERIC;
        *text = static_cast<char *>(sysmem_newptr(static_cast<kro_int>(len + 1)));
        if (!*text)
            return KRO_ERR_GENERIC;
        *size = static_cast<kro_int>(len + 1);
    }
    // One byte is kept for the terminator. With "hello" and a *size of 4, n is 3 and the caller
    // gets "hel"; with a *size of 1 only the terminator is written. A new block always takes the
    // whole text.
    size_t n = len < static_cast<size_t>(*size) - 1 ? len : static_cast<size_t>(*size) - 1;
    std::memcpy(*text, src, n);
    (*text)[n] = '\0';
    return KRO_ERR_NONE;
}

kro_int string_setvaluetext(t_string *x, const char *text)
{
    if (!x)
        return KRO_ERR_GENERIC;
    // Null becomes the empty text here, not a null s_text as in string_new. The copy is made
    // before the old block goes, so text may point into this string's own text, and a failure
    // leaves the old text in place.
    char *copy = text_copy(text ? text : "");
    if (!copy)
        return KRO_ERR_GENERIC;
    string_setptr(x, copy);
    return KRO_ERR_NONE;
}

kro_int string_getvalueof(t_string *x, kro_int *count, t_atom **atoms)
{
    if (!x || !count || !atoms)
        return KRO_ERR_GENERIC;
    const char *text = x->s_text ? x->s_text : "";
    // Every atom takes at least one character and one separator.
    size_t capacity = std::strlen(text) / 2 + 1;
    // Keeps the byte size of the array within 32 bits and lets capacity be cast to kro_int without
    // loss.
    if (capacity >= INT32_MAX / sizeof(t_atom))
        return KRO_ERR_GENERIC;
    std::vector<t_atom> parsed(capacity);
    kro_int got = 0;
    atomtext_parse(text, static_cast<kro_int>(capacity), &got, parsed.data());
    // With no atoms and no caller's array there is nothing to hand over, so the caller gets a
    // count of 0 and null and has no block to free.
    if (got == 0 && (*count <= 0 || !*atoms)) {
        *count = 0;
        *atoms = nullptr;
        return KRO_ERR_NONE;
    }
    return copyatoms(got, parsed.data(), count, atoms);
}

kro_int string_setvalueof(t_string *x, kro_int count, const t_atom *atoms)
{
    if (!x)
        return KRO_ERR_GENERIC;
    std::string text;
    // Null atoms or a count of 0 or less leave text empty, so the string ends up holding "" and
    // the call still succeeds.
    if (atoms && count > 0)
        binbuf_spellatoms(text, atoms, count);
    return string_setvaluetext(x, text.c_str());
}
