// midisystem_test.cpp - the MIDI system with the loopback driver: start-up
// from a driver folder, the "#SM" messages, the settings files, the channel
// and raw MIDI objects end to end through the loopback (the setup window:
// tests/inspector/midisetup_test.cpp).
//
// Each test starts the system from a private folder holding a copy of the
// built loopback driver (and whatever else the test puts there), with a
// private preferences folder, and takes it down again at the end.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/machoglue.h"
#include "kernel/midihooks.h"
#include "kernel/workorigin.h"
#include "kro/classic.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/sched.h"
#include "kro/textprefs.h"
#include "midi/midiring.h"
#include "midi/sysmidi.h"
#include "midistage.h"
#include "support/atoms.h"
#include "support/sink.h"
#include "kernel/sched_internal.h"
#include "kernel/classic_internal.h"

namespace fs = std::filesystem;
using kro_test::lng;
using kro_test::sym;

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string read_text(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Joins the sinks that record what objects send out with a private MIDI stage. SetUp prepares the
// folders but doesn't start the system, so a test can still add or remove drivers and settings
// files before it calls start() or sysmidi_init().
class MidiSystem : public kro_test::SinkTest, protected kro_test::MidiStage {
protected:
    void SetUp() override
    {
        SinkTest::SetUp();
        stage_up();
    }

    void TearDown() override
    {
        // The sink fixture goes first, so whatever it takes down still finds the MIDI system and
        // its ports in place.
        SinkTest::TearDown();
        stage_down();
    }

    // Quit and start again: the settings files are written and read back.
    void restart()
    {
        sysmidi_stop();
        sysmidi_reset_fortests();
        // Calls sysmidi_init() and not start(), which would throw away the console lines of the
        // second start-up that a test may want to check.
        sysmidi_init();
    }

    // Hands every queued packet to the input objects, as the poll does.
    static void deliver()
    {
        t_midiport *port;
        unsigned char *bytes;
        double time;
        kro_int count;
        // sysmidi_rcvpacket returns 0 as long as it has filled in a packet, so the loop ends when
        // the queue is empty. Nothing sent through the loopback reaches a sink before this runs.
        while (sysmidi_rcvpacket(&port, &bytes, &time, &count) == 0)
            sched_midipacket(port, bytes, time, count);
    }
};

//==============================================================================
// Start-up

TEST_F(MidiSystem, BeforeStartUpThereIsOnePortOfSixteenChannels)
{
    // Only the stage is up here. The counts must be usable even though there is no system object
    // to ask.
    EXPECT_EQ(sysmidi_getinstance(), nullptr);
    EXPECT_EQ(sysmidi_numinports(), 1);
    EXPECT_EQ(sysmidi_inchans(), 16);
    EXPECT_EQ(sysmidi_outchans(), 16);
}

TEST_F(MidiSystem, TheLoopbackIsKeptBesideARefusedDriverAndAStrayFile)
{
    std::ofstream(root_ / "drivers" / "notes.txt") << "not a driver\n";
    fs::copy_file(exe_dir() / "testdrivers" / "refusing.qzo", root_ / "drivers" / "refusing.qzo");
    start();
    // Each text reads name, id, letter, offset, enabled. Ids run on across both lists, inputs 1
    // and 2 and then outputs 3 and 4, and the refused driver uses up none of them.
    EXPECT_EQ(ports(1), (std::vector<std::string>{"loop1 1 0 0 1", "loop2 2 0 0 1"}));
    EXPECT_EQ(ports(0), (std::vector<std::string>{"loop1 3 0 0 1", "loop2 4 0 0 1"}));
    // Two ports of 16 channels make 32, although both still have the offset 0.
    EXPECT_EQ(sysmidi_inchans(), 32);
    EXPECT_EQ(sysmidi_outchans(), 32);
    EXPECT_TRUE(sysmidi_usingdriver());
}

TEST_F(MidiSystem, WithoutDriversTheSystemSaysSoAndObjectsAreStillMade)
{
    fs::remove(root_ / "drivers" / "loopback.qzo");
    // start() would take the console lines away, and the message is what this test looks for.
    sysmidi_init();
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"No midi driver folder or default driver"});
    EXPECT_FALSE(sysmidi_usingdriver());
    for (const char *name : {"notein", "noteout", "midiin", "midiout", "ctlin"})
        EXPECT_NE(make(name), nullptr) << name;
    EXPECT_EQ(sysmidi_inchans(), 16);
}

