// jpatcherdoc_fixture.h - what the document and box record tests share:
// dictionaries from JSON text, patchers made from documents, and reading
// what a dictionary holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/dictionary.h"
#include "kro/iobox.h"
#include "kro/jpatchline.h"
#include "kro/objectbox.h"
#include "kro/textfield.h"
#include "kro/jpatcherdoc.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "jbox_fixture.h"
#include "support/atoms.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/objectbox_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "obex/json_internal.h"
#include "patcher/iobox_internal.h"

namespace kro_test {

// The dictionary of a JSON object text (caller frees), or null.
inline t_dictionary *parse_json(const std::string &text)
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setobj(&result, nullptr);
    kro_int err = jsonreader_parse(r, text.c_str(), &result);
    jsonreader_free(r);
    return err == 0 ? reinterpret_cast<t_dictionary *>(result.a_w.w_obj) : nullptr;
}

// A patcher read from the patcher dictionary of a JSON text (caller frees).
inline t_jpatcher *patcher_from_json(const std::string &text)
{
    t_dictionary *d = parse_json(text);
    if (!d)
        return nullptr;
    t_atom a = obj(&d->d_obj);
    auto *p = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
    object_free(d);
    return p;
}

// The keys of d in the order they were appended.
inline std::vector<std::string> keys_in_order(t_dictionary *d)
{
    std::vector<std::string> keys;
    kro_int n = linklist_getsize(d->d_linklist);
    for (kro_int i = 0; i < n; i++) {
        auto *e = static_cast<t_dictionary_entry *>(linklist_getindex(d->d_linklist, i));
        keys.push_back(e->de_key->s_name);
    }
    return keys;
}

// The atoms under key described one by one (empty when absent).
inline std::vector<std::string> value_of(t_dictionary *d, const char *key)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!d || dictionary_getatoms(d, gensym(key), &ac, &av) != 0)
        return {};
    return describe_all(ac, av);
}

// The sub-dictionary under key (not owned), or null.
inline t_dictionary *sub(t_dictionary *d, const char *key)
{
    t_object *o = nullptr;
    if (!d || dictionary_getdictionary(d, gensym(key), &o) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

// The record of one box, written into a new dictionary (caller frees).
inline t_dictionary *record_of(t_jbox *b)
{
    t_dictionary *d = dictionary_new();
    jbox_appendtodictionary(b, d);
    return d;
}

// Makes one box in p from a box record in JSON text; null when none came.
inline t_jbox *box_from_json(t_jpatcher *p, const std::string &record)
{
    t_dictionary *d = parse_json(record);
    if (!d)
        return nullptr;
    t_atom arg = obj(&d->d_obj), rv;
    atom_setobj(&rv, nullptr);
    jpatcher_newobject(p, _common_symbols->s_newobject, 1, &arg, &rv);
    object_free(d);
    return reinterpret_cast<t_jbox *>(rv.a_w.w_obj);
}

// The box tests' patcher with the classes of the patcher library that
// documents use registered (object boxes, placeholders, inlet and outlet
// boxes, cords, text fields); the library's own start-up is left to its test.
class DocTest : public BoxTest {
protected:
    void SetUp() override
    {
        jpatcher_initclass();
        textfield_initclass();
        jpatchline_initclass();
        jnewobj_initclass();
        jinlet_initclass();
        joutlet_initclass();
        jbogus_initclass();
        BoxTest::SetUp();
    }
};

}  // namespace kro_test
