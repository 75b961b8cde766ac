// docsmain.cpp - the documentation tool's entry point (see docsmain.h): the
// toolkit and the kernel started without windows, one job of the tool, and
// the kernel shut down again.
#include "app/docsmain.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "reference/docdb.h"

int docstool_main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s %s refgen EDITS OUT | db DOCS FILE\n", argv[0], DOCSTOOL_SWITCH);
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI toolkit;
    kro_startup();
    int result = 1;
    if (std::strcmp(argv[2], "refgen") == 0)
        result = docstool_refgen(argv[3], argv[4]) == 0 ? 0 : 1;
    else if (std::strcmp(argv[2], "db") == 0)
        result = docdb_build(argv[3], argv[4]) == 0 ? 0 : 1;
    if (result)
        std::fprintf(stderr, "%s: %s failed\n", DOCSTOOL_SWITCH, argv[2]);
    kro_shutdown();
    return result;
}