//==============================================================================
// Messages

TEST_F(MidiSystem, AutosetupGivesLettersAndBlocksOfSixteenInEachList)
{
    start();
    sm("autosetup");
    // Letters are stored as numbers, 1 for a and 2 for b. The count starts again in the output
    // list, so loop1 is a at offset 0 and loop2 is b at offset 16 in both, while the ids stay as
    // they were.
    EXPECT_EQ(ports(1), (std::vector<std::string>{"loop1 1 1 0 1", "loop2 2 2 16 1"}));
    EXPECT_EQ(ports(0), (std::vector<std::string>{"loop1 3 1 0 1", "loop2 4 2 16 1"}));
}

TEST_F(MidiSystem, APortArgumentIsANameThenALetterThenTheFirstPort)
{
    start();
    sm("autosetup");
    // Made after autosetup, so it gets no letter. It takes the next id, 5, and exists in the input
    // list only.
    sm("createinport", {sym("b"), sym("loopback")});  // a port named "b" with no letter
    struct Case {
        const char *arg;
        int16_t input;
        kro_int id, abbrev, found;
    };
    // Among the inputs "b" is both the name of port 5 and the letter of loop2, and the name wins.
    // No output is named "b", so there the letter leads to loop2 with id 4. An unknown "zz" still
    // returns a usable id, that of the first input, with found at 0.
    const Case cases[] = {
        {"loop2", 1, 2, 2, 1},
        {"b", 1, 5, 0, 1},   // the name wins in its own list
        {"b", 0, 4, 2, 1},   // the letter in the other list
        {"zz", 1, 1, 0, 0},  // nothing: the first port, not found
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        // Starting from -1, which no case expects, shows up a call that leaves either result
        // unwritten.
        int16_t abbrev = -1, found = -1;
        EXPECT_EQ(sysmidi_parseport(gensym(c.arg), c.input, &abbrev, &found), c.id);
        EXPECT_EQ(abbrev, c.abbrev);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(MidiSystem, PortMessagesChangeTheNamedPortAndReportMistakes)
{
    start();
    // The last argument picks the list, 1 for outputs, so the input of the same name stays on.
    sm("portenable", {sym("loop2"), lng(0), lng(1)});
    EXPECT_EQ(ports(0)[1], "loop2 4 0 0 0");
    EXPECT_EQ(ports(1)[1], "loop2 2 0 0 1");
    // The driver's name is matched whatever its case: this call makes the port without a line, and
    // the next one is told that x already exists.
    sm("createinport", {sym("x"), sym("LOOPBACK")});
    sm("createinport", {sym("x"), sym("loopback")});
    sm("createinport", {lng(3)});
    sm("createinport");
    sm("createoutport", {sym("y"), sym("nodriver")});
    sm("createoutport", {sym("y")});  // the default driver is not loaded here
    // The first call removes x and says nothing; the second finds no such port and reports it.
    // That leaves the two loopback inputs counted below.
    sm("deleteinport", {sym("x")});
    sm("deleteinport", {sym("x")});
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{
                                             "sysmidi: createinport: port x already exists",
                                             "sysmidi: createinport: bad arguments",
                                             "sysmidi: createinport: missing arguments",
                                             "sysmidi: createoutport: no driver nodriver",
                                             "sysmidi: createoutport: no driver alsaseq",
                                             "sysmidi: deleteinport: no port x",
                                         }));
    EXPECT_EQ(ports(1).size(), 2u);
}

TEST_F(MidiSystem, InportinfoSendsTheSevenFactsToTheReceiver)
{
    start();
    t_object *s = sink(0);
    // Binding the sink to the symbol makes it the receiver that the message names. It is unbound
    // again before the checks, so that the symbol doesn't keep pointing at an object of this test.
    gensym("r_info")->s_thing = s;
    sm("inportinfo", {sym("loop2"), sym("r_info")});
    sm("inportinfo", {sym("nope"), sym("r_info")});
    gensym("r_info")->s_thing = nullptr;
    // The unknown port sends nothing to the receiver, only a line to the console.
    EXPECT_EQ(taken(), std::vector<std::string>{"0: infolist loop2 loopback 2 0 0 1 0"});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"sysmidi: inportinfo: no port nope"});
}

