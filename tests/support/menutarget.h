// menutarget.h - what the menu layer's tests share: a target that writes
// down what it is sent and answers "updatecommand", interface definitions
// loaded from JSON text, and a fixture that resets the menus around each test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/json.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "shell/sysmenu.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "obex/json_internal.h"

namespace kro_test {

//==============================================================================
// A target that writes down what it is sent and answers "updatecommand".

struct t_target {
    t_object ob;
    std::map<std::string, kro_int> *answers;  // "updatecommand" answers by command; owned
    t_object *assoc;                           // its "getassoc" answer; not owned
    t_object *obex;                            // extension table (attributes)
};

inline std::vector<std::string> g_log;  // "selector atoms" of every message, oldest first
inline t_class *s_target_class = nullptr;

inline std::string menu_atom_text(const t_atom &a)
{
    if (a.a_type == A_LONG)
        return std::to_string(a.a_w.w_long);
    if (a.a_type == A_SYM)
        return a.a_w.w_sym->s_name;
    return "?";
}

inline void *target_anything(t_target *, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = s->s_name;
    for (kro_int i = 0; i < ac; i++)
        line += " " + menu_atom_text(av[i]);
    g_log.push_back(line);
    return nullptr;
}

inline kro_word target_updatecommand(t_target *x, t_symbol *command, kro_word *)
{
    auto it = x->answers->find(command->s_name);
    return it == x->answers->end() ? -1 : it->second;
}

inline void *target_getassoc(t_target *x) { return x->assoc; }
inline void target_free(t_target *x) { delete x->answers; }

inline t_target *target_new(const char *bound = nullptr)
{
    if (!s_target_class) {
        s_target_class = class_new("menutarget", nullptr, kro_native::as_method(target_free), kro_int(sizeof(t_target)), nullptr, 0);
        class_obexoffset_set(s_target_class, kro_int(offsetof(t_target, obex)));
        class_addmethod(s_target_class, kro_native::as_method(target_anything), "anything", A_GIMME, 0);
        class_addmethod(s_target_class, kro_native::as_method(target_updatecommand), "updatecommand", A_CANT, 0);
        class_addmethod(s_target_class, kro_native::as_method(target_getassoc), "getassoc", A_CANT, 0);
        class_register(_common_symbols->s_nobox, s_target_class);
    }
    auto *x = static_cast<t_target *>(object_alloc(s_target_class));
    x->answers = new std::map<std::string, kro_int>;
    if (bound)
        gensym(bound)->s_thing = &x->ob;
    return x;
}

// A dictionary from JSON text (caller frees).
inline t_object *json(const std::string &text)
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setlong(&result, 0);
    jsonreader_parse(r, text.c_str(), &result);
    jsonreader_free(r);
    return result.a_type == A_OBJ ? static_cast<t_object *>(result.a_w.w_obj) : nullptr;
}

// Loads an interface definition given as JSON text.
inline void load(const std::string &text)
{
    t_object *d = json(text);
    ASSERT_NE(d, nullptr) << text;
    jmenu_interface_fromdictionary(d);
    object_free(d);
}

// The numeric id of the menu's item at the index.
inline kro_int id_of(t_object *menu, size_t index) { return jmenu_items(menu).at(index)->id; }

// The menus reset around each test, the targets it made freed.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        jmenu_reset();
        g_log.clear();
        console_texts();
        saved_kro_ = _common_symbols->s_kro->s_thing;
    }

    void TearDown() override
    {
        jmenu_reset();
        sysmenu_set_chooser({});
        _common_symbols->s_kro->s_thing = saved_kro_;
        for (t_target *t : targets_)
            object_free(t);
        for (const char *name : {"testtarget", "owner", "enumfill"})
            gensym(name)->s_thing = nullptr;
    }

    t_target *target(const char *bound = nullptr)
    {
        targets_.push_back(target_new(bound));
        return targets_.back();
    }

    t_object *saved_kro_ = nullptr;
    std::vector<t_target *> targets_;
};

}  // namespace kro_test
