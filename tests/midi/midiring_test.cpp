// midiring_test.cpp - the MIDI input ring: packets written whole past the
// wrap, refusals instead of overwriting, stamps taken at read, bytes that
// stay intact while a writer keeps filling the ring, and the origin a packet
// queued while output is handed over carries.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/workorigin.h"
#include "kro/clock.h"
#include "kro/sysmidi.h"
#include "midi/midiring.h"

namespace {

// The ring is shared by the whole process, so it is cleared on both sides of a test; the refusal
// count checked below relies on starting from 0.
class MidiRing : public ::testing::Test {
protected:
    void SetUp() override { midihooks_clear(); }
    void TearDown() override { midihooks_clear(); }

    // The next packet's bytes, or an empty vector.
    std::vector<unsigned char> take(double *time = nullptr, t_midiport **from = nullptr)
    {
        t_midiport *port = nullptr;
        unsigned char *bytes = nullptr;
        double t = 0;
        kro_int n = 0;
        if (sysmidi_rcvpacket(&port, &bytes, &t, &n) != 0)
            return {};
        if (time)
            *time = t;
        if (from)
            *from = port;
        // Copied out because the bytes lie in the ring, where a later packet may overwrite them
        // once this one is read.
        return std::vector<unsigned char>(bytes, bytes + n);
    }

    t_midiportinfo port_{};
};

TEST_F(MidiRing, APacketNearTheWrapIsWrittenWholeAndTheNextStartsAtZero)
{
    // Equal positions mean an empty ring. The first packet takes 24 bytes, 13 of header, 8 for its
    // time and 3 of data, which would end at 150014; it is stored unsplit and the write position
    // goes to 0.
    midiring_setpositions(149990, 149990);
    const unsigned char a[] = {0x90, 60, 100}, b[] = {0x80, 60, 0};
    ASSERT_EQ(sysmidi_enqbigpacket(&port_, a, 5, 3, 0), 0);
    EXPECT_EQ(midiring_writeposition(), 0);
    ASSERT_EQ(sysmidi_enqbigpacket(&port_, b, 6, 3, 0), 0);
    EXPECT_EQ(midiring_writeposition(), 24);
    double t = 0;
    t_midiport *from = nullptr;
    EXPECT_EQ(take(&t, &from), std::vector<unsigned char>(a, a + 3));
    EXPECT_EQ(t, 5);
    EXPECT_EQ(from, &port_);
    EXPECT_EQ(take(&t), std::vector<unsigned char>(b, b + 3));
    EXPECT_EQ(t, 6);
    EXPECT_TRUE(take().empty());
}

// A packet may not end exactly on the reader, because equal positions would read as empty: 84 + 16
// is 100 and is refused, 50 + 16 is 66 and fits. After a wrap the new position 0 is likewise
// refused with the reader at 0, but taken with it at 1.
TEST_F(MidiRing, PacketsThatWouldOvertakeTheReaderOrAreTooLongAreRefusedAndCounted)
{
    struct Case {
        const char *what;
        kro_int read, write, count;
        int16_t stamp;
        kro_int result;
    };
    const Case cases[] = {
        {"fits before the reader", 100, 50, 3, 1, 0},
        {"reaches the reader", 100, 84, 3, 1, -1},        // 13 + 3 bytes end at 100
        {"wraps onto a reader at 0", 0, 149990, 3, 0, -1},
        {"wraps before a reader past 0", 1, 149990, 3, 0, 0},
        {"longest packet", 0, 0, 256, 0, 0},
        {"too long", 0, 0, 257, 0, -1},
        {"empty", 0, 0, 0, 0, -1},
    };
    std::vector<unsigned char> bytes(300, 1);
    kro_int refused = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Moving the positions leaves the refusal count alone, so it adds up over the cases.
        midiring_setpositions(c.read, c.write);
        EXPECT_EQ(sysmidi_enqbigpacket(&port_, bytes.data(), 0, c.count, c.stamp), c.result);
        refused += c.result != 0;
        EXPECT_EQ(midiring_refused(), refused);
    }
}

