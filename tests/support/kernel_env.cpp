// kernel_env.cpp - kernel set-up shared by the test programs.
#include "support/kernel_env.h"

#include "app/kernelstart.h"
#include "app/settingsinstall.h"

void kro_test_kernel_init()
{
    kro_startup_kernel();
    settingsinstall_hooks();  // the settings room's services (none in a program of the lower rooms alone)
}

std::string kro_fixture_path(const char *name)
{
    return std::string(KRO_FIXTURES_DIR) + "/" + name;
}
