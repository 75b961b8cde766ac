// globalsymbol_test.cpp - objects shared under global names: references
// before and after a bind, notification of the clients, class conflicts and
// the life of a binding.
#include "kro/globalsymbol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "obex/globalsymbol_internal.h"

namespace globalsymbol_test {
namespace {

using kro_test::console_texts;

namespace {

// A client or provider: notifications heard are kept as "message:data".
struct Party {
    // Stays the first member, so a Party pointer and its object pointer are the same address: the
    // tests compare what globalsymbol_reference returns with the Party itself.
    t_object ob;
    void *obex;
    // Not owned: make() points it at the fixture's vector, which the parties of one test share, so
    // entries stand in the order they were heard.
    std::vector<std::pair<t_symbol *, void *>> *heard;
};

// Keeps msg as the symbol pointer, which the tests can compare directly with gensym(); a party
// with a null heard ignores the message.
kro_word party_notify(Party *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (x->heard)
        x->heard->push_back({msg, data});
    return 0;
}

// Both test classes get the same layout and notify method from here, so a conflict between them
// can rest only on the class.
t_class *party_class(const char *name)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Party), nullptr, 0);
    class_obexoffset_set(c, kro_int(offsetof(Party, obex)));
    class_addmethod(c, kro_native::as_method(party_notify), "notify", A_CANT, 0);
    class_register(gensym("nobox"), c);
    return c;
}

class GlobalsymbolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        globalsymbol_initclass();
        // Function statics, so each class is registered once per process although SetUp runs
        // before each test.
        static t_class *k = party_class("gstest_k");
        static t_class *other = party_class("gstest_other");
        provider = make(k);
        client = make(k);
        stranger = make(other);
        console_texts();
    }
    void TearDown() override
    {
        // The parties are freed while heard still exists, since a notification sent during
        // object_free would push into it.
        for (Party *p : parties_)
            object_free(p);
        console_texts();
    }
    Party *make(t_class *c)
    {
        auto *p = static_cast<Party *>(object_alloc(c));
        p->heard = &heard;
        parties_.push_back(p);
        return p;
    }
    std::vector<std::pair<t_symbol *, void *>> heard;
    Party *provider = nullptr, *client = nullptr, *stranger = nullptr;
    std::vector<Party *> parties_;
};

TEST_F(GlobalsymbolTest, AClientReferencingBeforeTheBindHearsItAndThenGetsTheObject)
{
    // Nothing is bound yet, so the answer is null, but the call still enrols the client for the
    // binding message checked below.
    EXPECT_EQ(globalsymbol_reference(&client->ob, "gs_n1", "gstest_k"), nullptr);
    EXPECT_EQ(globalsymbol_bind(&provider->ob, "gs_n1"), 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, gensym("globalsymbol_binding"));
    EXPECT_EQ(heard[0].second, provider);
    EXPECT_EQ(globalsymbol_reference(&client->ob, "gs_n1", "gstest_k"), provider);
    globalsymbol_notify(&provider->ob, "gs_n1", gensym("hello"), provider);
    EXPECT_EQ(heard.back().first, gensym("hello"));
    // One dereference for each of the two references above, including the one answered with null.
    globalsymbol_dereference(&client->ob, "gs_n1", "gstest_k");
    globalsymbol_dereference(&client->ob, "gs_n1", "gstest_k");
    globalsymbol_unbind(&provider->ob, "gs_n1");
}

TEST_F(GlobalsymbolTest, AnotherClassIsRefusedWithAnError)
{
    ASSERT_EQ(globalsymbol_bind(&provider->ob, "gs_n2"), 0);
    EXPECT_EQ(globalsymbol_bind(&stranger->ob, "gs_n2"), -1);
    EXPECT_EQ(globalsymbol_reference(&stranger->ob, "gs_n2", "gstest_other"), nullptr);
    std::vector<std::string> lines = console_texts();
    // One line comes from the refused bind and one from the refused reference.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &line : lines)
        EXPECT_NE(line.find("gs_n2: already bound to a gstest_k"), std::string::npos) << line;
    EXPECT_EQ(globalsymbol_bind(&provider->ob, ""), -1);
    globalsymbol_unbind(&provider->ob, "gs_n2");
}

TEST_F(GlobalsymbolTest, UnbindingWhileReferencedKeepsTheBindingUntilTheDereference)
{
    globalsymbol_bind(&provider->ob, "gs_n3");
    EXPECT_EQ(globalsymbol_reference(&client->ob, "gs_n3", "gstest_k"), provider);
    globalsymbol_unbind(&provider->ob, "gs_n3");
    EXPECT_EQ(heard.back().first, gensym("globalsymbol_unbinding"));
    // The binding stays, for its class, with nothing bound.
    EXPECT_EQ(globalsymbol_bind(&stranger->ob, "gs_n3"), -1);
    // Drops the error line of the refused bind, so the last check sees only what is posted after
    // it.
    console_texts();
    globalsymbol_dereference(&client->ob, "gs_n3", "gstest_k");
    // Freed: the name is free for any class now.
    EXPECT_EQ(globalsymbol_bind(&stranger->ob, "gs_n3"), 0);
    globalsymbol_unbind(&stranger->ob, "gs_n3");
    EXPECT_TRUE(console_texts().empty());
}

}  // namespace

}  // namespace
}  // namespace globalsymbol_test
