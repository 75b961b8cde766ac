// connection.cpp - named connections: one record per name, bound to
// "<name>.connect", holding the server and the first client of a chain that
// runs through the clients' own link fields.
//
// Invariant: a client stands at most once in its record's chain and the
// chain ends (the last client's link is null), so every walk over it ends;
// a record is bound to its symbol exactly while it lives.
#include "kro/connection.h"

#include <cstring>

#include "kernel/callshapes.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kernel/symbol_internal.h"

using kro_native::as_method;

// The record of one name (class "connection", tiny header).
struct connection {
    t_messlist *c_messlist;              // tiny header: method-list pointer
    uint32_t c_magic;                    // tiny header: OBJ_MAGIC while alive
    t_symbol *c_name;                    // the connection name the record is bound to
    t_object *c_server;                  // the server, or null; not owned
    t_object *c_first;                   // the first client, or null; not owned
    t_connection_traverse c_traverse;    // the clients' traversal function, or null
};

namespace {

using t_clientmessage_fn = void *(*)(void *client, t_object *server, void *arg);

// Longest part of a name that goes into its connection name, in bytes.
constexpr size_t k_connect_name_max = 246;
// What follows it.
constexpr char k_suffix[] = ".connect";

}  // namespace

static t_class *s_connection_class = nullptr;  // class "connection"; made once, never freed

//==============================================================================
// Records.

static t_class *connection_class(void)
{
    static t_class *const c = [] {
        t_class *k = class_new("connection", nullptr, as_method(connection_free), kro_int(sizeof(t_connection)),
                               nullptr, 0);
        if (!k)
            return k;
        k->c_tiny = 1;
        k->c_flags |= CLASS_FLAG_NOATTRIBUTES;
        class_register(_common_symbols->s_nobox, k);
        s_connection_class = k;
        return k;
    }();
    return c;
}

// The live record bound to s, or null (also when s is bound to anything else).
static t_connection *record_of(t_symbol *s)
{
    t_object *o = symbol_boundobject(s);
    const t_class *c = s_connection_class;
    if (!c || !o || o->o_magic != OBJ_MAGIC || o->o_messlist != c->c_messlist + 1)
        return nullptr;
    return reinterpret_cast<t_connection *>(o);
}

t_symbol *connection_name(t_symbol *name)
{
    const char *text = name && name->s_name ? name->s_name : "";
    size_t n = strnlen(text, k_connect_name_max + 1);
    if (n > k_connect_name_max) {
        n = k_connect_name_max;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            n--;  // never cut a character of several bytes in two
    }
    char buf[k_connect_name_max + sizeof k_suffix];
    std::memcpy(buf, text, n);
    std::memcpy(buf + n, k_suffix, sizeof k_suffix);
    return gensym(buf);
}

t_connection *connection_new(t_symbol *s)
{
    t_class *c = connection_class();
    auto *x = c && s ? static_cast<t_connection *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->c_name = s;
    x->c_server = nullptr;
    x->c_first = nullptr;
    x->c_traverse = nullptr;
    s->s_thing = reinterpret_cast<t_object *>(x);
    return x;
}

void connection_free(t_connection *x)
{
    if (x && x->c_name && x->c_name->s_thing == reinterpret_cast<t_object *>(x))
        x->c_name->s_thing = nullptr;
}

//==============================================================================
// The client chain.

// Empties client's own link field, so that the chain ends with it.
static void end_chain_at(t_connection *x, t_object *client)
{
    void **link = nullptr;
    x->c_traverse(client, &link);
    if (link)
        *link = nullptr;
}

void connection_appendclient(t_connection *x, t_object *client)
{
    if (!x || !client)
        return;
    if (!x->c_first) {
        if (x->c_traverse)
            end_chain_at(x, client);
        x->c_first = client;
        return;
    }
    if (!x->c_traverse)
        return;
    for (void *cur = x->c_first;;) {
        if (cur == client)
            return;  // in the chain already: adding it again would close a loop
        void **link = nullptr;
        void *next = x->c_traverse(cur, &link);
        if (!next) {
            end_chain_at(x, client);
            if (link)
                *link = client;
            return;
        }
        cur = next;
    }
}

void connection_deleteclient(t_connection *x, t_object *client)
{
    if (!x || !client)
        return;
    if (!x->c_traverse) {
        if (x->c_first == client)
            x->c_first = nullptr;
        return;
    }
    void **own = nullptr;
    void *after = x->c_traverse(client, &own);
    void **before = nullptr;  // the link field of the client before cur
    for (void *cur = x->c_first; cur;) {
        void **link = nullptr;
        void *next = x->c_traverse(cur, &link);
        if (cur == client) {
            if (before)
                *before = after;
            else
                x->c_first = static_cast<t_object *>(after);
            return;
        }
        before = link;
        cur = next;
    }
}

void connection_message(t_connection *x, t_symbol *selector, void *arg)
{
    if (!x || !x->c_traverse)
        return;
    for (void *cur = x->c_first; cur;) {
        void **link = nullptr;
        void *next = x->c_traverse(cur, &link);  // read first: the client may leave
        auto *client = static_cast<t_object *>(cur);
        callshape_cast<t_clientmessage_fn>(getfn(client, selector))(client, x->c_server, arg);
        cur = next;
    }
}

//==============================================================================
// Servers and clients.

static t_symbol *ps_freeserver() { return gensym("freeserver"); }
static t_symbol *ps_newserver() { return gensym("newserver"); }

void connection_server(t_object *x, t_symbol *name)
{
    t_symbol *cn = connection_name(name);
    t_connection *c = record_of(cn);
    if (!c) {
        if ((c = connection_new(cn)))
            c->c_server = x;
        return;
    }
    if (c->c_server)
        connection_message(c, ps_freeserver(), nullptr);
    c->c_server = x;
    connection_message(c, ps_newserver(), nullptr);
}

void *connection_client(t_object *x, t_symbol *name, t_symbol *classname, t_connection_traverse traverse)
{
    t_symbol *cn = connection_name(name);
    t_connection *c = record_of(cn);
    if (!c && !(c = connection_new(cn)))
        return nullptr;
    if (c->c_server && !object_classname_compare(c->c_server, classname))
        return reinterpret_cast<void *>(intptr_t(-1));
    c->c_traverse = traverse;
    connection_appendclient(c, x);
    return c->c_server;
}

void connection_send(t_object *x, t_symbol *name, t_symbol *selector, void *arg)
{
    t_connection *c = record_of(connection_name(name));
    if (c && x && c->c_server == x)
        connection_message(c, selector, arg);
}

void connection_deleteserver(t_connection *x)
{
    if (!x)
        return;
    if (!x->c_first) {
        freeobject(reinterpret_cast<t_object *>(x));
        return;
    }
    connection_message(x, ps_freeserver(), nullptr);
    x->c_server = nullptr;
}

void connection_delete(t_object *x, t_symbol *name)
{
    t_connection *c = record_of(connection_name(name));
    if (!c || !x)
        return;
    if (c->c_server == x)
        connection_deleteserver(c);
    else
        connection_deleteclient(c, x);
}