TEST_F(MidiSystem, OpenportsIsSentOnceWhateverTheObjects)
{
    start();
    t_object *sm_object = sysmidi_getinstance();
    // Starting the system does not open the ports; making the first MIDI object does.
    EXPECT_EQ(reinterpret_cast<t_sysmidi *>(sm_object)->s_portsopened, 0);
    make("notein");
    make("noteout");
    make("midiin");
    EXPECT_EQ(reinterpret_cast<t_sysmidi *>(sm_object)->s_portsopened, 1);
}

//==============================================================================
// Settings files

TEST_F(MidiSystem, SettingsAreWrittenAtQuitAndReadAtTheNextStart)
{
    start();
    sm("autosetup");
    // Without a third argument the message means the input, so the output loop1 stays enabled in
    // the file and after the restart.
    sm("portenable", {sym("loop1"), lng(0)});
    sm("createinport", {sym("x"), sym("loopback")});
    restart();
    // Inputs are written before outputs. The createinport line for x must come before the settings
    // of x, which need the port to exist when the file is read back. loop1 and loop2 get no such
    // line, as the driver brings them itself.
    EXPECT_EQ(read_text(root_ / "prefs" / "kroplay" / "midi@loopback.txt"),
              "kro midi driverselect \"\";\n"
              "#SM portabbrev innum loop1 1;\n#SM portoffset innum loop1 0;\n#SM portenable loop1 0 0;\n"
              "#SM portabbrev innum loop2 2;\n#SM portoffset innum loop2 16;\n#SM portenable loop2 1 0;\n"
              "#SM createinport x loopback;\n"
              "#SM portabbrev innum x 0;\n#SM portoffset innum x 0;\n#SM portenable x 1 0;\n"
              "#SM portabbrev outnum loop1 1;\n#SM portoffset outnum loop1 0;\n#SM portenable loop1 1 1;\n"
              "#SM portabbrev outnum loop2 2;\n#SM portoffset outnum loop2 16;\n#SM portenable loop2 1 1;\n"
              "#MD loopbackversion 1;\n");
    // Everything set before the restart is back: the letters and offsets, loop1 switched off as an
    // input, and x under the same id 5.
    EXPECT_EQ(ports(1), (std::vector<std::string>{"loop1 1 1 0 0", "loop2 2 2 16 1", "x 5 0 0 1"}));
    EXPECT_EQ(ports(0), (std::vector<std::string>{"loop1 3 1 0 1", "loop2 4 2 16 1"}));
}

TEST_F(MidiSystem, ASettingsFileRunsMidiSettingsOnly)
{
    fs::create_directories(root_ / "prefs" / "kroplay");
    const fs::path file = root_ / "prefs" / "kroplay" / "midi@loopback.txt";
    // Allowed and refused lines are mixed to show that a refusal does not stop the reading: the
    // offset for loop2 comes after all the refused lines and still takes effect. "kro midi" is
    // accepted with driverselect but not with inportinfo, so the argument counts as well as the
    // message.
    std::ofstream(file) << "kro midi driverselect \"\";\n"
                           "kro launchbrowser file:///etc/passwd;\n"
                           "#SM portabbrev innum loop1 3;\n"
                           "kro openweb http://example.com;\n"
                           "#SM portoffset innum loop1 16, open;\n"
                           "kro midi inportinfo loop1 kro;\n"
                           "#SM open;\n"
                           "#SM portoffset innum loop2 32;\n"
                           "#MD loopbackversion 1;\n";
    // Empties the console, so that the next check sees only what reading the file reports.
    kro_test::console_texts();
    sysmidi_init();
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{
                  "midi@loopback.txt: kro launchbrowser: not a setting of this file, not run",
                  "midi@loopback.txt: kro openweb: not a setting of this file, not run",
                  "midi@loopback.txt: #SM portoffset: not a setting of this file, not run",
                  "midi@loopback.txt: kro midi: not a setting of this file, not run",
                  "midi@loopback.txt: #SM open: not a setting of this file, not run",
              }));
    // The line with ", open" is refused as a whole, so loop1 keeps the offset 0 and not 16.
    EXPECT_EQ(ports(1), (std::vector<std::string>{"loop1 1 3 0 1", "loop2 2 0 32 1"}));
    restart();  // the file written at quit holds settings only
    EXPECT_EQ(read_text(file).find("kro launchbrowser"), std::string::npos);
    // The rewritten file is read without a single refusal.
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{}));
}

