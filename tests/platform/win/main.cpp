// main.cpp - the main() of the Windows platform tests: only the thread
// records and the console that the bodies post to, no toolkit, no documents.
#include <gtest/gtest.h>

#include "kro/systhread.h"
#include "platform/systhread_internal.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    systhread_init();
    return RUN_ALL_TESTS();
}
