// alsaseq_test.cpp - the MIDI system started with the ALSA sequencer driver:
// without a sequencer, and its ports on a machine with one ("Midi Through",
// from snd-seq-dummy).
// Kept with the application: the driver calls the system through the stub, which the application's table binds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../midi/alsaseq_fixture.h"

using namespace alsaseq_test;

namespace {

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