//==============================================================================
// Channel and raw objects through the loopback

TEST_F(MidiSystem, ChannelObjectsMeetThroughTheLoopback)
{
    start();
    sm("autosetup");
    t_object *in = make("notein");        // omni: pitch, velocity, channel
    // Channel 2 of port b is channel 18 overall. With the channel fixed by the argument there is
    // no channel outlet, hence two outlets and not three.
    t_object *inb = make("notein", {sym("b"), lng(2)});
    // Channel 20 lies in the block of port b, which starts at offset 16, and so goes out as that
    // port's channel 4. The omni notein adds the offset back and reports 20.
    t_object *out = make("noteout", {lng(20)});
    ASSERT_TRUE(in && inb && out);
    EXPECT_EQ(outlet_count(inb), 2);
    // The right inlet only stores the velocity; the pitch in the left inlet sends the note. The
    // second note therefore goes out with the velocity 100 again, and its pitch 300 is clipped to
    // 127.
    send(out, 1, "int", {lng(100)});
    send(out, 0, "int", {lng(60)});
    send(out, 0, "int", {lng(300)});
    deliver();
    // notein b 2 hears channel 2 of port b only (outlets 0 and 1 of the
    // second object share the sinks "0" and "1").
    EXPECT_EQ(taken(), (std::vector<std::string>{"2: int 20", "1: int 100", "0: int 60", "2: int 20",
                                                 "1: int 100", "0: int 127"}));
}

