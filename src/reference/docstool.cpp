// docstool.cpp - the documentation tool's work (see docstool.h): the pages of
// the "box" classes generated in merge mode. Its entry point, which starts
// the kernel and builds the documentation database (docdb.h) too, is the
// program's (app/docsmain.cpp).
#include "reference/docstool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kro/builtins.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/jbox.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/refpagegen.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "reference/refpagegen_internal.h"
#include "obex/class_internal.h"
#include "objects/builtins_internal.h"

// Classes of "box" that have no page: the placeholder boxes, and "newobj",
// whose page is that of the box ("jbox").
static bool without_page(const std::string &name)
{
    return name == "jbogus" || name == "juibogus" || name == "newobj";
}

// Makes each built-in object once, which registers the classic classes in
// "box" under their class names: the entries of the built-in registry ("#N")
// after its fallback "anything", and the generator's built-in list ("if"
// takes a whole statement).
static void register_builtins()
{
    t_object *host = object_refpage_host_new();
    if (!host)
        return;
    std::vector<const char *> names;
    if (t_messlist *m = *qnew_getclass())
        for (m++; m->m_sym; m++)
            if (std::strcmp(m->m_sym->s_name, "anything") != 0)
                names.push_back(m->m_sym->s_name);
    for (const char *const *n = object_refpage_builtin_names(); *n; n++)
        names.push_back(*n);
    for (const char *name : names)
        if (!class_findbyname(_common_symbols->s_box, gensym(name)))
            for (const char *format : {"%s", "%s a", "%s 1", "%s $i1 then $i1"})
                if (object_refpage_resolve_class(host, format, name))
                    break;
    object_free(host);
}

// Registered names that a box may be given but that make no object in this
// edition: the time code input.
static const char *const k_objectless[] = {"tcin"};

std::vector<std::string> docstool_objectless() { return {std::begin(k_objectless), std::end(k_objectless)}; }

std::vector<std::string> docstool_boxclasses()
{
    register_builtins();
    kro_int count = 0;
    t_symbol **names = nullptr;
    std::vector<std::string> out;
    class_namespace_getclassnames(_common_symbols->s_box, &count, &names);
    for (kro_int i = 0; i < count; i++)
        if (!without_page(names[i]->s_name))
            out.push_back(names[i]->s_name);
    sysmem_freeptr(names);
    std::sort(out.begin(), out.end());
    out.push_back("jbox");  // the box page
    return out;
}

static int16_t folder_id(const char *name)
{
    int16_t path = 0;
    char file[KRO_PATH_MAX] = "";
    std::error_code ec;
    std::string full = std::filesystem::absolute(name, ec).lexically_normal().string();
    return path_frompathname(full.c_str(), &path, file) == 0 ? path : int16_t(0);
}

// The page of a registered name that makes no object: its written text over
// the page of a class of that name made for the page alone (no messages, no
// attributes), which nothing registers.
static void objectless_page(t_object *host, const std::string &name, int16_t edits, int16_t out)
{
    t_class *c = class_new(name.c_str(), nullptr, nullptr, kro_int(sizeof(t_object)), nullptr, 0);
    if (c)
        object_refpage_genprep(host, c, nullptr, nullptr, gensym(name.c_str()), 1, edits, out, 1);
}

int docstool_refgen(const char *edits, const char *out)
{
    int16_t e = folder_id(edits), o = folder_id(out);
    if (!e || !o)
        return -1;
    t_object *host = object_refpage_host_new();
    if (!host)
        return -1;
    for (const std::string &name : docstool_boxclasses()) {
        if (name != "if") {
            object_refpage_fromname(host, name.c_str(), e, o, 1);
            continue;
        }
        // No text of the generator's makes "if": its page comes from a statement.
        t_class *c = class_findbyname(_common_symbols->s_box, gensym(name.c_str()));
        t_object *box = c ? newobject_sprintf(host, "@kroclass newobj @text \"if $i1 then $i1\"") : nullptr;
        t_object *obj = box ? jbox_get_object(box) : nullptr;
        if (obj && object_class(obj) == c)
            object_refpage_genprep(host, c, obj, box, gensym(name.c_str()), 1, e, o, 1);
        if (box)
            object_free(box);
    }
    for (const std::string &name : docstool_objectless())
        objectless_page(host, name, e, o);
    object_free(host);
    return 0;
}
