// test_main.cpp - the main() of every test program.
//
// Brings the kernel up to the point the tests need, in start-up order, once
// per process, before any test runs, and empties the toolkit's caches after
// the last one.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "platform/display.h"
#include "support/kernel_env.h"

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kro_test_kernel_init(); }
    // Frees the toolkit's process-wide caches (fonts and their glyphs) that
    // tests filled, so that its leak check at exit stays quiet.
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};

}  // namespace

int main(int argc, char **argv)
{
    // Without DISPLAY the toolkit would try ":0", which may be another
    // program's server (a desktop, or a display test's private one): as in
    // the application, no display then means none at all.
#ifndef _WIN32
    display_settle_unset();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);
    return RUN_ALL_TESTS();
}