TEST_F(MidiSystem, ChannelObjectArgumentsAndClipping)
{
    start();
    sm("autosetup");
    // Shows the bytes that really went through the loopback, whichever object sent them.
    t_object *raw = make("midiin", {sym("loop1")});
    struct Case {
        const char *name;
        std::vector<t_atom> args;
        std::vector<std::pair<kro_int, kro_int>> sends;  // inlet, value
        std::vector<std::string> bytes;
    };
    // Programs count from 1, so 5 goes out as 4, and 0 is clipped to 0. ctlout uses controller 1
    // by default but keeps an explicit 0. bendout on channel 3 gives 224 + 2 = 226, with the value
    // in the second data byte. For noteout the velocity 200 becomes 127 and the pitch -4 becomes
    // 0.
    const std::vector<Case> cases = {
        {"pgmout", {}, {{0, 0}}, {"0: int 192", "0: int 0"}},
        {"pgmout", {}, {{0, 5}}, {"0: int 192", "0: int 4"}},
        {"ctlout", {}, {{0, 9}}, {"0: int 176", "0: int 1", "0: int 9"}},
        {"ctlout", {lng(0)}, {{0, 9}}, {"0: int 176", "0: int 0", "0: int 9"}},
        {"bendout", {lng(3)}, {{0, 70}}, {"0: int 226", "0: int 0", "0: int 70"}},
        {"noteout", {}, {{1, 200}, {0, -4}}, {"0: int 144", "0: int 0", "0: int 127"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_object *x = make(c.name, c.args, false);
        ASSERT_NE(x, nullptr);
        for (auto [inlet, v] : c.sends)
            send(x, inlet, "int", {lng(v)});
        deliver();
        EXPECT_EQ(taken(), c.bytes);
    }
    EXPECT_NE(raw, nullptr);
}

TEST_F(MidiSystem, InputArgumentsChooseChannelsAndNumbers)
{
    start();
    sm("autosetup");
    struct Case {
        const char *name;
        std::vector<t_atom> args;
        std::vector<unsigned char> packet;  // on loop2 (offset 16) unless first byte has bit 6 of the tag
        const char *port;
        std::vector<std::string> expect;
        kro_int outlets;
    };
    // With loop2 at offset 16, its channel 1 is channel 17, so the same packet on loop1 is not
    // heard. Status 0xB5 on loop2 is 6 + 16 = 22, and ctlin 128 answers to controller 0. pgmin
    // reports program byte 0 as 1. Each number fixed by an argument takes its outlet away, which
    // the last column counts.
    const std::vector<Case> cases = {
        {"notein", {lng(17)}, {0x90, 60, 1}, "loop2", {"1: int 1", "0: int 60"}, 2},
        {"notein", {lng(17)}, {0x90, 60, 1}, "loop1", {}, 2},
        {"ctlin", {lng(7), lng(1)}, {0xB0, 7, 99}, "loop1", {"0: int 99"}, 1},
        {"ctlin", {lng(7), lng(1)}, {0xB0, 8, 99}, "loop1", {}, 1},
        {"ctlin", {lng(128)}, {0xB5, 0, 42}, "loop2", {"1: int 22", "0: int 42"}, 2},
        {"pgmin", {}, {0xC0, 0}, "loop1", {"1: int 1", "0: int 1"}, 2},
        {"bendin", {}, {0xE0, 0, 64}, "loop1", {"1: int 1", "0: int 64"}, 2},
        {"touchin", {sym("a"), lng(1)}, {0xD0, 9}, "loop1", {"0: int 9"}, 1},
        {"polyin", {}, {0xA1, 60, 3}, "loop1", {"2: int 2", "1: int 60", "0: int 3"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.port);
        t_object *x = make(c.name, c.args);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(outlet_count(x), c.outlets);
        t_midiportinfo *in = sysmidi_idtoport(std::string(c.port) == "loop1" ? 1 : 2, 1);
        // Queued straight into the input port, as a driver does, so no output object takes part.
        sysmidi_enqbigpacket(in, c.packet.data(), 0, kro_int(c.packet.size()), 1);
        deliver();
        EXPECT_EQ(taken(), c.expect);
        // An object left alive would also answer the packets of the following cases and add to
        // their results.
        drop(x);
    }
}

TEST_F(MidiSystem, ABadNumberArgumentMakesNoObject)
{
    start();
    // A fraction is neither a port nor a channel, so the object is refused with a line and not
    // made with a rounded number.
    EXPECT_EQ(make("notein", {kro_test::flt(2.5)}), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"notein: bad argument"});
}

// A port's letter stays "a" to "z" (or none) and its offset 16 bits: a
// message with a value outside is refused with a line, the setting kept
// (it was once cut to 16 bits, and saved so).
TEST_F(MidiSystem, PortLettersAndOffsetsOutOfRangeAreRefusedWithALine)
{
    start();
    sm("autosetup");
    // Cut to 16 bits, 65537 would become 1, the valid letter a, and 65536 below would become
    // offset 0. Both must be refused on the full value.
    sm("portabbrev", {sym("innum"), sym("loop1"), lng(65537)});
    sm("abbrev", {sym("innum"), lng(1), lng(-1)});
    sm("portoffset", {sym("innum"), sym("loop1"), lng(65536)});
    // The top of the range is accepted, and it is the only one of these four messages that changes
    // the port.
    sm("portabbrev", {sym("innum"), sym("loop1"), lng(26)});  // "z": kept
    EXPECT_EQ(ports(1)[0], "loop1 1 26 0 1");  // name, id, letter, offset, on
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{
                                             "portabbrev: 65537 is not a port letter (0 to 26)",
                                             "abbrev: -1 is not a port letter (0 to 26)",
                                             "portoffset: channel offset 65536 out of range",
                                         }));
}

TEST_F(MidiSystem, ADeletedPortMovesItsObjectsToTheirLettersPort)
{
    start();
    // Made before autosetup so that it is given a letter too; as the third input it gets 3, the
    // letter c.
    sm("createinport", {sym("x"), sym("loopback")});
    sm("autosetup");  // x gets the letter c
    t_object *in = make("notein", {sym("x")});
    t_object *raw = make("midiin", {sym("x")});
    ASSERT_TRUE(in && raw);
    // Both objects were made for x by name. Once x is gone they need another port with its letter,
    // and this makes loop1 that port.
    sm("portabbrev", {sym("innum"), sym("loop1"), lng(3)});  // loop1 now shares the letter c
    sm("deleteinport", {sym("x")});
    EXPECT_EQ(ports(1).size(), 2u);
    unsigned char note[] = {0x90, 61, 2};
    sysmidi_enqbigpacket(sysmidi_idtoport(1, 1), note, 0, 3, 1);
    deliver();
    // The packet was queued on loop1, yet both objects hear it: midiin passes the three bytes,
    // then notein gives channel 1, velocity 2 and pitch 61.
    EXPECT_EQ(taken(), (std::vector<std::string>{"0: int 144", "0: int 61", "0: int 2", "2: int 1", "1: int 2",
                                                 "0: int 61"}));
}

