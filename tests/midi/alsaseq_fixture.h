// alsaseq_fixture.h - the ALSA sequencer driver as built beside the test
// programs, and the MIDI system started with it alone from a private driver
// folder and preferences folder (tests/midi/alsaseq_test.cpp,
// tests/app/alsaseq_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/machoglue.h"
#include "kro/atom.h"
#include "kro/dispatch.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "midi/sysmidi.h"
#include "support/console.h"
#include "kernel/textprefs_internal.h"

namespace alsaseq_test {

namespace fs = std::filesystem;

inline fs::path driver_file() { return fs::read_symlink("/proc/self/exe").parent_path() / "mididrivers" / "alsaseq.qzo"; }

inline bool has_sequencer() { return fs::exists("/dev/snd/seq"); }

class AlsaSeq : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(driver_file()))
            GTEST_SKIP() << "alsaseq tests skipped: the driver was not built (no libasound2-dev)";
        static bool bound = false;
        if (!bound)
            machoglue_init();
        bound = true;
    }

    // Starts the MIDI system with the ALSA driver alone, after seed has
    // written into the application's preferences folder.
    void start(void (*seed)(const fs::path &) = nullptr)
    {
        char pattern[] = "/tmp/kro_alsaseq_XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ / "drivers");
        fs::create_directories(root_ / "prefs" / "kroplay");
        if (seed)
            seed(root_ / "prefs" / "kroplay");
        fs::copy_file(driver_file(), root_ / "drivers" / "alsaseq.qzo");
        textpreferences_setfolder((root_ / "prefs").c_str());
        sysmidi_setdriverfolder_fortests((root_ / "drivers").c_str());
        kro_test::console_texts();
        sysmidi_init();
    }

    void TearDown() override
    {
        if (root_.empty())
            return;
        sysmidi_stop();
        sysmidi_reset_fortests();
        sysmidi_setdriverfolder_fortests(nullptr);
        textpreferences_setfolder(nullptr);
        fs::remove_all(root_);
        kro_test::console_texts();
    }

    fs::path root_;
};

}  // namespace alsaseq_test
