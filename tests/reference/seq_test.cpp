// seq_test.cpp - the sequencer: recording with times, playback at a speed and
// following ticks, the transport messages, print, and the three file forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "kernel/shellhooks.h"
#include "kro/atom.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/fileformat.h"
#include "kro/path.h"
#include "kro/setclock.h"
#include "objects/midiseq.h"
#include "reference/jed.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "support/logicaltime.h"
#include "support/sink.h"
#include "support/tempdir.h"
#include "kernel/fileformat_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/clock_internal.h"

namespace {

using namespace kro_test;

constexpr double kSeqStart = 1000;  // logical time each test starts at

std::vector<std::string> g_alerts;  // alert titles shown, oldest first

void record_alert(const char *title, const char *, const char *) { g_alerts.push_back(title); }

using Bytes = std::vector<uint8_t>;

class SeqTest : public SinkTest {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        SinkTest::SetUp();
        sched_time_set(kSeqStart);
        const shellhooks_table hooks = {record_alert, nullptr, nullptr};
        shellhooks_install(&hooks);
        g_alerts.clear();
    }

    void TearDown() override
    {
        SinkTest::TearDown();
        shellhooks_install(nullptr);
        sched_time_set(0);
    }

    // Sends each byte at the time given (ms after kSeqStart; -1: no move).
    void feed(t_object *x, const std::vector<std::pair<double, std::vector<kro_int>>> &timed)
    {
        for (const auto &[at, bytes] : timed) {
            sched_time_set(kSeqStart + at);
            for (kro_int b : bytes)
                send(x, 0, "int", {lng(b)});
        }
    }

    // A seq recorded from the timed bytes, the clock back at kSeqStart.
    t_object *recorded(const std::vector<std::pair<double, std::vector<kro_int>>> &timed)
    {
        t_object *x = make("seq");
        sched_time_set(kSeqStart);
        send(x, 0, "record");
        feed(x, timed);
        send(x, 0, "stop");
        sched_time_set(kSeqStart);
        return x;
    }

    std::vector<std::string> printed(t_object *x)
    {
        console_texts();
        send(x, 0, "print");
        return console_texts();
    }

    std::string write_file(const char *name, const Bytes &bytes)
    {
        std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return path;
    }

    TempDir dir_;  // files of the test
};

