// extrasmenu.h - a fixture for the Extras menu's tests: a private search tree,
// the Extras command and an empty menu "m" to fill, and patcher files that
// post when they load.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kro/atom.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "shell/extras.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "support/kernel_env.h"
#include "support/searchtree.h"
#include "obex/json_internal.h"

namespace kro_test {

// The Extras command and an empty menu "m" to fill, as the interface
// definition makes them (items go into the menu given).
inline void load_extras_interface()
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setlong(&result, 0);
    jsonreader_parse(r, R"({"interface": {
      "commands": [{"message": "extra", "label": "Extras", "enummsg": "listextras"}],
      "menus": [{"id": "m", "label": "M"}]}})", &result);
    jsonreader_free(r);
    ASSERT_EQ(result.a_type, A_OBJ);
    jmenu_interface_fromdictionary(static_cast<t_object *>(result.a_w.w_obj));
    object_free(result.a_w.w_obj);
}

class ExtrasMenuTest : public SearchTree {
protected:
    ExtrasMenuTest() : SearchTree("/tmp/kro_extras_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        kro_test_patcher_api_init();  // the patcher classes, for the files chosen
        extras_reset();
        jmenu_reset();
        load_extras_interface();
        menu = jmenu_lookup(gensym("m"));
        ASSERT_NE(menu, nullptr);
    }

    void TearDown() override
    {
        extras_reset();
        jmenu_reset();
        SearchTree::TearDown();
    }

    void fill() { extras_enumerate(menu, gensym("extra")); }

    // A patcher whose loadbang posts "<name>: bang".
    void patcher_file(const std::string &relative, const std::string &name)
    {
        std::filesystem::path full = root_ + "/" + relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << R"({"patcher":{"fileversion":1,"rect":[0,0,200,100],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[10,10,60,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"print )" << name << R"(","numinlets":1,"numoutlets":0,"patching_rect":[10,50,60,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";
    }

    t_object *menu = nullptr;
};

}  // namespace kro_test
