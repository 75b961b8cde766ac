// appevent.cpp - document events in memory, their reply parameters and the
// plug-in update notice (the framework loader is the platform's:
// posix/appevent.cpp, win/appevent.cpp).
//
// Invariant: s_iac_env.target is the event that parameters go into; the
// reply functions switch it to the reply for their puts and always restore
// it. Main thread.
#include "platform/appevent.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/shellhooks.h"

// One keyed parameter.
struct appevent_param {
    uint32_t keyword;          // four-character key
    uint32_t type;             // four-character type
    std::vector<char> bytes;   // the value
};

struct appevent {
    bool has_documents = false;           // a document list was put
    std::vector<std::string> documents;   // file references (full names), in order
    std::vector<appevent_param> params;   // in put order; a key may repeat
};

// The current context of a handler.
static struct {
    t_appevent *target;  // where parameters go; not owned
    t_appevent *reply;   // the reply of the event being handled; not owned
    kro_word refcon;     // the handler's reference value
} s_iac_env = {nullptr, nullptr, 0};

t_appevent *appevent_new(void) { return new (std::nothrow) appevent; }
void appevent_free(t_appevent *x) { delete x; }

void appevent_adddocument(t_appevent *x, const char *fullname)
{
    if (!x || !fullname)
        return;
    x->has_documents = true;
    x->documents.emplace_back(fullname);
}

kro_int appevent_getparam(const t_appevent *x, uint32_t keyword, uint32_t *type, void *out, size_t *size)
{
    if (!x)
        return APPEVENT_ERR_NOTFOUND;
    for (const appevent_param &p : x->params) {
        if (p.keyword != keyword)
            continue;
        if (type)
            *type = p.type;
        if (size) {
            size_t n = out ? std::min(*size, p.bytes.size()) : p.bytes.size();
            if (out && n)
                std::memcpy(out, p.bytes.data(), n);
            *size = n;
        }
        return 0;
    }
    return APPEVENT_ERR_NOTFOUND;
}

kro_int appevent_countparam(const t_appevent *x, uint32_t keyword)
{
    kro_int n = 0;
    if (x)
        for (const appevent_param &p : x->params)
            n += p.keyword == keyword;
    return n;
}

// Puts bytes under keyword into the current target: 1, or 0 without one.
static kro_int put_param(uint32_t keyword, uint32_t type, const void *bytes, size_t size)
{
    if (!s_iac_env.target)
        return 0;
    try {
        const char *b = static_cast<const char *>(bytes);
        s_iac_env.target->params.push_back({keyword, type, std::vector<char>(b, b + size)});
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

kro_int sysiac_iterate(t_appevent *event, t_appevent *reply, kro_word refcon, t_sysiac_fn fn)
{
    s_iac_env.target = event;
    s_iac_env.reply = reply;
    s_iac_env.refcon = refcon;
    if (!event || !event->has_documents)
        return APPEVENT_ERR_NOTFOUND;
    const std::vector<std::string> documents = event->documents;  // the handler may add to the event
    for (const std::string &file : documents)
        if (fn && !fn(file.c_str()))
            return -1;
    return 0;
}

// Makes the reply the current target for a scope.
class ReplyTarget {
public:
    ReplyTarget() : saved_(s_iac_env.target) { s_iac_env.target = s_iac_env.reply; }
    ~ReplyTarget() { s_iac_env.target = saved_; }
    ReplyTarget(const ReplyTarget &) = delete;
    ReplyTarget &operator=(const ReplyTarget &) = delete;

private:
    t_appevent *saved_;  // the target before; not owned
};

kro_int sysiac_returnerror(int16_t err, const unsigned char *ptext)
{
    ReplyTarget reply;
    if (!sysiac_pushstringparam(ptext, APPEVENT_KEY_ERRTEXT))
        return 0;
    return sysiac_pushshortparam(err, APPEVENT_KEY_ERRNUM);
}

kro_int sysiac_returntext(t_handle text)
{
    ReplyTarget reply;
    return sysiac_pushtextparam(text, APPEVENT_KEY_DIRECT);
}

kro_int sysiac_pushstringparam(const unsigned char *ptext, uint32_t keyword)
{
    t_handle text = nullptr;
    if (!sysiac_stringtotext(ptext, &text))
        return 0;
    return sysiac_pushtextparam(text, keyword);
}

kro_int sysiac_stringtotext(const unsigned char *ptext, t_handle *out)
{
    if (!out)
        return 0;
    *out = nullptr;
    const kro_int length = ptext ? ptext[0] : 0;
    t_handle h = sysmem_newhandle(length);
    if (!h)
        return 0;
    if (length)
        std::memcpy(*h, ptext + 1, size_t(length));
    *out = h;
    return 1;
}

kro_int sysiac_pushtextparam(t_handle text, uint32_t keyword)
{
    if (!text)
        return 0;
    const kro_int put = put_param(keyword, APPEVENT_TYPE_TEXT, *text, size_t(sysmem_handlesize(text)));
    sysmem_freehandle(text);
    return put;
}

kro_int sysiac_pushshortparam(int16_t value, uint32_t keyword)
{
    return put_param(keyword, APPEVENT_TYPE_SHORT, &value, sizeof value);
}

kro_int vstplug_load(void *x, const char *name, void *unused, const unsigned char *filename)
{
    if (!x)
        return 0;
    std::string plugin = filename && filename[0]
                             ? std::string(reinterpret_cast<const char *>(filename + 1), filename[0])
                             : std::string(name ? name : "");
    char text[256];
    std::snprintf(text, sizeof text, "The plug-in %s needs to be updated for Tasmel 3.0", plugin.c_str());
    kro_alert(text, "", "OK");
    return 0;
}

kro_int LoadFrameworkBundle(const char *name, void **bundle)
{
    assert(bundle && "LoadFrameworkBundle needs an out pointer");
    if (!bundle)
        return APPEVENT_ERR_PARAM;
    *bundle = nullptr;
    if (!name || !*name)
        return APPEVENT_ERR_FRAMEWORK;
    void *handle = appevent_openlibrary(name);
    if (!handle)
        return APPEVENT_ERR_FRAMEWORK;
    *bundle = handle;
    return 0;
}