TEST_F(SeqTest, RecordingStoresEventsWithTheirDeltas)
{
    struct Case {
        const char *what;
        std::vector<std::pair<double, std::vector<kro_int>>> timed;
        std::vector<std::string> console;  // recording lines, then print
    };
    const Case cases[] = {
        {"two notes 250 ms apart", {{0, {144, 60, 100}}, {250, {144, 62, 100}}},
         {"midiseq:", "(0) 144 60 100", "(250) 144 62 100"}},
        {"running status", {{0, {144, 60, 100, 65, 100}}}, {"midiseq:", "(0) 144 60 100", "(0) 144 65 100"}},
        {"system exclusive in events of four", {{0, {240, 1, 2, 3, 4, 5, 247}}},
         {"midiseq:", "(0) 240 1 2 3", "(0)-> 4 5 247"}},
        {"a long gap becomes fillers", {{200000, {192, 5}}},
         {"midiseq:", "(65535)-> ", "(65535)-> ", "(65535)-> ", "(3395) 192 5"}},
        {"a status inside system exclusive ends it", {{0, {240, 1, 144, 60, 100}}},
         {"unterminated sysex", "midiseq:", "(0) 240 1 247", "(0) 144 60 100"}},
        {"an unfinished message", {{0, {144, 60, 128, 1, 2}}},
         {"truncated midi message", "midiseq:", "(0) 128 1 2"}},
        {"active sensing and stray data are ignored", {{0, {5, 254, 176, 7, 254, 100}}},
         {"midiseq:", "(0) 176 7 100"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_object *x = make("seq");
        send(x, 0, "record");
        feed(x, c.timed);
        send(x, 0, "print");
        EXPECT_EQ(console_texts(), c.console);
        sched_time_set(kSeqStart);
    }
}

TEST_F(SeqTest, PrintShowsTheFirstBlockOnly)
{
    t_object *x = make("seq");
    EXPECT_EQ(printed(x), std::vector<std::string>{"no sequence"});
    send(x, 0, "record");
    for (int i = 0; i < 20; i++)
        feed(x, {{double(i), {144, 60 + i, 1}}});
    std::vector<std::string> lines = printed(x);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines.front(), "midiseq:");
    EXPECT_EQ(lines[16], "(1) 144 75 1");
    EXPECT_EQ(lines.back(), "...");
}

TEST_F(SeqTest, PlaybackAtASpeed)
{
    const std::vector<std::pair<double, std::vector<kro_int>>> notes = {
        {0, {144, 60, 1}}, {100, {144, 61, 1}}, {100, {144, 62, 1}}, {350, {192, 7}}};
    struct Case {
        std::vector<t_atom> start;
        std::vector<std::string> expect;
    };
    auto lines = [](long a, long b, long c) {
        std::vector<std::string> out;
        for (auto [at, what] : std::vector<std::pair<long, std::vector<kro_int>>>{
                 {a, {144, 60, 1}}, {b, {144, 61, 1}}, {b, {144, 62, 1}}, {c, {192, 7}}})
            for (kro_int v : what)
                out.push_back("+" + std::to_string(at) + " 0: int " + std::to_string(v));
        out.push_back("+" + std::to_string(c) + " 1: bang");
        return out;
    };
    const Case cases[] = {
        {{}, lines(0, 100, 350)},
        {{lng(2048)}, lines(0, 50, 175)},
        {{lng(512)}, lines(0, 200, 700)},
    };
    for (const Case &c : cases) {
        t_object *x = recorded(notes);
        taken();
        send(x, 0, "start", c.start);
        EXPECT_EQ(timed_lines(kSeqStart, kSeqStart + 800), c.expect);
        sched_time_set(kSeqStart);
    }
}

TEST_F(SeqTest, TransportEdges)
{
    t_object *empty = make("seq");
    send(empty, 0, "bang");
    send(empty, 0, "delay", {lng(5)});
    EXPECT_EQ(timed_lines(kSeqStart, kSeqStart + 10), std::vector<std::string>{});
    EXPECT_EQ(console_texts(), std::vector<std::string>{"empty"});

    t_object *x = recorded({{0, {144, 60, 1}}, {10, {144, 61, 1}}, {30, {144, 62, 1}}});
    send(x, 0, "hook", {flt(2)});
    EXPECT_EQ(printed(x), (std::vector<std::string>{"midiseq:", "(0) 144 60 1", "(20) 144 61 1", "(40) 144 62 1"}));
    send(x, 0, "delay", {lng(70000)});
    EXPECT_EQ(console_texts(), std::vector<std::string>{"delay limited to 65535"});
    send(x, 0, "delay", {lng(7)});
    send(x, 0, "hook", {flt(0.5)});
    EXPECT_EQ(printed(x), (std::vector<std::string>{"midiseq:", "(0) 144 60 1", "(0) 144 61 1", "(0) 144 62 1"}));
}

TEST_F(SeqTest, StopInsideSystemExclusiveEndsTheMessage)
{
    t_object *x = recorded({{0, {240, 1, 2, 3}}, {100, {4, 247}}});
    taken();
    send(x, 0, "start");
    run_until(kSeqStart + 50);
    send(x, 0, "stop");
    EXPECT_EQ(taken(), (std::vector<std::string>{"0: int 240", "0: int 1", "0: int 2", "0: int 3", "0: int 247"}));
    EXPECT_EQ(console_texts(), std::vector<std::string>{"incomplete sysex"});
    run_until(kSeqStart + 200);
    EXPECT_EQ(taken(), std::vector<std::string>{});
}

TEST_F(SeqTest, PlaybackFollowsTicks)
{
    t_object *x = recorded({{0, {192, 1}}, {500, {192, 2}}, {1000, {192, 3}}});
    taken();
    send(x, 0, "start", {lng(-1)});
    // Ticks every 42 ms (half the nominal rate) from +10.
    std::vector<std::pair<long, std::string>> got;
    for (double t = kSeqStart; t <= kSeqStart + 2200; t += 1) {
        sched_time_set(t);
        if (long(t - kSeqStart) >= 10 && (long(t - kSeqStart) - 10) % 42 == 0)
            send(x, 0, "tick");
        sched_takepoll();
        for (const std::string &line : taken())
            if (line.rfind("0: int 192", 0) != 0)
                got.emplace_back(long(t - kSeqStart), line);
    }
    ASSERT_EQ(got.size(), 4u);  // three programs, then the bang
    EXPECT_EQ(got[0].first, 52);  // at the second tick
    EXPECT_NEAR(got[1].first - 10, 1000, 50);
    EXPECT_NEAR(got[2].first - 10, 2000, 50);
    EXPECT_EQ(got[3].second, "1: bang");
}

//==============================================================================
// Files.

const Bytes kOneNoteFile = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 8,
                            0, 0x90, 0x3C, 0x64, 0, 0xFF, 0x2F, 0};

