// kernel_env.cpp - kernel set-up shared by the test programs.
#include "support/kernel_env.h"

#include "app/kernelstart.h"

void kro_test_kernel_init()
{
    kro_startup_kernel();
}

std::string kro_fixture_path(const char *name)
{
    return std::string(KRO_FIXTURES_DIR) + "/" + name;
}
