// midifilters_test.cpp - the MIDI objects that need no port: midiparse and
// midiformat (bytes to channel messages and back), stripnote and sustain
// (note filters), and tcin, which is never made.
#include <gtest/gtest.h>

#include "support/atoms.h"
#include "support/sink.h"

using kro_test::flt;
using kro_test::lng;
using kro_test::play_case;
using kro_test::step;

namespace {

// Every case names an object, its arguments, the messages sent and the exact output wanted,
// written as outlet and message; an empty list means it must stay silent.
class MidiFilters : public kro_test::SinkTest {};

step in(kro_int v, kro_int inlet = 0) { return {inlet, "int", {lng(v)}}; }

// The channel comes out before the data and counts from 1, so 0xC3 gives channel 4. A note-off
// reports velocity 0 whatever release velocity was sent. A bang drops the half-built message:
// after 176 and 7, the 100 completes nothing.
TEST_F(MidiFilters, MidiparseDecodesByteStreamsUnderRunningStatus)
{
    // Outlets: 0 note, 1 poly, 2 control, 3 program, 4 touch, 5 bend, 6 channel.
    play({
        {"midiparse", {}, {in(144), in(60), in(100), in(62), in(90)},
         {"6: int 1", "0: list 60 100", "6: int 1", "0: list 62 90"}},
        {"midiparse", {}, {in(128), in(60), in(64)}, {"6: int 1", "0: list 60 0"}},
        {"midiparse", {}, {in(224), in(0), in(64)}, {"6: int 1", "5: int 64"}},
        {"midiparse", {}, {in(176), in(7), {0, "bang", {}}, in(100)}, {}},
        {"midiparse", {}, {in(0xC3), in(5), in(6)}, {"6: int 4", "3: int 5", "6: int 4", "3: int 6"}},
        {"midiparse", {}, {in(0xA1), in(60), in(9), in(0xD2), in(33)},
         {"6: int 2", "1: list 60 9", "6: int 3", "4: int 33"}},
        {"midiparse", {}, {in(0xB0), in(7), in(-56)}, {"6: int 1", "2: list 7 72"}},  // low 7 bits
        {"midiparse", {}, {in(0xF0), in(1), in(2)}, {}},
    });
}

// The seven inlets send "in1" .. "in7"; the cases send those messages.
step fmt(const char *inlet, std::vector<t_atom> atoms) { return {0, inlet, std::move(atoms)}; }

// The channel is added to the status counting from 1: argument 2 turns 144 into 145, and 3 through
// in7 turns 176 into 178. The 200 sent to in4 is not cut to 7 bits, while 9.7 loses its fraction.
TEST_F(MidiFilters, MidiformatEncodesEachInletWithItsChannel)
{
    play({
        {"midiformat", {lng(2)}, {fmt("in1", {lng(60), lng(100)})}, {"0: int 145", "0: int 60", "0: int 100"}},
        {"midiformat", {}, {fmt("in6", {lng(64)})}, {"0: int 224", "0: int 0", "0: int 64"}},
        {"midiformat", {}, {fmt("in6", {lng(127)})}, {"0: int 224", "0: int 126", "0: int 127"}},
        {"midiformat", {}, {fmt("in7", {lng(3)}), fmt("in3", {lng(7), flt(9.7)})},
         {"0: int 178", "0: int 7", "0: int 9"}},
        {"midiformat", {}, {fmt("in4", {lng(200)}), fmt("in5", {lng(5)})},
         {"0: int 192", "0: int 200", "0: int 208", "0: int 5"}},
        {"midiformat", {}, {fmt("in2", {lng(60)})}, {}},  // one atom: nothing
    });
}

// The right inlet stores the velocity silently and the pitch triggers output. With no velocity set
// yet, or 0 stored, the pitch is swallowed.
TEST_F(MidiFilters, StripnotePassesNoteOnsOnly)
{
    play({
        {"stripnote", {}, {in(60)}, {}},
        {"stripnote", {}, {in(64, 1), in(60)}, {"1: int 64", "0: int 60"}},
        {"stripnote", {}, {in(64, 1), {0, "float", {flt(61.9)}}}, {"0: int 61"}},
        {"stripnote", {}, {in(64, 1), in(0, 1), in(60)}, {}},
    });
}

// Inlet 2 is the switch and inlet 1 the velocity, which is 0 until set, so a bare pitch counts as
// a note-off. Note-ons pass even while the switch is on. After clear, switching off has nothing
// left to release.
TEST_F(MidiFilters, SustainHoldsNoteOffsWhileOnAndReleasesThemNewestFirst)
{
    play({
        {"sustain", {}, {in(1, 2), in(60)}, {}},
        {"sustain", {}, {in(1, 2), in(80, 1), in(60)}, {"1: int 80", "0: int 60"}},
        {"sustain", {}, {in(1, 2), in(60), in(0, 2)}, {"1: int 0", "0: int 60"}},
        {"sustain", {}, {in(1, 2), in(60), in(62), in(64), in(0, 2)},
         {"1: int 0", "0: int 64", "1: int 0", "0: int 62", "1: int 0", "0: int 60"}},
        {"sustain", {}, {in(1, 2), in(60), {0, "clear", {}}, in(0, 2)}, {}},
        {"sustain", {lng(100), lng(1)}, {in(60)}, {"1: int 100", "0: int 60"}},
        {"sustain", {}, {in(60)}, {"1: int 0", "0: int 60"}},  // switch off: note-offs pass
    });
}

TEST_F(MidiFilters, TcinIsNeverMadeAndReportsABadArgument)
{
    EXPECT_EQ(make("tcin"), nullptr);
    EXPECT_EQ(make("tcin", {lng(1)}), nullptr);
    // Drops whatever the two attempts above posted, so the exact comparison below sees the float's
    // message alone.
    kro_test::console_texts();
    EXPECT_EQ(make("tcin", {flt(1.5)}), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"tcin: bad argument"});
}

}  // namespace