// A format-0 file of the division given: the header, then the chunks, each
// a type and its bytes (the track's type is "MTrk").
Bytes smf(uint16_t division, const std::vector<std::pair<const char *, Bytes>> &chunks)
{
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division)};
    for (const auto &[type, bytes] : chunks) {
        const auto n = uint32_t(bytes.size());
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

Bytes smf(uint16_t division, const Bytes &track) { return smf(division, {{"MTrk", track}}); }

TEST_F(SeqTest, WritesAStandardMidiFile)
{
    t_object *x = recorded({{0, {144, 60, 100}}});
    for (const char *name : {"a.mid", "b.mid"}) {
        send(x, 0, "write", {sym(dir_.file(name).c_str())});
        EXPECT_EQ(read_file(dir_.file(name)), std::string(kOneNoteFile.begin(), kOneNoteFile.end())) << name;
    }
    EXPECT_EQ(console_texts(),
              (std::vector<std::string>{"writing: " + dir_.file("a.mid"), "writing: " + dir_.file("b.mid")}));
}

TEST_F(SeqTest, ReadsStandardMidiFiles)
{
    // Division 480; a tempo of 1,000,000 us a quarter: 480 ticks a second.
    const Bytes tempo = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 19,
                         0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40,
                         0, 0xFF, 0x2F, 0};
    Bytes twotracks = kOneNoteFile;
    twotracks[9] = 1;
    Bytes zerotempo = tempo;
    zerotempo[27] = zerotempo[28] = zerotempo[26] = 0;
    Bytes cut(kOneNoteFile.begin(), kOneNoteFile.begin() + 26);
    // A timecode division: frames a second (negated) and ticks a frame.
    auto timecode = [](uint8_t frames, uint8_t ticks) {
        return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, frames, ticks, 'M', 'T', 'r', 'k', 0, 0, 0, 7,
                     0, 0x90, 0x3C, 0x64, 0x60, 0xC0, 9};
    };
    cut.insert(cut.end(), {0x10, 0x90, 0x3D});  // ends inside the second note
    // A note of 96 ticks (500 ms) and the end of the track.
    const Bytes note = {0, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0, 0xFF, 0x2F, 0};
    Bytes past = smf(0x60, note);  // a track length that counts more than the file holds
    past[21] += 100;
    Bytes longjunk = smf(0x60, {{"Junk", {1, 2}}, {"MTrk", note}});  // a chunk longer than the file
    longjunk[21] = 200;
    Bytes after = note;            // events after the end of the track are not read
    after.insert(after.end(), {0, 0x90, 0x3D, 1});
    // A run of short deltas at that tempo: the same limit, reached on the
    // way through the run.
    Bytes longrun = {0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF, 0, 0x90, 0x3C, 0x64};
    for (int i = 0; i < 1100; i++)
        longrun.insert(longrun.end(), {0x7F, 0x3C, 0x64});
    std::vector<std::string> longrun_lines = {"reading: %", "%: bad midi file (longer than 24 days)", "midiseq:", "(0)-> ",
                                              "(0) 144 60 100"};
    longrun_lines.insert(longrun_lines.end(), 14, "(65535)-> ");
    longrun_lines.push_back("...");
    const std::vector<std::string> note_lines = {"reading: %", "midiseq:", "(0) 144 60 100", "(500) 128 60 64", "(0)-> "};
    // Real-time and system common bytes between the two events, each left
    // out by its length: the note-off keeps its time.
    const Bytes system = {0, 0x90, 0x3C, 0x64, 0x60, 0xF8, 0, 0xF1, 0x21, 0, 0xF2, 1, 2, 0, 0xF6, 0, 0xFE,
                          0x60, 0x80, 0x3C, 0x40, 0, 0xFF, 0x2F, 0};
    struct Case {
        const char *name;
        Bytes bytes;
        std::vector<std::string> console;  // reading lines, then print
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"tempo.mid", tempo, {"reading: %", "midiseq:", "(0)-> ", "(0) 144 60 100", "(200) 128 60 64", "(0)-> "}, {}},
        {"zero.mid", zerotempo,  // a tempo of 0 is ignored: 960 ticks a second
         {"reading: %", "midiseq:", "(0)-> ", "(0) 144 60 100", "(100) 128 60 64", "(0)-> "}, {}},
        {"two.mid", twotracks, {"midiseq:", "(0) 192 9"}, {"%: sorry, I take single-track files only"}},
        {"cut.mid", cut, {"reading: %", "%: bad midi file (truncated track)", "midiseq:", "(0) 144 60 100"}, {}},
        {"bad.mid", {'M', 'T', 'h', 'x', 0, 0}, {"%: bad midi file", "midiseq:", "(0) 192 9"}, {}},
        {"short.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 7}, {"midiseq:", "(0) 192 9"}, {"%: bad midi file"}},
        {"noticks.mid", timecode(0xE7, 0), {"midiseq:", "(0) 192 9"}, {"%: bad midi file"}},
        {"timecode.mid", timecode(0xE7, 40),  // 25 frames of 40 ticks: 1000 ticks a second
         {"reading: %", "midiseq:", "(0) 144 60 100", "(96) 192 9"}, {}},
        {"junk.mid", smf(0x60, {{"Junk", {1, 2, 3}}, {"MTrk", note}}), note_lines, {}},
        {"trailer.mid", smf(0x60, {{"MTrk", note}, {"XFIH", {0x80, 0x81, 0x82, 0x83, 0x84, 0x85}}}), note_lines, {}},
        {"past.mid", past, note_lines, {}},
        {"after.mid", smf(0x60, after), note_lines, {}},
        {"notrack.mid", smf(0x60, {{"Junk", {1, 2}}}), {"midiseq:", "(0) 192 9"}, {"%: bad midi file"}},
        {"longjunk.mid", longjunk, {"midiseq:", "(0) 192 9"}, {"%: bad midi file"}},
        {"nostatus.mid", smf(0x60, Bytes{0, 0x3C, 0x64}),
         {"reading: %", "%: bad midi file (malformed track)", "no sequence"}, {}},
        {"system.mid", smf(0x60, system),
         {"reading: %", "%: 5 system messages left out", "midiseq:", "(0) 144 60 100", "(500)-> ", "(0)-> ",
          "(0)-> ", "(0)-> ", "(0)-> ", "(500) 128 60 64", "(0)-> "},
         {}},
        {"long.mid",  // 2^28 - 1 ticks of 16.8 s: a time no file holds, which would take 100 million fillers
         smf(0x0001, Bytes{0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF, 0, 0x90, 0x3C, 0x64, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0}),
         {"reading: %", "%: bad midi file (longer than 24 days)", "midiseq:", "(0)-> ", "(0) 144 60 100"}, {}},
        {"longrun.mid", smf(0x0001, longrun), longrun_lines, {}},
        {"sysdata.mid", smf(0x60, Bytes{0, 0x90, 0x3C, 0x64, 0, 0xF2, 1, 0x90, 0, 0x3C, 0}),
         {"reading: %", "%: bad midi file (malformed track)", "midiseq:", "(0) 144 60 100"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write_file(c.name, c.bytes);
        auto fill = [&](std::vector<std::string> lines) {
            for (std::string &l : lines)
                if (size_t at = l.find('%'); at != std::string::npos)
                    l.replace(at, 1, c.name);
            return lines;
        };
        t_object *x = recorded({{0, {192, 9}}});
        g_alerts.clear();
        send(x, 0, "read", {sym(path.c_str())});
        send(x, 0, "print");
        EXPECT_EQ(console_texts(), fill(c.console));
        EXPECT_EQ(g_alerts, fill(c.alerts));
    }
}

// The peak of this process's resident memory, in kB (VmHWM).
long peak_kb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A file's header, then its size, are looked at before it is read: a file
// of 2 GB of zeros, or a well-made start of one larger than the reader
// takes, is refused with a line without being read into memory, and the
// sequence stays as it was.
TEST_F(SeqTest, LargeFilesAreRefusedBeforeTheyAreRead)
{
    ASSERT_EQ(fileformat_add(gensym(".trk"), gensym("9n8n"), 0, nullptr, gensym("midifile")), 0);
    const Bytes start = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0x7F, 0, 0, 0};
    const struct {
        const char *name;
        Bytes start;           // the first bytes; zeros up to the size
        uintmax_t size;        // bytes of the (sparse) file
        const char *line;      // the refusal, after the name
    } cases[] = {
        {"zeros.mid", {}, uintmax_t(2) << 30, ": bad midi file"},
        {"large.mid", start, uintmax_t(100) << 20, ": bad midi file (larger than 64 MB)"},
        {"large.trk", {0, 0x90, 60, 1}, uintmax_t(100) << 20, ": bad midi file (larger than 64 MB)"},
        {"large.txt", {}, uintmax_t(100) << 20, ": bad midi file (larger than 64 MB)"},
    };
    t_object *x = recorded({{0, {192, 9}}});
    const std::vector<std::string> before = printed(x);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_file(c.name, c.start);
        std::filesystem::resize_file(path, c.size);
        const long peak = peak_kb();
        send(x, 0, "read", {sym(path.c_str())});
        EXPECT_EQ(console_texts(), std::vector<std::string>{c.name + std::string(c.line)});
        EXPECT_LT(peak_kb() - peak, 32 * 1024);  // the file was not read
        EXPECT_EQ(printed(x), before);
    }
}

