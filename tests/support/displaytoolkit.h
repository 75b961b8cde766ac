// displaytoolkit.h - a private X server (support/xvfb.h) and then the toolkit
// on it, for the whole test program: the start of the display tests that
// show the toolkit's windows in their own process.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "support/xvfb.h"

namespace kro_test {

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override { toolkit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { toolkit.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> toolkit;
};

// Registers the X server, then the toolkit; for a namespace-scope initialiser:
//   const bool g_display = kro_test::add_display_with_toolkit();
inline bool add_display_with_toolkit()
{
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);
    return true;
}

}  // namespace kro_test
