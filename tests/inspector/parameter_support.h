// parameter_support.h - what the parameter tests share: a top patcher with
// parameter objects in it, a test class "param_probe" that answers the
// sub-attribute messages itself (no wrapped "anything"), and a listener that
// writes down what a hub tells its clients.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <utility>
#include <vector>

#include "inspector/parameter_internal.h"

namespace kro_test {

// What every "param_listener" heard: "param_add", "param_modify <attr>", ...
extern std::vector<std::string> g_param_heard;

class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new top patcher (freed by the fixture).
    t_object *patcher();
    // An object box of cls in p (the top patcher by default) -> its object.
    t_object *make(const char *cls = "param_tester", t_object *p = nullptr, const char *varname = nullptr);
    // A subpatcher box in p -> the patcher inside it.
    t_object *subpatcher(t_object *p);
    // The box of an object.
    static t_object *box(t_object *obj);
    static t_param_object *rec(t_object *obj) { return object_parameter_record(obj); }
    static void enable(t_object *obj, bool on = true);
    // Runs queued work (registrations, redraws).
    static void run();
    // The hub of the fixture's top patcher.
    t_param_hub *hub() { return param_hub_of(top); }
    // A listener attached to o (freed by the fixture).
    t_object *listen(t_object *o);
    // Sub-attribute access of obj's "valueof".
    static void setsub(t_object *obj, const char *name, double v);
    static void setsub(t_object *obj, const char *name, const char *s);
    static double getsub(t_object *obj, const char *name);
    // obj's own value ("getvalueof").
    static double value(t_object *obj);
    static void setvalueof(t_object *obj, const t_atom &a);

    t_object *top = nullptr;
    std::vector<t_object *> patchers;
    std::vector<std::pair<t_object *, t_object *>> listeners;  // listener, what it hears
    juce::ScopedJuceInitialiser_GUI toolkit;
};

}  // namespace kro_test