// Every event of a sequence: its delta and four bytes.
std::vector<std::vector<int>> events_of(t_object *x)
{
    auto *seq = reinterpret_cast<t_midiseq *>(x);
    std::vector<std::vector<int>> out;
    for (bool more = midiseq_rewind(seq); more; more = midiseq_advance(seq)) {
        const t_seqevent &e = *seq->m_cur;
        out.push_back({e.delta, e.b[0], e.b[1], e.b[2], e.b[3]});
    }
    return out;
}

TEST_F(SeqTest, AnyDeltaEncodingAndAnEarlierSequenceReadTheSame)
{
    // A single-track file of division 1 at the slowest tempo (16.8 s a
    // tick), so that a delta of 4 already needs fillers; its events use running
    // status, both two- and three-byte messages, a tempo change midway and a
    // system-exclusive message. `padded` writes every delta as two bytes,
    // which a reader must take as the same number.
    auto file = [](bool padded) {
        Bytes track = {0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF};
        auto delta = [&](uint8_t d) {
            if (padded)
                track.push_back(0x80);
            track.push_back(d);
        };
        for (int i = 0; i < 200; i++) {
            delta(uint8_t(i % 3 == 0 ? 127 : i % 5));
            if (i % 7 == 0)
                track.insert(track.end(), {0xC0, uint8_t(i % 128)});
            else if (i % 7 == 1)
                track.insert(track.end(), {0x90, uint8_t(i % 128), 100});
            else
                track.insert(track.end(), {uint8_t(i % 128), uint8_t(i % 3 == 0 ? 0 : 64)});
            if (i == 100) {
                delta(0);
                track.insert(track.end(), {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});  // 500,000 us a quarter
                delta(1);
                track.insert(track.end(), {0xF0, 3, 1, 2, 0xF7});
            }
        }
        track.insert(track.end(), {0, 0xFF, 0x2F, 0});
        return smf(0x0001, track);
    };
    const std::string plain = write_file("plain.mid", file(false));
    const std::string padded = write_file("padded.mid", file(true));
    const std::string small = write_file("small.mid", kOneNoteFile);

    t_object *fresh = make("seq", {sym(plain.c_str())});
    const std::vector<std::vector<int>> want = events_of(fresh);
    // 200 messages, 1101 fillers before the new tempo, the places of the three
    // meta events and the system-exclusive message.
    ASSERT_EQ(want.size(), 1305u);
    EXPECT_EQ(events_of(make("seq", {sym(padded.c_str())})), want);

    // Read over a longer and over a shorter sequence: the same events.
    t_object *x = make("seq", {sym(plain.c_str())});
    send(x, 0, "read", {sym(small.c_str())});
    EXPECT_EQ(events_of(x), events_of(make("seq", {sym(small.c_str())})));
    send(x, 0, "read", {sym(padded.c_str())});
    EXPECT_EQ(events_of(x), want);
    send(x, 0, "read", {sym(plain.c_str())});
    EXPECT_EQ(events_of(x), want);
}

