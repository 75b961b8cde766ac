// refpages_test.cpp - every built-in name a box can be given has its
// reference page among the shipped ones (appdocs/refpages/kro-ref): through
// the class it makes, or its own page when it makes no object. (That every
// class of "box" has one, the shipped pages' check tests: they are what the
// documentation tool makes for each.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kro/builtins.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/refpage.h"
#include "kro/refpagegen.h"
#include "kro/symbol.h"
#include "reference/docstool.h"
#include "support/kernel_env.h"
#include "reference/refpagegen_internal.h"
#include "objects/builtins_internal.h"

namespace {

namespace fs = std::filesystem;

// Names the legacy document reader makes objects of, with the arguments of
// its stored records: no box is given them.
const std::set<std::string> k_legacy_records = {"vpatcher", "vpreset", "picture", "comlet", "vtable"};

fs::path shipped_page(const std::string &name)
{
    return fs::path(KRO_FIXTURES_DIR) / ".." / ".." / "appdocs" / "refpages" / "kro-ref" /
           (std::string(object_refpage_objname2objname(gensym(name.c_str()))->s_name) + ".kroref.xml");
}

// The class a box of the name makes, tried with the documentation tool's
// argument forms; null when none makes an object.
t_class *class_made(t_object *host, const char *name)
{
    if (t_class *c = class_findbyname(_common_symbols->s_box, gensym(name)))
        return c;
    for (const char *format : {"%s", "%s a", "%s 1", "%s $i1 then $i1"})
        if (t_class *c = object_refpage_resolve_class(host, format, name))
            return c;
    return nullptr;
}

TEST(ShippedPages, EveryBuiltInNameHasAPage)
{
    kro_test_patcher_api_init();
    const std::vector<std::string> objectless = docstool_objectless();
    t_object *host = object_refpage_host_new();
    ASSERT_NE(host, nullptr);
    std::vector<std::string> registered;
    for (t_messlist *m = *qnew_getclass() + 1; m->m_sym; m++)
        if (std::string(m->m_sym->s_name) != "anything" && !k_legacy_records.count(m->m_sym->s_name))
            registered.push_back(m->m_sym->s_name);
    ASSERT_GT(registered.size(), 80u);
    for (const std::string &name : registered) {
        t_class *c = class_made(host, name.c_str());
        const bool none = std::find(objectless.begin(), objectless.end(), name) != objectless.end();
        EXPECT_EQ(c == nullptr, none) << name << ": makes an object, or is listed as making none";
        const std::string page = c ? c->c_sym->s_name : name;
        EXPECT_TRUE(fs::exists(shipped_page(page))) << name << ": no page " << shipped_page(page);
    }
    object_free(host);
    EXPECT_TRUE(fs::exists(shipped_page("tcin")));
}

}  // namespace
