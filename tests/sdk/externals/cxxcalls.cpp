/*
 * cxxcalls.cpp - a C++ external that sends messages to objects the way C
 * externals do: the class "cxxcalls" answers "bang" by making an object of
 * its own class "cxxcount" with object_new, calling its native methods with
 * object_method, linklist_methodall, linklist_methodindex and
 * hashtab_methodall, and posting what the object counted:
 *
 *   cxxcalls: new 5 add 8 all 10 index 10 table 11 none 0
 *
 * Built as C++17 and linked with -Wl,-z,defs, so every name the header's C++
 * forms call must come from the stub.
 */
#include "kro.h"

struct t_cxxcount {
    t_object c_obj;
    kro_int c_value;
};

static t_class *s_count_class;
static t_class *s_calls_class;

static void *cxxcount_new(kro_int start)
{
    auto *x = static_cast<t_cxxcount *>(object_alloc(s_count_class));
    if (x)
        x->c_value = start;
    return x;
}

// "add": the value plus n, and the value becomes that.
static void *cxxcount_add(t_cxxcount *x, kro_int n)
{
    x->c_value += n;
    return reinterpret_cast<void *>(static_cast<kro_word>(x->c_value));
}

// "peek": the value, untouched (called with no arguments at all).
static void *cxxcount_peek(t_cxxcount *x) { return reinterpret_cast<void *>(static_cast<kro_word>(x->c_value)); }

static void *cxxcalls_new(void) { return object_alloc(s_calls_class); }

static void cxxcalls_bang(t_object *x)
{
    (void)x;
    auto *count = static_cast<t_cxxcount *>(object_new(gensym("nobox"), gensym("cxxcount"), 5));
    if (!count) {
        post("cxxcalls: object_new made nothing");
        return;
    }
    kro_int made = count->c_value;
    auto added = reinterpret_cast<kro_word>(object_method(count, gensym("add"), 3));

    t_linklist *list = linklist_new();
    linklist_append(list, count);
    linklist_methodall(list, gensym("add"), 2L);
    auto indexed = reinterpret_cast<kro_word>(linklist_methodindex(list, 0, gensym("peek")));

    t_hashtab *table = hashtab_new(0);
    hashtab_store(table, gensym("count"), &count->c_obj);
    hashtab_methodall(table, gensym("add"), 1);

    auto none = reinterpret_cast<kro_word>(object_method(count, gensym("nosuchmethod"), 1, 2, 3));
    post("cxxcalls: new %ld add %ld all %ld index %ld table %ld none %ld", static_cast<long>(made),
         static_cast<long>(added), static_cast<long>(count->c_value - 1), static_cast<long>(indexed),
         static_cast<long>(count->c_value), static_cast<long>(none));
    hashtab_chuck(table);
    linklist_chuck(list);
    object_free(count);
}

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    s_count_class = class_new("cxxcount", KRO_METHOD(cxxcount_new), nullptr, sizeof(t_cxxcount), nullptr,
                              A_CANT, 0);
    class_addmethod(s_count_class, KRO_METHOD(cxxcount_add), "add", A_CANT, 0);
    class_addmethod(s_count_class, KRO_METHOD(cxxcount_peek), "peek", A_CANT, 0);
    class_register(gensym("nobox"), s_count_class);
    s_calls_class = class_new("cxxcalls", KRO_METHOD(cxxcalls_new), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(s_calls_class, KRO_METHOD(cxxcalls_bang), "bang", 0);
    class_register(gensym("box"), s_calls_class);
    return 0;
}
