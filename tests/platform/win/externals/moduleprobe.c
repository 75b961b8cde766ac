/*
 * moduleprobe.c - a test external for the Windows program: the class
 * "moduleprobe" says which system libraries the running program has loaded.
 *
 *   loaded NAME   posts "NAME: loaded" or "NAME: not loaded", then bangs
 *
 * Main thread (the message comes from the document's load).
 */
#include <windows.h>

#include "kro.h"

typedef struct _moduleprobe {
    t_object m_obj;
    t_outlet *m_out;
} t_moduleprobe;

static t_class *s_moduleprobe_class;

static void moduleprobe_loaded(t_moduleprobe *x, t_symbol *name)
{
    post("%s: %s", name->s_name, GetModuleHandleA(name->s_name) ? "loaded" : "not loaded");
    outlet_bang(x->m_out);
}

static void *moduleprobe_new(void)
{
    t_moduleprobe *x = (t_moduleprobe *)object_alloc(s_moduleprobe_class);
    if (x)
        x->m_out = outlet_new(x, NULL);
    return x;
}

int main(void *bundle)
{
    (void)bundle;
    s_moduleprobe_class = class_new("moduleprobe", (method)moduleprobe_new, NULL, sizeof(t_moduleprobe), NULL, 0);
    class_addmethod(s_moduleprobe_class, (method)moduleprobe_loaded, "loaded", A_SYM, 0);
    class_register(gensym("box"), s_moduleprobe_class);
    return 0;
}
