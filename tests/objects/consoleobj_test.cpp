// consoleobj_test.cpp - print and error made by name through the registry:
// printed lines and their console names, error listening and its order,
// long error lines, listeners that post errors or free each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/made.h"
#include "kernel/classic_internal.h"
#include "kernel/console_internal.h"

using kro_native::as_method;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

// A sink for "error" messages, recorded as "<tag>:<atoms>".
struct t_sink {
    t_object s_ob;             // header
    const char *tag;           // static text naming the sink in the record
    void (*before)(t_sink *);  // called before recording, or null
};

std::vector<std::string> g_got;  // what the sinks got, oldest first; main thread
kro_int g_atoms_got = 0;         // atoms of the last message a sink got

void *sink_error(t_sink *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (x->before)
        x->before(x);
    std::string t = std::string(x->tag) + ":" + s->s_name;
    for (kro_int i = 0; i < ac; i++)
        t += " " + (av[i].a_type == A_SYM ? std::string(av[i].a_w.w_sym->s_name) : kro_test::describe(av[i]));
    g_got.push_back(t);
    g_atoms_got = ac;
    return nullptr;
}

t_messlist *s_sink_class = nullptr;  // class variable of the sink

void c_sink(void)
{
    c_new(gensym("consoleobj_test_sink"), nullptr, sizeof(t_sink), 0, 0);
    addmess(as_method(sink_error), "error", A_GIMME, 0);
}

// A console line as "<console name>|<text>".
std::string shown(const t_console_line &line) { return std::string(postrow_refname(line.object)->s_name) + "|" + line.text; }

using strings = std::vector<std::string>;

class ConsoleObjects : public kro_test::MadeObjects {
protected:
    void SetUp() override
    {
        MadeObjects::SetUp();
        g_got.clear();
    }

    // An error object listening from the start, with a sink tagged tag.
    t_sink *listener(const char *tag)
    {
        t_object *e = make("error", {lng(1)});
        auto *s = static_cast<t_sink *>(obj_new(&s_sink_class, as_method(c_sink)));
        s->tag = tag;
        made_.insert(made_.begin(), &s->s_ob);
        EXPECT_EQ(outlet_add(outlet_nth(e, 0), &s->s_ob), 0);
        return s;
    }

    // The console lines posted since the last call, as shown().
    strings lines()
    {
        strings out;
        for (const t_console_line &line : consolequeue_takelines())
            out.push_back(shown(line));
        return out;
    }

    strings taken()
    {
        strings got = g_got;
        g_got.clear();
        return got;
    }
};

}  // namespace

TEST_F(ConsoleObjects, PrintPostsEachMessageUnderItsName)
{
    struct Case {
        std::vector<t_atom> args;
        const char *selector;
        std::vector<t_atom> atoms;
        std::string line;
    } cases[] = {
        {{}, "int", {lng(5)}, "print|5"},
        {{}, "float", {flt(1.5)}, "print|1.500000"},
        {{}, "list", {flt(1.5), lng(2)}, "print|1.5 2"},
        {{}, "foo", {}, "print|foo "},
        {{}, "bang", {}, "print|bang"},
        {{sym("bz")}, "hello", {sym("a b"), lng(1)}, "bz|hello a b 1"},
        {{flt(1.5)}, "int", {lng(1)}, "1.50|1"},
        {{lng(3)}, "int", {lng(1)}, "3|1"},
    };
    for (Case &c : cases) {
        t_object *p = make("print", c.args);
        typedmess(p, gensym(c.selector), kro_int(c.atoms.size()), c.atoms.data());
        EXPECT_EQ(lines(), strings{c.line}) << c.selector;
    }
}

TEST_F(ConsoleObjects, AnErrorAboutANamedObjectComesOutOfEveryListenerNewestFirst)
{
    t_object *bz = make("print", {sym("bz")});
    listener("A");
    listener("B");
    object_error(bz, "one %d", 2);
    error("plain");
    EXPECT_EQ(taken(), (strings{"B:error bz: one long:2", "A:error bz: one long:2", "B:error plain", "A:error plain"}));
}

TEST_F(ConsoleObjects, ListeningIsOneSubscriptionAndEndsWithZeroOrFree)
{
    listener("A");
    t_object *e = made_.back();
    t_atom one = lng(1), zero = lng(0), almost_two = flt(1.9);
    typedmess(e, ps_int, 1, &one);
    error("twice?");
    EXPECT_EQ(taken(), strings{"A:error twice?"});
    typedmess(e, ps_int, 1, &zero);
    error("after zero");
    EXPECT_TRUE(taken().empty());

    typedmess(e, ps_float, 1, &almost_two);  // listening again
    drop(e);
    error("after free");
    object_warn(nullptr, "a warning");
    EXPECT_TRUE(taken().empty());
}

TEST_F(ConsoleObjects, ALongErrorLineIsCutTo256Atoms)
{
    t_object *bz = make("print", {sym("bz")});
    listener("A");
    std::string text;
    for (int i = 0; i < 600; i++)
        text += "w ";
    object_error(bz, "%s", text.c_str());
    EXPECT_EQ(taken().size(), 1u);
    EXPECT_EQ(g_atoms_got, 256);
}

// Posts an error from inside the dispatch of another.
void post_an_error(t_sink *) { error("from the listener"); }

TEST_F(ConsoleObjects, AnErrorPostedByAListenerIsNotDispatchedAgain)
{
    listener("A")->before = post_an_error;
    error("first");
    EXPECT_EQ(taken(), strings{"A:error first"});
    EXPECT_EQ(kro_test::console_texts(), (strings{"first", "from the listener"}));
}

// Frees the listening error object of the test below from inside its dispatch.
t_object *g_doomed = nullptr;
void free_the_doomed(t_sink *) { freeobject(g_doomed); }

TEST_F(ConsoleObjects, AListenerThatFreesItselfDuringADispatchLeavesTheOthersServed)
{
    listener("A");
    listener("B")->before = free_the_doomed;
    g_doomed = made_.back();
    std::erase(made_, g_doomed);
    error("once");
    error("twice");
    EXPECT_EQ(taken(), (strings{"B:error once", "A:error once", "A:error twice"}));
}