TEST_F(SeqTest, PlaysAFileAtItsOwnTempoAndFrameRate)
{
    // Many equal deltas after an optional tempo event: the sum of the times
    // read is the exact length of the file to the millisecond below it.
    struct Case {
        const char *name;
        uint16_t division;
        int64_t tempo;     // us a quarter, or 0 for none
        uint8_t delta;     // ticks between two events
        int events;
        int64_t total_ms;  // exact, rounded down
    };
    const Case cases[] = {
        {"85.714 beats a minute", 96, 700000, 96, 86, 60200},
        {"the largest tempo", 96, 0xFFFFFF, 96, 4, 67108},
        {"a tempo of 500,001 us at 7 ticks a quarter", 7, 500001, 1, 1000, 71428},
        {"29.97 frames of 40 ticks (code -29)", 0xE328, 0, 40, 1800, 60060},
        {"25 frames of 40 ticks", 0xE728, 0, 40, 1500, 60000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes track;
        if (c.tempo)
            track = {0, 0xFF, 0x51, 3, uint8_t(c.tempo >> 16), uint8_t(c.tempo >> 8), uint8_t(c.tempo)};
        track.insert(track.end(), {0, 0x90, 0x3C, 0x64});
        for (int i = 0; i < c.events; i++)
            track.insert(track.end(), {c.delta, 0x3C, uint8_t(i & 1 ? 0x64 : 0)});
        const std::string path = write_file("tempo.mid", smf(c.division, track));
        int64_t total = 0;
        for (const std::vector<int> &e : events_of(make("seq", {sym(path.c_str())})))
            total += e[0];
        EXPECT_EQ(total, c.total_ms);
    }
}

TEST_F(SeqTest, WrittenAndReadBackKeepsTimesWithinATick)
{
    t_object *x = recorded({{0, {144, 60, 1}}, {97, {144, 61, 1}}, {1234, {240, 1, 2, 3, 4, 5, 247}},
                            {70000, {176, 7, 100}}});
    std::string path = dir_.file("round.mid");
    send(x, 0, "write", {sym(path.c_str())});
    t_object *y = make("seq", {sym(path.c_str())});
    ASSERT_NE(y, nullptr);
    console_texts();
    std::vector<long> times;
    long time = 0;
    std::vector<std::string> lines = printed(y);
    for (const std::string &line : lines) {
        if (line.front() != '(')
            continue;
        time += std::stol(line.substr(1));
        bool filler = line.size() >= 4 && line.compare(line.size() - 4, 4, ")-> ") == 0;
        if (!filler)
            times.push_back(time);
    }
    const std::vector<long> want = {0, 97, 1234, 1234, 70000};
    ASSERT_EQ(times.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(times[i], want[i], 1000.0 / 192) << i;
}

TEST_F(SeqTest, ReadsHeaderlessTrackData)
{
    ASSERT_EQ(fileformat_add(gensym(".trk"), gensym("9n8n"), 0, nullptr, gensym("midifile")), 0);
    // 96 ticks a quarter, 120 a minute: 192 ticks are one second.
    std::string path = write_file("raw.trk", {0, 0x90, 60, 1, 0x81, 0x40, 0x90, 61, 1});
    t_object *x = make("seq", {sym(path.c_str())});
    EXPECT_EQ(printed(x), (std::vector<std::string>{"midiseq:", "(0) 144 60 1", "(1000) 144 61 1"}));
}

TEST_F(SeqTest, TextForm)
{
    std::string good = write_file("good.txt", {});
    std::ofstream(good) << "0 192 5;\n100 144 60 1;\n50 240 1 2 3;\n60 4 247;\n";
    std::string bad = write_file("bad.txt", {});
    std::ofstream(bad) << "0 144 60 1;\n10 254 0 0;\n20 144 61 1;\n";
    t_object *x = make("seq", {sym(good.c_str())});
    EXPECT_EQ(printed(x), (std::vector<std::string>{"midiseq:", "(0) 192 5", "(100) 144 60 1", "(0) 240 1 2 3",
                                                    "(10)-> 4 247"}));
    t_object *y = make("seq", {sym(bad.c_str())});
    EXPECT_EQ(g_alerts, std::vector<std::string>{"bad MIDI file (truncated)"});
    EXPECT_EQ(printed(y), (std::vector<std::string>{"midiseq:", "(0) 144 60 1"}));

    // Written through the save dialog as text, read back alike.
    static std::string s_target;
    s_target = dir_.file("out.txt");
    filedialog_backend dialogs{};
    dialogs.run = [](const filedialog_request *r, filedialog_answer *a) -> int {
        std::snprintf(a->path, sizeof a->path, "%s", s_target.c_str());
        a->selected = 1;  // the type menu: MIDI file, then text
        return r->kind == FILEDIALOG_SAVE ? 0 : -1;
    };
    filedialog_install(&dialogs);
    send(x, 0, "write");
    filedialog_install(nullptr);
    EXPECT_EQ(read_file(s_target), "0 192 5;\n100 144 60 1;\n100 240 1 2 3;\n110 4 247;\n");
}

TEST_F(SeqTest, DumpShowsTheFileBytesInAnEditor)
{
    static std::string s_chosen;
    s_chosen = write_file("d.mid", kOneNoteFile);
    filedialog_backend dialogs{};
    dialogs.run = [](const filedialog_request *r, filedialog_answer *a) -> int {
        std::snprintf(a->path, sizeof a->path, "%s", s_chosen.c_str());
        return r->kind == FILEDIALOG_OPEN ? 0 : -1;
    };
    filedialog_install(&dialogs);
    t_object *x = make("seq");
    send(x, 0, "dump");
    filedialog_install(nullptr);
    t_object *ed = jed_latest();
    ASSERT_NE(ed, nullptr);
    std::string text = reinterpret_cast<const char *>(object_method(ed, gensym("gettext")));
    EXPECT_EQ(text.substr(0, 48), "77 84 104 100 0 0 0 6 \n0 0 0 1 0 96 77 84 \n114 1");
    freeobject(ed);
}

}  // namespace

namespace {

// The clock of the end-to-end case: when it runs, the sequence starts.
void start_sequence(void *seq)
{
    g_sink_log.push_back("clock");
    typedmess(static_cast<t_object *>(seq), gensym("bang"), 0, nullptr);
}

TEST_F(SeqTest, ANamedClockStartsTheCommittedSequence)
{
    ASSERT_NE(make("setclock", {sym("slow"), sym("mul"), flt(2)}), nullptr);
    std::string notes = std::string(KRO_FIXTURES_DIR) + "/../patchers/lib/seq_notes.mid";
    t_object *seq = make("seq", {sym(notes.c_str())});
    ASSERT_NE(seq, nullptr);
    taken();
    t_clock *c = clock_new(seq, kro_native::fn_cast<method>(&start_sequence));
    setclock_fdelay(gensym("slow")->s_thing, c, 100);
    std::vector<std::string> lines;
    for (const std::string &line : timed_lines(kSeqStart, kSeqStart + 700))
        if (line.find("int 144") != std::string::npos || line.find("clock") != std::string::npos ||
            line.find("bang") != std::string::npos)
            lines.push_back(line);
    clock_free(c);
    EXPECT_EQ(lines, (std::vector<std::string>{"+200 clock", "+200 0: int 144", "+300 0: int 144", "+400 0: int 144",
                                               "+500 0: int 144", "+500 1: bang"}));
}

}  // namespace
