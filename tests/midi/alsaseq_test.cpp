// alsaseq_test.cpp - the ALSA sequencer driver's conversion of bytes to
// sequencer events and back (its start with and without a sequencer:
// tests/app/alsaseq_test.cpp).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

#include "alsaseq_fixture.h"

using namespace alsaseq_test;

namespace {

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

}  // namespace