TEST_F(MidiSystem, RawObjectsCarryBytesRealTimeAndSystemExclusive)
{
    start();
    sm("autosetup");
    t_object *out = make("midiout", {sym("loop1")}, false);
    t_object *in = make("midiin");                // the port at offset 0
    t_object *rt = make("rtin", {lng(0)});
    t_object *sx = make("sysexin", {sym("a")});
    ASSERT_TRUE(out && in && rt && sx);
    // The last two numbers have no status byte of their own. They use the 144 before them (running
    // status), and midiin receives that status written out again for the second note.
    send(out, 0, "list", {lng(144), lng(60), lng(100), lng(62), lng(90)});
    deliver();
    EXPECT_EQ(taken(), (std::vector<std::string>{"0: int 144", "0: int 60", "0: int 100", "0: int 144",
                                                 "0: int 62", "0: int 90"}));
    // The real-time byte 0xF8 may stand inside a system exclusive message. It is delivered first,
    // through rtin as 248, and the message around it reaches midiin and sysexin without it.
    send(out, 0, "list", {lng(0xF0), lng(1), lng(0xF8), lng(2), lng(0xF7)});
    deliver();
    // midiin, rtin and sysexin share the sink "0": sysexin comes first in its
    // list order after midiin.
    EXPECT_EQ(taken(), (std::vector<std::string>{"0: int 248", "0: int 240", "0: int 1", "0: int 2",
                                                 "0: int 247", "0: int 240", "0: int 1", "0: int 2",
                                                 "0: int 247"}));
    // The message breaks off after 5 without a closing 247, and both objects get the part that was
    // sent. 0x90, 1 and 2 make a note; the 3 left over is an incomplete second note and does not
    // arrive.
    send(out, 0, "list", {lng(0xF0), lng(5), lng(0x90), lng(1), lng(2), lng(3)});  // a status ends the sysex
    deliver();
    EXPECT_EQ(taken(), (std::vector<std::string>{"0: int 240", "0: int 5", "0: int 240", "0: int 5",
                                                 "0: int 144", "0: int 1", "0: int 2"}));
}

TEST_F(MidiSystem, ALongSystemExclusiveArrivesInFragments)
{
    start();
    t_object *out = make("midiout", {}, false);
    t_object *sx = make("sysexin");
    ASSERT_TRUE(out && sx);
    std::vector<t_atom> bytes = {lng(0xF0)};
    // The mask keeps each data byte below 128, so that none is taken for a status that would end
    // the message.
    for (int i = 0; i < 300; i++)
        bytes.push_back(lng(i & 0x7F));
    bytes.push_back(lng(0xF7));
    send(out, 0, "list", bytes);
    deliver();
    // The 300 data bytes plus the opening 0xF0 and the closing 0xF7: no fragment is lost or sent
    // twice.
    EXPECT_EQ(taken().size(), 302u);
    EXPECT_EQ(midiring_refused(), 0);
}

TEST_F(MidiSystem, ADisabledPortPassesNothing)
{
    start();
    t_object *out = make("midiout", {sym("loop1")}, false);
    t_object *in = make("midiin", {sym("loop1")});
    ASSERT_TRUE(out && in);
    // The output is off for 0xF8, which never leaves. Next the output is on and the input off, so
    // 0xFA is sent but not taken in. Only 0xFC finds both sides on.
    sm("portenable", {sym("loop1"), lng(0), lng(1)});
    send(out, 0, "int", {lng(0xF8)});
    sm("portenable", {sym("loop1"), lng(1), lng(1)});
    sm("portenable", {sym("loop1"), lng(0), lng(0)});
    send(out, 0, "int", {lng(0xFA)});
    sm("portenable", {sym("loop1"), lng(1), lng(0)});
    send(out, 0, "int", {lng(0xFC)});
    deliver();
    EXPECT_EQ(taken(), std::vector<std::string>{});  // midiin never hears real-time bytes
    // An object that does pass real-time bytes shows that the port works again in both directions.
    // The earlier deliver() emptied the queue, so it hears only the byte sent after it was made.
    t_object *rt = make("rtin");
    send(out, 0, "int", {lng(0xFC)});
    deliver();
    EXPECT_EQ(taken(), std::vector<std::string>{"0: int 252"});
    EXPECT_NE(rt, nullptr);
}

