// test_main.cpp - the main() of every test program.
//
// Brings the kernel up to the point the tests need, in start-up order, once
// per process, before any test runs.
#include <gtest/gtest.h>

#include "support/kernel_env.h"

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kro_test_kernel_init(); }
};

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);
    return RUN_ALL_TESTS();
}