TEST_F(MidiRing, AStampedPacketTakesTheLogicalTimeWhenRead)
{
    const unsigned char rt[] = {0xF8};
    ASSERT_EQ(sysmidi_enqbigpacket(&port_, rt, 12345, 1, 1), 0);
    // The 12345 given when queueing must not come back, and t starts at -1 so that an untouched
    // value cannot pass for the logical time.
    double now = 0, t = -1;
    clock_getftime(&now);
    EXPECT_EQ(take(&t), std::vector<unsigned char>{0xF8});
    EXPECT_EQ(t, now);
}

TEST_F(MidiRing, BytesStayIntactWhileAWriterFillsTheRing)
{
    constexpr int k_packets = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Length, bytes and time all follow from i, so the reader can tell a lost, reordered or
        // damaged packet by counting: packet 130 has 11 bytes of value 2 and time 130.
        for (int i = 0; i < k_packets; i++) {
            unsigned char bytes[40];
            int n = 1 + i % 40;
            for (int k = 0; k < n; k++)
                bytes[k] = static_cast<unsigned char>(i % 128);
            // A full ring refuses the packet; trying the same one again keeps the sequence without
            // gaps.
            while (sysmidi_enqbigpacket(&port_, bytes, i, n, 0) != 0)
                std::this_thread::yield();
        }
        done = true;
    });
    // The bytes are checked where the ring hands them out, each packet as it
    // is read, while the writer goes on.
    int expected = 0;
    while (expected < k_packets) {
        t_midiport *port = nullptr;
        unsigned char *bytes = nullptr;
        double t = 0;
        kro_int n = 0;
        if (sysmidi_rcvpacket(&port, &bytes, &t, &n) != 0) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(t, expected);
        ASSERT_EQ(n, 1 + expected % 40);
        for (kro_int k = 0; k < n; k++)
            ASSERT_EQ(bytes[k], expected % 128);
        expected++;
    }
    // The writer uses this function's locals, so it must end before they go.
    writer.join();
    EXPECT_TRUE(done);
}

TEST_F(MidiRing, APacketQueuedWhileADocumentsOutputIsHandedOverIsHandedOnByThePollItself)
{
    const char document = 0;
    const auto *origin = reinterpret_cast<const t_workorigin *>(&document);
    const unsigned char note[] = {0x90, 60, 100};
    struct Case {
        const char *what;
        const t_workorigin *sender;  // the origin of the hand-over, null for none
        int16_t stamp;
        kro_int at;                  // read and write position before
        kro_int after;               // write position after
    };
    // The write position shows what was stored: 13 + 3 is 16, a sender's origin adds 8, and the
    // time kept for an unstamped packet adds 8 more, giving 24 and 32. The last case passes the
    // end and lands on 0.
    const Case cases[] = {
        {"the user's output", nullptr, 1, 0, 16},
        {"a document's output, stamped", origin, 1, 0, 24},
        {"a document's output, timed", origin, 0, 0, 32},
        {"a document's output at the wrap", origin, 0, 149990, 0},
    };
    auto queue = [&](const Case &c) {
        midiring_setpositions(c.at, c.at);
        // The scope ends with the lambda, so the origin covers this one packet and not the reads
        // that follow.
        MidiSendScope sending(c.sender);
        return sysmidi_enqbigpacket(&port_, note, 7, 3, c.stamp);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(queue(c), 0);
        EXPECT_EQ(midiring_writeposition(), c.after);
        double t = 0;
        t_midiport *from = nullptr;
        EXPECT_EQ(take(&t, &from), std::vector<unsigned char>(note, note + 3));  // the packet as queued
        EXPECT_EQ(from, &port_);
        if (!c.stamp) {
            EXPECT_EQ(t, 7);
        }
        ASSERT_EQ(queue(c), 0);
        unsigned char *bytes = nullptr;
        kro_int n = 0;
        // Success alone does not mean there are bytes to handle: for a packet with an origin the
        // port comes back null and the count 0.
        ASSERT_EQ(midiring_pollpacket(&from, &bytes, &t, &n), 0);  // one with an origin is handed on already
        EXPECT_EQ(from, c.sender ? nullptr : &port_);
        EXPECT_EQ(n, c.sender ? 0 : 3);
        EXPECT_TRUE(take().empty());
    }
}

}  // namespace