//==============================================================================
// Whose work the input of the loopback is

// A stand-in for a document's origin: only its address matters.
const char g_document = 0;
const t_workorigin *document() { return reinterpret_cast<const t_workorigin *>(&g_document); }

// An object that notes the origin of the work each number reaches it in.
struct t_originprobe {
    t_object o_ob;
};
t_messlist *g_originprobe_class = nullptr;
std::vector<const t_workorigin *> g_origins_seen;

// Notes the origin at the moment of arrival and drops the number, since the test asks only in
// whose name the work runs.
void *originprobe_int(t_originprobe *, kro_int)
{
    g_origins_seen.push_back(workorigin_current());
    return nullptr;
}

void originprobe_describe()
{
    c_new(gensym("kro_test_originprobe"), nullptr, sizeof(t_originprobe), 0, 0);
    addint(kro_native::as_method(originprobe_int));
}

TEST_F(MidiSystem, InputTheLoopbackReturnsIsTheWorkOfItsSender)
{
    start();
    t_object *out = make("noteout", {sym("loop1"), lng(1)}, false);
    t_object *in = make("notein", {sym("loop1"), lng(1)}, false);
    auto *probe = static_cast<t_object *>(obj_new(&g_originprobe_class, kro_native::as_method(originprobe_describe)));
    ASSERT_TRUE(out && in && probe);
    // The pitch comes out once per note, so each note leaves exactly one entry in the list.
    ASSERT_EQ(outlet_add(outlet_nth(in, 0), probe), 0);  // the pitch
    // The velocity must be set first, because the pitch is what sends the note.
    auto note = [out] {
        send(out, 1, "int", {lng(100)});
        send(out, 0, "int", {lng(60)});
    };
    t_midiportinfo *loop1 = sysmidi_indextoport(0, 1);
    const unsigned char outside[] = {0x90, 61, 100};
    struct Case {
        const char *what;
        std::function<void()> sends;
        const t_workorigin *seen;  // the origin the note arrives in
    };
    const Case cases[] = {
        {"a document's load sends",
         [&] {
             // The previous value is put back after the note, or the later cases would also run as
             // the document's load.
             const t_workorigin *was = workorigin_setloading(document());
             note();
             workorigin_setloading(was);
         },
         document()},
        {"a clock of the document's sends", [&] { WorkOriginScope running(document()); note(); }, document()},
        {"the user's click sends, inside the document's clock",
         [&] {
             WorkOriginScope running(document());
             // Declared inside the document's scope, the user's event takes precedence over it,
             // and the note counts as nobody's document work.
             workorigin_userevent click;
             note();
         },
         nullptr},
        {"the user sends", note, nullptr},
        {"a driver queues input while the document's clock runs",
         [&] {
             WorkOriginScope running(document());
             // This input comes from outside and not from an object that sent it, so the clock
             // that happens to be running must not lend it its origin.
             ASSERT_EQ(sysmidi_enqbigpacket(loop1, outside, 0, 3, 1), 0);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_origins_seen.clear();
        c.sends();
        // By now the scope that sent the note has ended. An origin seen by the probe must
        // therefore have travelled with the queued packet, and cannot be read from what is running
        // at the time of the poll.
        sched_takepoll();  // the scheduler's poll hands the input on
        EXPECT_EQ(g_origins_seen, std::vector<const t_workorigin *>{c.seen});
        EXPECT_EQ(workorigin_current(), nullptr);  // and nothing runs in it afterwards
    }
    // The probe was made with obj_new and is freed by hand; it is taken off the outlet first, so
    // that notein is not left connected to a freed object.
    outlet_rm(outlet_nth(in, 0), probe);
    freeobject(probe);
}

}  // namespace
