// sndfile_test.cpp - sound-file headers: what sndfile_writeheader writes
// (read back by sndfile_info and by JUCE's own AIFF and WAVE readers), the
// headers of other programs, and files that lie about their sizes.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kro/ieee80.h"
#include "kro/sndfile.h"
#include "kro/sysmem.h"
#include "support/kernel_env.h"
#include "support/tempfolder.h"
#include "filetypes.h"
#include "obex/ieee80_internal.h"

namespace {

// These codes play two roles in the calls below: a file type and a sample encoding. The same four
// letters can serve as both, as ULAW does: it is the type an AU file is written with and the
// encoding reported for mu-law data, while AU files are read back here under the type NxTS.
constexpr t_fourcc kAiff = KRO_FOURCC('A', 'I', 'F', 'F');
constexpr t_fourcc kAifc = KRO_FOURCC('A', 'I', 'F', 'C');
constexpr t_fourcc kWave = KRO_FOURCC('W', 'A', 'V', 'E');
constexpr t_fourcc kAu = KRO_FOURCC('U', 'L', 'A', 'W');
using kro_test::kNone;
constexpr t_fourcc kUnsigned = KRO_FOURCC('U', 'N', 'S', 'N');
constexpr t_fourcc kFloat32 = KRO_FOURCC('F', 'L', '3', '2');

// Each cast keeps the low eight bits, and the braces build a string of exactly four characters, so
// zero bytes stay in it. be32(24) gives 00 00 00 18.
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// Takes the value modulo 65536, so a negative number can be passed through uint16_t:
// be16(uint16_t(-3)) gives FF FD.
std::string be16(uint32_t v) { return {char(v >> 8), char(v)}; }
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
// The size field counts the body alone; the zero byte that brings an odd body to an even length is
// not included. A body of 3 bytes says 3 and takes 12 bytes in the file. The id has to be four
// characters, since nothing pads it.
std::string chunk(const std::string &id, const std::string &body, bool big)
{
    return id + (big ? be32 : le32)(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
std::string rate80(double rate)
{
    unsigned char bytes[10];
    double_to_ieee_80(rate, bytes);
    // The length is given because the number may hold zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<char *>(bytes), 10);
}

// The PCM sub-format identifier, as stored.
const std::string kPcmGuid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

// Each test writes files into the temporary folder, calls info() and checks info_. The marker and
// instrument copies that sndfile_info leaves in info_ belong to the fixture, so a test that reads
// several files with such chunks has to free and null both pointers between reads, or the earlier
// copy is lost.
class SndfileTest : public kro_test::TempFolder {
protected:
    void TearDown() override
    {
        // Both pointers are still null in tests whose files hold no such chunks, and are passed on
        // as they are. The base class comes last, as in any teardown that undoes its own part
        // first.
        sysmem_freeptr(info_.sf_inst);
        sysmem_freeptr(info_.sf_mark);
        TempFolder::TearDown();
    }

    // Writes a header (and then the data bytes) into a new file: the result.
    kro_int write_header(const std::string &name, t_fourcc type, t_filepos size, kro_int channels, kro_int bytes,
                         t_fourcc encoding, const std::string &data = "")
    {
        t_filehandle f = nullptr;
        // A plain EXPECT, because gtest's ASSERT macros return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_EQ(path_createsysfile(name.c_str(), path_, type, &f), 0);
        // The size goes into the header as given and is independent of the data that follows, so a
        // test can announce bytes that it never writes. The sample rate is fixed at 44100.
        kro_int result = sndfile_writeheader(f, type, size, channels, bytes, 44100, encoding);
        t_ptr_size n = t_ptr_size(data.size());
        // The data is written whatever the header call returned and in the byte order the caller
        // chose. A test that expects an empty file therefore has to pass no data.
        sysfile_write(f, &n, data.data());
        sysfile_close(f);
        return result;
    }

    kro_int info(const std::string &name, t_fourcc type)
    {
        // Type 0 leaves it to sndfile_info to tell the type from the suffix or the contents. The
        // result is handed back unchecked, so refusals can be tested as well.
        return sndfile_info(name.c_str(), path_, type, &info_);
    }

    // JUCE's reader of the file, or null.
    std::unique_ptr<juce::AudioFormatReader> juce_reader(const std::string &name)
    {
        juce::AudioFormatManager formats;
        // The manager knows no format until this call, and without it each file would come back as
        // null. createReaderFor hands over a raw pointer that the caller owns, which is why it is
        // wrapped at once.
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(juce::File(at(name))));
    }

    // Starts zeroed so that TearDown finds null pointers even when a test fails before its first
    // read.
    t_sndfileinfo info_ = {};
};

//==============================================================================
// Headers written here, read back here.

TEST_F(SndfileTest, AnAiffHeaderReadsBackWithItsParameters)
{
    ASSERT_EQ(write_header("a.aif", kAiff, 4, 2, 2, kNone, "\x01\x02\x03\x04"), 0);
    // 12 bytes of form header, 26 of COMM and 16 of SSND with its offset and block fields make 54,
    // where the data starts; the 4 data bytes bring the file to 58.
    EXPECT_EQ(read("a.aif").size(), 58u);
    ASSERT_EQ(info("a.aif", kAiff), 0);
    EXPECT_EQ(info_.sf_samplerate, 44100);
    EXPECT_EQ(info_.sf_channels, 2);
    EXPECT_EQ(info_.sf_samplesize, 2);
    EXPECT_EQ(info_.sf_comptype, kNone);
    EXPECT_EQ(info_.sf_bigendian, 1);
    EXPECT_EQ(info_.sf_dataoffset, 54);
    EXPECT_EQ(info_.sf_datasize, 4);
    // One frame is 2 channels of 2 bytes, so 4 bytes of data hold exactly one.
    EXPECT_EQ(info_.sf_frames, 1);
    EXPECT_EQ(info_.sf_framesize, 4);
    EXPECT_EQ(info_.sf_filetype, kAiff);
    EXPECT_STREQ(info_.sf_name, "a.aif");
    EXPECT_EQ(info_.sf_inst, nullptr);
    EXPECT_EQ(info_.sf_mark, nullptr);
}

TEST_F(SndfileTest, AnyOtherEncodingMakesAnAifcFileWithItsCompressionType)
{
    // The type passed is still AIFF; it is the encoding that turns the form into AIFC. The 8
    // announced bytes are not written, so the file ends where its data would start.
    ASSERT_EQ(write_header("f.aif", kAiff, 8, 1, 4, kFloat32), 0);
    std::string bytes = read("f.aif");
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes.substr(8, 4), "AIFC");
    // COMM's body grows from 18 to 24 bytes: 4 for the compression type and 2 for its empty name.
    // The type sits behind the 8-byte chunk header and the 18 common bytes, at 24 + 8 + 18 = 50.
    // With the 16 bytes of SSND the header ends at 24 + 32 + 16 = 72.
    EXPECT_EQ(bytes.substr(24, 8), "COMM" + be32(24));
    EXPECT_EQ(bytes.substr(50, 4), "fl32");
    ASSERT_EQ(info("f.aif", kAiff), 0);
    EXPECT_EQ(info_.sf_comptype, kFloat32);
    EXPECT_EQ(info_.sf_samplesize, 4);
    EXPECT_EQ(info_.sf_dataoffset, 72);
}

TEST_F(SndfileTest, OtherTypesAndImpossibleSoundsWriteNothing)
{
    struct Case {
        t_fourcc type;
        t_filepos size;
        kro_int channels, bytes;
        const char *line;  // posted, or null
    };
    // The first four rows are refused silently, the last three with a posted line. AIFC is refused
    // as a file type, since it is reached through AIFF and an encoding. 1 << 32 is one more than a
    // 32-bit size field can hold, and 70000 channels exceed the 65535 of a 16-bit field.
    const Case cases[] = {
        {kAifc, 4, 2, 2, nullptr},
        {kWave, 4, 0, 2, nullptr},
        {kWave, 4, 2, 0, nullptr},
        {kAiff, -4, 2, 2, nullptr},
        {kWave, t_filepos(1) << 32, 2, 2, "sndfile_writeheader: the data size does not fit the header"},
        {kAu, t_filepos(1) << 32, 2, 2, "sndfile_writeheader: the data size does not fit the header"},
        {kWave, 4, 70000, 2, "sndfile_writeheader: the channels does not fit the header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(write_header("x.snd", c.type, c.size, c.channels, c.bytes, kNone), -1);
        // A refusal has to come before the first byte is written: a partial header would show up
        // here.
        EXPECT_EQ(read("x.snd"), "");
        // Each row expects only its own lines. Two neighbouring rows post the same text and each
        // expects it once, so lines of an earlier row must not turn up again.
        EXPECT_EQ(kro_test::console_texts(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

TEST_F(SndfileTest, AnAuFileRunningToItsEndTakesItsSizeFromTheFile)
{
    ASSERT_EQ(write_header("a.au", kAu, 16, 1, 2, kNone), 0);
    std::string bytes = read("a.au");
    ASSERT_EQ(bytes.size(), 24u);
    // The size field is bytes 8 to 11 of the AU header, and all ones there means that the length
    // is unknown. The reader then has to work it out: 34 bytes of file less the 24 of the header
    // leave 10, or 5 frames of one 2-byte channel.
    bytes.replace(8, 4, be32(0xFFFFFFFF));
    write("a.au", bytes + std::string(10, '\0'));
    ASSERT_EQ(info("a.au", KRO_FOURCC('N', 'x', 'T', 'S')), 0);
    EXPECT_EQ(info_.sf_datasize, 10);
    EXPECT_EQ(info_.sf_dataoffset, 24);
    EXPECT_EQ(info_.sf_frames, 5);
    EXPECT_EQ(info_.sf_comptype, kNone);
}

//==============================================================================
// WAVE, and what JUCE reads of the files written here.

TEST_F(SndfileTest, SixChannelWaveIsTheStandardExtensibleFormThatJuceReads)
{
    // 18 samples, three frames of six channels, with the values 0, 1000 up to 17000. They all
    // differ, so a wrong channel or frame shows up in the check at the end.
    std::string samples;
    for (int i = 0; i < 6 * 3; i++)
        samples += le16(uint32_t(i * 1000));
    ASSERT_EQ(write_header("six.wav", kWave, t_filepos(samples.size()), 6, 2, kNone, samples), 0);
    std::string bytes = read("six.wav");
    // 12 bytes of RIFF header, 8 + 40 of format chunk and 8 of data chunk header make 68. The
    // format body starts at 20 and its extension at 20 + 16 = 36, from which the offsets below
    // follow.
    ASSERT_EQ(bytes.size(), 68 + samples.size());
    EXPECT_EQ(bytes.substr(16, 4), le32(40));         // fmt chunk size
    EXPECT_EQ(bytes.substr(36, 2), le16(22));         // extension size
    EXPECT_EQ(bytes.substr(38, 2), le16(16));         // valid bits
    // 63 has its six lowest bits set, one speaker for each channel.
    EXPECT_EQ(bytes.substr(40, 4), le32(63));         // channel mask
    EXPECT_EQ(bytes.substr(44, 16), kPcmGuid);
    EXPECT_EQ(bytes.substr(60, 8), "data" + le32(uint32_t(samples.size())));

    ASSERT_EQ(info("six.wav", kWave), 0);
    EXPECT_EQ(info_.sf_channels, 6);
    EXPECT_EQ(info_.sf_samplesize, 2);
    EXPECT_EQ(info_.sf_dataoffset, 68);
    EXPECT_EQ(info_.sf_comptype, kNone);
    EXPECT_EQ(info_.sf_bigendian, 0);

    auto reader = juce_reader("six.wav");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 6u);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    EXPECT_EQ(reader->lengthInSamples, 3);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    juce::AudioBuffer<float> buffer(6, 3);
    ASSERT_TRUE(reader->read(&buffer, 0, 3, 0, true, true));
    // Channel 5 of frame 2 is sample 2 * 6 + 5 = 17 in the interleaved data, the last one written.
    EXPECT_FLOAT_EQ(buffer.getSample(5, 2), float(17 * 1000) / 32768.0f);
}

TEST_F(SndfileTest, StereoWaveAndAiffHeadersAreReadByJuce)
{
    // write_header does not reorder bytes, so the samples are laid out little-endian for WAVE here
    // and big-endian for AIFF below.
    const std::string samples = le16(1000) + le16(uint16_t(-1000));
    ASSERT_EQ(write_header("two.wav", kWave, 4, 2, 2, kNone, samples), 0);
    // The stereo header takes 48 bytes, four more than the 12 + 24 + 8 = 44 of a file with a
    // 16-byte format body.
    EXPECT_EQ(read("two.wav").size(), 48u + 4);
    ASSERT_EQ(write_header("two.aif", kAiff, 4, 2, 2, kNone, be16(1000) + be16(uint16_t(-1000))), 0);
    for (const char *name : {"two.wav", "two.aif"}) {
        SCOPED_TRACE(name);
        auto reader = juce_reader(name);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->lengthInSamples, 1);
        juce::AudioBuffer<float> buffer(2, 1);
        ASSERT_TRUE(reader->read(&buffer, 0, 1, 0, true, true));
        // A negative value in the second channel tests the interleaving and the byte order
        // together: -1000 is FC18, which read the wrong way round would be 18FC, or 6396.
        EXPECT_FLOAT_EQ(buffer.getSample(1, 0), -1000.0f / 32768.0f);
    }
}

// A WAVE file with a "fmt " chunk of the given data and the samples.
std::string wave_with(const std::string &fmt, const std::string &data)
{
    // The body begins with the form's name, so the RIFF size counts those 4 bytes but not the 8 of
    // the RIFF header itself.
    std::string body = "WAVE" + chunk("fmt ", fmt, false) + chunk("data", data, false);
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// The same with 4 bytes of data.
std::string wave(const std::string &fmt) { return wave_with(fmt, "abcd"); }

std::string fmt_common(uint16_t tag, uint16_t channels)
{
    // The 16 bytes common to all format chunks: tag, channels, rate, bytes per second, bytes per
    // frame and bits. The last three assume 16-bit samples, so 4 channels give 8 bytes per frame.
    return le16(tag) + le16(channels) + le32(44100) + le32(44100 * channels * 2) + le16(channels * 2) + le16(16);
}

TEST_F(SndfileTest, ExtensibleIdentifiersAreFoundWhereverTheyWereWritten)
{
    std::string swapped = kPcmGuid;
    // The identifier begins with fields of 4, 2 and 2 bytes, and each is reversed on its own. The
    // last 8 bytes are single bytes without an order and stay as they are.
    std::reverse(swapped.begin(), swapped.begin() + 4);
    std::reverse(swapped.begin() + 4, swapped.begin() + 6);
    std::reverse(swapped.begin() + 6, swapped.begin() + 8);
    std::string unknown = kPcmGuid;
    // One changed byte at the very end shows that the identifier is compared to its full length.
    unknown[15] = 0;
    struct Case {
        const char *what;
        std::string fmt;
        t_fourcc encoding;
        std::vector<std::string> lines;
    };
    // A 4-channel extensible format up to its identifier: 22 bytes of extension, 16 valid bits and
    // a mask of 15 for four speakers. The identifier follows at byte 24 of the body.
    const std::string ext = fmt_common(0xFFFE, 4) + le16(22) + le16(16) + le32(15);
    const Case cases[] = {
        {"standard", ext + kPcmGuid, kNone, {}},
        {"first fields big-endian", ext + swapped, kNone, {}},
        {"unknown identifier", ext + unknown, KRO_FOURCC('?', '?', '?', '?'), {}},
        {"the older 44-byte form", fmt_common(0xFFFE, 4) + le16(24) + le16(0) + le16(16) + le16(0) + le32(15) + kPcmGuid,
         kNone, {}},
        {"tag 2", fmt_common(2, 2), KRO_FOURCC('?', '?', '?', '?'),
         {"wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat"}},
        {"8-bit PCM", le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8), KRO_FOURCC('U', 'N', 'S', 'N'), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write("x.wav", wave(c.fmt));
        ASSERT_EQ(info("x.wav", 0), 0);  // the type from the suffix or the contents
        EXPECT_EQ(info_.sf_comptype, c.encoding);
        EXPECT_EQ(info_.sf_datasize, 4);
        EXPECT_EQ(kro_test::console_texts(), c.lines);
    }
}

//==============================================================================
// AIFF written by other programs, and files that lie.

// An AIFC form of the chunks.
std::string aifc(const std::string &chunks)
{
    std::string body = "AIFC" + chunks;
    return "FORM" + be32(uint32_t(body.size())) + body;
}

// An AIFF form of the chunks.
std::string aiff(const std::string &chunks)
{
    std::string body = "AIFF" + chunks;
    return "FORM" + be32(uint32_t(body.size())) + body;
}

std::string comm(uint16_t channels, uint16_t bits, const std::string &compression)
{
    // The frame count is always 2, whatever data follows. Later tests expect 100 frames from files
    // with this chunk, which holds only as long as the reader counts frames from the data size. An
    // empty compression gives the 18-byte body of plain AIFF.
    return chunk("COMM", be16(channels) + be32(2) + be16(bits) + rate80(48000) + compression, true);
}

TEST_F(SndfileTest, AifcCompressionTypesGiveTheirEncodingsAndOrder)
{
    struct Case {
        const char *compression;
        uint16_t bits;
        t_fourcc encoding;
        kro_int bytes, bigendian;
        std::vector<std::string> lines;
    };
    // The compression type outranks the bits field: in24 gives 3 bytes and fl32 gives 4 although
    // the field says 16. Only sowt turns the order to little-endian. Letter case matters: SOWT is
    // unknown, so its code is passed through as the encoding, the size comes from the bits, and
    // the read succeeds with a posted line.
    const Case cases[] = {
        {"sowt", 16, kNone, 2, 0, {}},
        {"sowt", 24, kNone, 3, 0, {}},
        {"NONE", 24, kNone, 3, 1, {}},
        {"in24", 16, kNone, 3, 1, {}},
        {"fl32", 16, kFloat32, 4, 1, {}},
        {"ulaw", 16, KRO_FOURCC('U', 'L', 'A', 'W'), 1, 1, {}},
        {"SOWT", 16, KRO_FOURCC('S', 'O', 'W', 'T'), 2, 1, {"Unsupported AIFF format"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.compression);
        // The two zero bytes are an empty compression name with its padding. The 8 zero bytes that
        // open SSND are its offset and block size, so 12 bytes of sound remain.
        write("c.aifc", aifc(comm(2, c.bits, std::string(c.compression) + std::string(2, '\0')) +
                             chunk("SSND", std::string(8, '\0') + std::string(12, 'x'), true)));
        ASSERT_EQ(info("c.aifc", kAifc), 0);
        EXPECT_EQ(info_.sf_comptype, c.encoding);
        EXPECT_EQ(info_.sf_samplesize, c.bytes);
        EXPECT_EQ(info_.sf_bigendian, c.bigendian);
        EXPECT_EQ(info_.sf_samplerate, 48000);
        EXPECT_EQ(kro_test::console_texts(), c.lines);
    }
}

// A WAVE file of the "fmt " chunk of the given tag and bits and the data.
std::string wave_of(uint16_t tag, uint16_t bits, const std::string &extension, const std::string &data)
{
    // Rounds up to whole bytes: 12 bits take 2, 20 take 3 and 4 take 1.
    const uint16_t block = uint16_t((bits + 7) / 8);
    return wave_with(le16(tag) + le16(1) + le32(8000) + le32(8000u * block) + le16(block) + le16(bits) + extension,
                     data);
}

TEST_F(SndfileTest, SamplesTakeWholeBytesAndTheSsndOffsetSkipsPadding)
{
    // Samples that fill part of their bytes (12 bits in 2, 20 in 3) read as
    // other readers read them; the AIFF offset field moves the data's start.
    const std::string ext20 = le16(22) + le16(20) + le32(4) + kPcmGuid;
    const std::string ssnd200 = chunk("SSND", be32(0) + be32(0) + std::string(200, 'x'), true);
    // The offset field says 16, so the samples start 16 bytes later, at 54 + 16 = 70. The padding
    // must not count as sound: 216 bytes would make 108 frames instead of 100.
    const std::string ssnd_padded = chunk("SSND", be32(16) + be32(0) + std::string(16 + 200, 'x'), true);
    struct Case {
        const char *what;
        std::string bytes;
        t_fourcc encoding;
        kro_int samplesize, frames, dataoffset;
    };
    // Frames are data bytes divided by the rounded sample size: 200 / 2 and 300 / 3 both give 100.
    // The extensible row starts its data at 68 because its format body is 40 bytes instead of 16.
    const Case cases[] = {
        {"12-bit AIFF", aiff(comm(1, 12, "") + ssnd200), kNone, 2, 100, 54},
        {"12-bit WAVE", wave_of(1, 12, "", std::string(200, 'x')), kNone, 2, 100, 44},
        {"20-bit WAVE", wave_of(1, 20, "", std::string(300, 'x')), kNone, 3, 100, 44},
        {"20-bit extensible WAVE", wave_of(0xFFFE, 20, ext20, std::string(300, 'x')), kNone, 3, 100, 68},
        {"8-bit WAVE", wave_of(1, 8, "", std::string(100, 'x')), kUnsigned, 1, 100, 44},
        {"AIFF with 16 bytes before the samples", aiff(comm(1, 16, "") + ssnd_padded), kNone, 2, 100, 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write("s.snd", c.bytes);
        // The suffix .snd does not match the contents, so the type is taken from the first four
        // bytes and passed explicitly.
        ASSERT_EQ(info("s.snd", c.bytes.substr(0, 4) == "FORM" ? kAiff : kWave), 0);
        EXPECT_EQ(info_.sf_comptype, c.encoding);
        EXPECT_EQ(info_.sf_samplesize, c.samplesize);
        EXPECT_EQ(info_.sf_frames, c.frames);
        EXPECT_EQ(info_.sf_dataoffset, c.dataoffset);
        EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    }
}

TEST_F(SndfileTest, FormatsLeftOutAreRefusedWithALineNamingTheFile)
{
    std::string alaw_au = ".snd" + be32(24) + be32(4) + be32(27) + be32(8000) + be32(1) + "abcd";
    std::string rf64 = "RF64" + le32(0xFFFFFFFF) + "WAVEds64" + le32(28) + std::string(28, '\0');
    std::string caf = "caff" + be16(1) + be16(0) + "desc" + std::string(40, '\0');
    struct Case {
        const char *name;
        std::string bytes;
        t_fourcc type;  // 0: told by the file
        std::vector<std::string> lines;
    };
    // RF64 is refused both when the caller says WAVE and when the type is told by the file.
    // longfmt.wav has a format body of 16 + 2 + 30 = 48 bytes. cut.wav ends after 30 bytes, of
    // which 20 are headers, so only 10 of the 16 format bytes are there.
    const Case cases[] = {
        {"alaw.au", alaw_au, KRO_FOURCC('N', 'x', 'T', 'S'), {"sndfile_info: alaw.au: AU encoding 27 is not read"}},
        {"big.wav", rf64, kWave, {"sndfile_info: big.wav: RF64 files are not read"}},
        {"big.rf64", rf64, 0, {"sndfile_info: big.rf64: RF64 files are not read"}},
        {"s.caf", caf, 0, {"sndfile_info: s.caf: CAF files are not read"}},
        {"adpcm.wav", wave_of(2, 4, le16(2) + le16(505), "abcd"), kWave,
         {"wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat", "sndfile_info: adpcm.wav: compressed WAVE format 2 is not read"}},
        {"longfmt.wav", wave_of(1, 16, le16(30) + std::string(30, '\0'), "abcd"), kWave,
         {"sndfile_info: longfmt.wav: its \"fmt \" chunk is longer than 44 bytes"}},
        {"cut.wav", wave_of(1, 16, "", "abcd").substr(0, 30), kWave,
         {"sndfile_info: cut.wav: its \"fmt \" chunk is cut short"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        EXPECT_NE(info(c.name, c.type), 0);
        // The order counts too: for adpcm.wav the parser posts its line before sndfile_info names
        // the file.
        EXPECT_EQ(kro_test::console_texts(), c.lines);
    }
}

// The bytes of a fixture file.
std::string fixture(const std::string &name)
{
    // Binary mode keeps line-end bytes in the sound data from being translated. A file that cannot
    // be opened gives an empty string, which then fails in the calling test.
    std::ifstream in(kro_fixture_path(name.c_str()), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST_F(SndfileTest, FilesOfASoundToolReadAsItReadsThem)
{
    // Written by a sound tool, which reads each as its row says; the AIFF
    // with an SSND offset is its 24-bit file moved 16 bytes on, and the one
    // with an offset past its chunk has that file's offset field set to 1000
    // (the tool refuses both it and the offset file cut inside its padding).
    struct Case {
        const char *name;
        t_fourcc encoding;
        kro_int channels, samplesize, frames, dataoffset;
        std::vector<std::string> lines;  // a refusal's
        const char *fixture = nullptr;   // the file's first 100 bytes, when not name
    };
    // ssnd_offset.aiff would start its samples at 88 + 16 = 104, so keeping its first 100 bytes
    // ends the file inside the padding and makes ssnd_cut.aiff. The zeros in the refused rows are
    // fillers that are not compared.
    const Case cases[] = {
        {"stereo16.wav", kNone, 2, 2, 40, 44, {}},
        {"float.wav", kFloat32, 1, 4, 40, 58, {}},
        {"mono24.aiff", kNone, 1, 3, 40, 88, {}},
        {"ssnd_offset.aiff", kNone, 1, 3, 40, 104, {}},
        {"ssnd_offset_past.aiff", 0, 0, 0, 0, 0,
         {"sndfile_info: ssnd_offset_past.aiff: its SSND offset of 1000 bytes points past the end of its chunk"}},
        {"ssnd_cut.aiff", 0, 0, 0, 0, 0,
         {"sndfile_info: ssnd_cut.aiff: its SSND offset of 16 bytes points past the end of the file"},
         "ssnd_offset.aiff"},
        {"ulaw.au", KRO_FOURCC('U', 'L', 'A', 'W'), 1, 1, 40, 44, {}},
        {"alaw.au", 0, 0, 0, 0, 0, {"sndfile_info: alaw.au: AU encoding 27 is not read"}},
        {"adpcm.wav", 0, 0, 0, 0, 0,
         {"wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat", "sndfile_info: adpcm.wav: compressed WAVE format 17 is not read"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = fixture(std::string("sound/") + (c.fixture ? c.fixture : c.name));
        write(c.name, c.fixture ? bytes.substr(0, 100) : bytes);
        // A row without lines has to succeed and a row with lines has to fail, so the list of
        // lines also serves as the expected result.
        ASSERT_EQ(info(c.name, 0) == 0, c.lines.empty());
        EXPECT_EQ(kro_test::console_texts(), c.lines);
        if (!c.lines.empty())
            continue;
        EXPECT_EQ(info_.sf_comptype, c.encoding);
        EXPECT_EQ(info_.sf_channels, c.channels);
        EXPECT_EQ(info_.sf_samplesize, c.samplesize);
        EXPECT_EQ(info_.sf_frames, c.frames);
        EXPECT_EQ(info_.sf_dataoffset, c.dataoffset);
    }
}

TEST_F(SndfileTest, InstrumentAndMarkerCopiesAreZeroFilledAndInMachineOrder)
{
    // Six single bytes, then gain, play mode, loop begin and loop end as 16-bit values: 14 bytes,
    // less than the 20 of a full INST body. The copy must still be at least 8 + 20 = 28 bytes, so
    // readers of the whole structure stay inside it.
    std::string inst = std::string("\x3C\x00\x00\x7F\x01\x7F", 6) + be16(uint16_t(-3)) + be16(1) + be16(2) + be16(9);
    std::string mark = be16(1) + be16(7) + be32(4096) + std::string("\x02hi\x00", 4);
    write("m.aif", aifc(comm(1, 16, "NONE\0\0") + chunk("INST", inst, true) + chunk("MARK", mark, true) +
                        chunk("SSND", std::string(8, '\0') + "zz", true)));
    ASSERT_EQ(info("m.aif", kAiff), 0);
    ASSERT_NE(info_.sf_inst, nullptr);
    ASSERT_NE(info_.sf_mark, nullptr);
    EXPECT_GE(sysmem_ptrsize(info_.sf_inst), 28);
    EXPECT_GE(sysmem_ptrsize(info_.sf_mark), 272);
    int16_t gain, end;
    // The copies keep the 8-byte chunk header in front, hence the 8 in each offset; gain follows
    // at byte 6 of the body and the loop end at 12. Copying into native variables gives -3 and 9
    // only if the fields were turned from big-endian to the machine's order.
    std::memcpy(&gain, info_.sf_inst + 8 + 6, 2);
    std::memcpy(&end, info_.sf_inst + 8 + 12, 2);
    EXPECT_EQ(gain, -3);
    EXPECT_EQ(end, 9);
    uint16_t count, id;
    uint32_t position;
    std::memcpy(&count, info_.sf_mark + 8, 2);
    std::memcpy(&id, info_.sf_mark + 10, 2);
    std::memcpy(&position, info_.sf_mark + 12, 4);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(position, 4096u);
    // The marker body is 12 bytes, so everything from byte 20 to the least size of 272 has to be
    // zero rather than left-over memory.
    for (int i = 8 + int(mark.size()); i < 272; i++)
        ASSERT_EQ(info_.sf_mark[i], 0) << i;
}

TEST_F(SndfileTest, ReadersStayInsideTheirChunksAndTheFile)
{
    struct Case {
        const char *what;
        std::string bytes;
        kro_int result, datasize;
        bool mark;  // a marker copy is handed out
    };
    const std::string ssnd_long = "SSND" + be32(1000) + std::string(8, '\0') + "ab";  // claims 992 data bytes
    // The count says 40 while the 10-byte body holds a single marker.
    const std::string mark_past = chunk("MARK", be16(40) + be16(1) + be32(0) + std::string("\x01q", 2), true);
    // In the first row 1000 claimed bytes less the 8 of offset and block size are 992, but the
    // file has just 2 left, and that is the size reported. A bad marker count costs the marker
    // copy and not the read, while a COMM chunk cut to 4 of its bytes fails it.
    const Case cases[] = {
        {"data past the end of the file", aifc(comm(1, 16, "NONE\0\0") + ssnd_long), 0, 2, false},
        {"a marker count past its chunk", aifc(comm(1, 16, "NONE\0\0") + mark_past + chunk("SSND", "12345678ab", true)),
         0, 0, false},
        {"a chunk that runs past the form", aifc(comm(1, 16, "NONE\0\0").substr(0, 12)), -1, 0, false},
        {"a form that is not AIFF", "FORM" + be32(4) + "WAVE", -1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sysmem_freeptr(info_.sf_mark);
        // Nulled as well as freed: the check at the end of the loop must see this file's result,
        // and TearDown would otherwise free the same memory again.
        info_.sf_mark = nullptr;
        write("l.aif", c.bytes);
        EXPECT_EQ(info("l.aif", kAiff), c.result);
        if (c.result == 0) {
            EXPECT_EQ(info_.sf_datasize, c.datasize);
        }
        EXPECT_EQ(info_.sf_mark != nullptr, c.mark);
    }
}

TEST_F(SndfileTest, FilesWithMarkersInstrumentsCommentsAndOddChunksReadWithinTheirCopies)
{
    // Written with Python's aifc and wave writers, chunks added by hand:
    // mark_overcount.aiff has 40 markers (a MARK chunk longer than the
    // least copy) behind its sound data, its count set to 65,535;
    // inst_comt.aiff holds MARK, INST and COMT chunks before its data;
    // odd_chunks.wav has an odd-sized LIST, a "cue " and an odd unknown
    // chunk between "fmt " and "data".
    struct Case {
        const char *name;
        kro_int channels, frames, dataoffset;
        bool mark, inst;  // copies handed out
    };
    // For mark_overcount.aiff the markers are dropped and the sound is read as usual. The offset
    // of 118 in odd_chunks.wav comes out right only if the padding byte behind each odd chunk is
    // skipped.
    const Case cases[] = {
        {"mark_overcount.aiff", 1, 40, 54, false, false},
        {"inst_comt.aiff", 1, 40, 176, true, true},
        {"markers.aifc", 1, 40, 86, true, false},
        {"odd_chunks.wav", 2, 40, 118, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sysmem_freeptr(info_.sf_mark);
        sysmem_freeptr(info_.sf_inst);
        info_.sf_mark = info_.sf_inst = nullptr;
        write(c.name, fixture(std::string("sound/") + c.name));
        ASSERT_EQ(info(c.name, 0), 0);
        EXPECT_EQ(info_.sf_comptype, kNone);
        EXPECT_EQ(info_.sf_channels, c.channels);
        EXPECT_EQ(info_.sf_samplesize, 2);
        EXPECT_EQ(info_.sf_frames, c.frames);
        EXPECT_EQ(info_.sf_dataoffset, c.dataoffset);
        EXPECT_EQ(info_.sf_mark != nullptr, c.mark);
        EXPECT_EQ(info_.sf_inst != nullptr, c.inst);
    }
}

TEST_F(SndfileTest, SoundDesignerFilesReadAsMonoSixteenBitsOverTheWholeFile)
{
    // There is no header at all in these 100 bytes, so the format values below are fixed ones and
    // the data runs from offset 0 over the whole file.
    write("s.sd2", std::string(100, 'x'));
    ASSERT_EQ(info("s.sd2", KRO_FOURCC('S', 'd', '2', 'f')), 0);
    EXPECT_EQ(info_.sf_datasize, 100);
    EXPECT_EQ(info_.sf_dataoffset, 0);
    EXPECT_EQ(info_.sf_channels, 1);
    EXPECT_EQ(info_.sf_samplesize, 2);
    EXPECT_EQ(info_.sf_samplerate, 44100);
    EXPECT_EQ(info_.sf_bigendian, 1);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(SndfileTest, LongNamesAreCutAtACharacterAndMissingFilesAndTypesFail)
{
    std::string name;
    // With 126 letters in front, the two bytes of the first accented character are the 127th and
    // 128th of the name. Keeping 126 bytes, and not 127, shows that half a character is dropped
    // rather than stored as broken UTF-8.
    while (name.size() < 126)
        name += "a";
    name += "\xC3\xA9\xC3\xA9.wav";  // the cut falls inside the first é
    ASSERT_EQ(write_header(name, kWave, 2, 1, 2, kNone, "zz"), 0);
    ASSERT_EQ(info(name, kWave), 0);
    EXPECT_EQ(std::string(info_.sf_name), std::string(126, 'a'));
    EXPECT_NE(info("missing.wav", kWave), 0);
    // The file exists and is a good WAVE, so it is the type alone that makes this fail.
    EXPECT_EQ(info(name, KRO_FOURCC('T', 'E', 'X', 'T')), -1);
    write("text.txt", "no sound here");
    // With type 0 neither the suffix nor the contents name a sound format, and guessing one would
    // be wrong.
    EXPECT_NE(info("text.txt", 0), 0);
}

}  // namespace
