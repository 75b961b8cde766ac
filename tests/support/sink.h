// sink.h - a receiving object for tests that writes down every message it
// gets, so that what objects send from their outlets can be compared as text.
//
// Each sink has a tag; a message becomes one line "<tag>: <selector> <atoms>"
// ("a: int 5", "a: float 2.5", "a: bang", "a: list 1 2", "a: foo bar 3"),
// longs as "%d", floats as "%g", symbols by name. All sinks write to one log
// (main thread), oldest line first.
//
// SinkTest is a fixture that makes objects by name through the registry,
// with outlet k of each connected to a sink tagged with the number k.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/inlet.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/made.h"
#include "kernel/classic_internal.h"

namespace kro_test {

// A sink object.
struct t_sink {
    t_object s_ob;   // header
    t_symbol *s_tag; // the tag its lines begin with
};

inline std::vector<std::string> g_sink_log;   // lines written by every sink, oldest first
inline t_messlist *g_sink_class = nullptr;    // class variable of the sinks

inline std::string sink_atom_text(const t_atom &a)
{
    char buf[64];
    switch (a.a_type) {
    case A_LONG: std::snprintf(buf, sizeof buf, "%d", a.a_w.w_long); return buf;
    case A_FLOAT: std::snprintf(buf, sizeof buf, "%g", double(a.a_w.w_float)); return buf;
    case A_SYM: return a.a_w.w_sym->s_name;
    default: return "?";
    }
}

// Writes the line "<head> <atoms>" into the log; stand-in objects of the tests
// use it too, with heads of their own.
inline void sink_log(std::string head, kro_int ac, const t_atom *av)
{
    for (kro_int i = 0; i < ac; i++)
        head += " " + sink_atom_text(av[i]);
    g_sink_log.push_back(std::move(head));
}

inline void sink_write(t_sink *x, const std::string &message)
{
    g_sink_log.push_back(std::string(x->s_tag->s_name) + ": " + message);
}

inline void *sink_anything(t_sink *x, t_symbol *s, kro_int ac, t_atom *av)
{
    sink_log(std::string(x->s_tag->s_name) + ": " + (s ? s->s_name : "(null)"), ac, av);
    return nullptr;
}

inline void *sink_bang(t_sink *x) { return sink_anything(x, gensym("bang"), 0, nullptr); }

inline void *sink_int(t_sink *x, kro_int n)
{
    sink_write(x, "int " + std::to_string(n));
    return nullptr;
}

inline void *sink_float(t_sink *x, double f)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "float %g", f);
    sink_write(x, buf);
    return nullptr;
}

inline void sink_describe(void)
{
    using kro_native::as_method;
    c_new(gensym("kro_test_sink"), nullptr, sizeof(t_sink), 0, 0);
    addbang(as_method(sink_bang));
    addint(as_method(sink_int));
    addfloat(as_method(sink_float));
    addmess(as_method(sink_anything), "list", A_GIMME, 0);
    addanything(as_method(sink_anything));
}

// A new sink writing lines that begin with tag; the caller frees it with
// freeobject. Null when memory runs out.
inline t_object *sink_new(const char *tag)
{
    auto *x = static_cast<t_sink *>(obj_new(&g_sink_class, kro_native::as_method(sink_describe)));
    if (x)
        x->s_tag = gensym(tag);
    return reinterpret_cast<t_object *>(x);
}

// The lines written since the last call, oldest first.
inline std::vector<std::string> sink_taken()
{
    std::vector<std::string> lines;
    lines.swap(g_sink_log);
    return lines;
}

// One message of a played case: to inlet k, selector and atoms.
struct step {
    kro_int inlet;               // 0: the object itself
    const char *selector;        // "int", "list", "foo", ...
    std::vector<t_atom> atoms;   // the message's atoms
};

// A case: an object made by name, the messages it gets, the lines expected
// (and no console line).
struct play_case {
    const char *name;                 // object name
    std::vector<t_atom> args;         // its arguments
    std::vector<step> steps;          // messages, in order
    std::vector<std::string> expect;  // what the sinks write, in order
};

// Objects made by name, each outlet k wired to the sink tagged "k".
class SinkTest : public MadeObjects {
protected:
    void SetUp() override
    {
        MadeObjects::SetUp();
        sink_taken();
    }

    void TearDown() override
    {
        MadeObjects::TearDown();  // the objects first, newest first
        for (t_object *s : sinks_)
            freeobject(s);
        sink_taken();
        console_texts();
    }

    // The object "name args" with its outlets wired (unless wire is false);
    // null when none was made. Freed by the fixture.
    t_object *make(const char *name, std::vector<t_atom> args = {}, bool wire = true)
    {
        t_object *x = MadeObjects::make(name, std::move(args));
        for (kro_int k = 0; x && wire && k < outlet_count(x); k++)
            EXPECT_EQ(outlet_add(outlet_nth(x, k), sink(k)), 0);
        return x;
    }

    // The sink tagged "k", made on first use.
    t_object *sink(kro_int k)
    {
        while (kro_int(sinks_.size()) <= k)
            sinks_.push_back(sink_new(std::to_string(sinks_.size()).c_str()));
        return sinks_[k];
    }

    // Sends the message to inlet k of x (0: x itself).
    static void send(t_object *x, kro_int k, const char *selector, std::vector<t_atom> atoms = {})
    {
        auto *to = static_cast<t_object *>(k == 0 ? x : inlet_nth(x, k));
        ASSERT_NE(to, nullptr);
        typedmess(to, gensym(selector), kro_int(atoms.size()), atoms.empty() ? nullptr : atoms.data());
    }

    // The lines the sinks wrote since the last call.
    static std::vector<std::string> taken() { return sink_taken(); }

    // The help text of inlet (kind 1) or outlet (kind 2) index of x.
    static std::string assist(t_object *x, kro_int kind, kro_int index)
    {
        char text[256] = "";
        method fn = zgetfn(x, gensym("assist"));
        if (fn)
            kro_native::fn_cast<void (*)(t_object *, void *, kro_int, kro_int, char *)>(fn)(x, nullptr, kind, index,
                                                                                             text);
        return text;
    }

    // Makes each case's object, plays its steps and compares the lines.
    void play(const std::vector<play_case> &cases)
    {
        for (size_t i = 0; i < cases.size(); i++) {
            const play_case &c = cases[i];
            SCOPED_TRACE("case " + std::to_string(i) + ": " + c.name);
            t_object *x = make(c.name, c.args);
            ASSERT_NE(x, nullptr);
            for (const step &s : c.steps)
                send(x, s.inlet, s.selector, s.atoms);
            EXPECT_EQ(taken(), c.expect);
            EXPECT_EQ(console_texts(), std::vector<std::string>{});
        }
    }

    std::vector<t_object *> sinks_;  // sinks by tag number; freed after the objects
};

}  // namespace kro_test
