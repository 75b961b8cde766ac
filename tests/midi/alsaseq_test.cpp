// alsaseq_test.cpp - the ALSA sequencer driver: its conversion of bytes to
// sequencer events and back (always), its start without a sequencer, and
// its ports on a machine with one ("Midi Through", from snd-seq-dummy).
#include <gtest/gtest.h>

#include <dlfcn.h>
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

namespace fs = std::filesystem;

namespace {

fs::path driver_file() { return fs::read_symlink("/proc/self/exe").parent_path() / "mididrivers" / "alsaseq.qzo"; }

bool has_sequencer() { return fs::exists("/dev/snd/seq"); }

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

TEST_F(AlsaSeq, BytesBecomeEventsAndComeBackAsWholeMessages)
{
    void *h = dlopen(driver_file().c_str(), RTLD_NOW);
    ASSERT_NE(h, nullptr) << dlerror();
    auto roundtrip =
        reinterpret_cast<long (*)(const unsigned char *, long, unsigned char *, long)>(dlsym(h, "alsaseq_roundtrip"));
    ASSERT_NE(roundtrip, nullptr);
    struct Case {
        std::vector<unsigned char> in, out;
    };
    const Case cases[] = {
        {{0x93, 60, 100}, {0x93, 60, 100}},
        {{0x90, 60, 100, 62, 90}, {0x90, 60, 100, 0x90, 62, 90}},  // running status expanded
        {{0x80, 60, 64}, {0x80, 60, 64}},
        {{0xE0, 0, 64}, {0xE0, 0, 64}},
        {{0xC5, 9}, {0xC5, 9}},
        {{0xF8}, {0xF8}},
        {{0xF0, 0x43, 0x10, 0xF7}, {0xF0, 0x43, 0x10, 0xF7}},
    };
    for (const Case &c : cases) {
        unsigned char out[64];
        long n = roundtrip(c.in.data(), long(c.in.size()), out, sizeof out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + (n > 0 ? n : 0)), c.out) << int(c.in[0]);
    }
    dlclose(h);
}

TEST_F(AlsaSeq, WithoutASequencerTheDriverStaysWithoutPortsAndReadsTheOlderSettingsFile)
{
    if (has_sequencer())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    start([](const fs::path &prefs) { std::ofstream(prefs / "kromidiprefs.txt") << "kro midi revert;\n"; });
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{"alsaseq: no ALSA sequencer (No such file or directory), no MIDI ports",
                                        "sysmidi: revert"}));
    EXPECT_TRUE(sysmidi_hasdriver());
    EXPECT_EQ(sysmidi_numinports(), 0);
    EXPECT_EQ(sysmidi_numoutports(), 0);
    sysmidi_openports();  // no thread to start
    t_atom name;
    atom_setsym(&name, gensym("x"));
    typedmess(sysmidi_getinstance(), gensym("createinport"), 1, &name);
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{"sysmidi: createinport: alsaseq does not support dynamic port creation"});
}

TEST_F(AlsaSeq, MidiThroughShowsAsAnInputAndAnOutput)
{
    if (!has_sequencer())
        GTEST_SKIP() << "alsaseq device tests skipped: no ALSA sequencer";
    start();
    bool in = false, out = false;
    for (kro_int i = 0; i < sysmidi_numinports(); i++)
        in = in || std::string(sysmidi_indextoname(i, 1)->s_name).find("Midi Through") == 0;
    for (kro_int i = 0; i < sysmidi_numoutports(); i++)
        out = out || std::string(sysmidi_indextoname(i, 0)->s_name).find("Midi Through") == 0;
    if (!in && !out)
        GTEST_SKIP() << "alsaseq device tests skipped: no Midi Through port";
    EXPECT_TRUE(in && out);
    sysmidi_openports();
}

}  // namespace
