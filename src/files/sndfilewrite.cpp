// sndfilewrite.cpp - writing sound-file headers: AIFF, AIFC, AU and WAVE,
// each in one write at the file's current position, in front of the sample
// data the caller writes next.
//
// Invariant: a header is written only when every number it holds fits its
// field; otherwise nothing is written. Files with more than two channels get
// the standard WAVE_FORMAT_EXTENSIBLE layout (a 40-byte "fmt " chunk with
// the sub-format identifier at its data offset 24), which other programs
// read. Any thread; no shared state.
#include <cstring>

#include "files/sndfile_internal.h"
#include "kro/console.h"
#include "kro/ieee80.h"
#include "kro/sndfile.h"
#include "obex/ieee80_internal.h"

using namespace sndfile_detail;

namespace {

constexpr t_fourcc kAifcVersion1 = 0xA2805140;  // the AIFC version 1 time stamp
constexpr size_t kHeaderMax = 72;
constexpr t_filepos kField32 = 0xFFFFFFFF;  // the largest value of a 32-bit field

// The sound's parameters, checked.
struct Params {
    t_filepos size;   // bytes of sample data
    uint32_t channels;
    uint32_t bytes;   // per sample
    kro_int rate;     // Hz
    t_fourcc encoding;
};

void put4cc(uint8_t *p, t_fourcc code) { put_be32(p, code); }

//==============================================================================
// AIFF and AIFC.

// The AIFC compression type of an encoding.
t_fourcc sf_aiff_samp2comptype(t_fourcc encoding)
{
    switch (encoding) {
    case kFloat32: return KRO_FOURCC('f', 'l', '3', '2');
    case kFloat64: return KRO_FOURCC('f', 'l', '6', '4');
    case kMuLaw: return KRO_FOURCC('u', 'l', 'a', 'w');
    case kALaw: return KRO_FOURCC('a', 'l', 'a', 'w');
    default: return encoding;
    }
}

// The COMM data common to both forms: channels, frames, sample size, rate.
void sndfilewrite_aiff_comm(uint8_t *p, const Params &s, uint32_t bits)
{
    put_be16(p, s.channels);
    put_be32(p + 2, uint32_t(s.size / (s.channels * s.bytes)));
    put_be16(p + 6, bits);
    double_to_ieee_80(double(s.rate), p + 8);
}

size_t sf_aiff_writeheader(uint8_t *h, const Params &s)
{
    if (s.encoding == kNone) {
        put4cc(h, KRO_FOURCC('F', 'O', 'R', 'M'));
        put_be32(h + 4, uint32_t(s.size + 46));
        put4cc(h + 8, kTypeAiff);
        put4cc(h + 12, KRO_FOURCC('C', 'O', 'M', 'M'));
        put_be32(h + 16, 18);
        sndfilewrite_aiff_comm(h + 20, s, s.bytes * 8);
        put4cc(h + 38, KRO_FOURCC('S', 'S', 'N', 'D'));
        put_be32(h + 42, uint32_t(s.size + 8));
        return 54;  // offset and block size stay 0
    }
    put4cc(h, KRO_FOURCC('F', 'O', 'R', 'M'));
    put_be32(h + 4, uint32_t(s.size + 64));
    put4cc(h + 8, kTypeAifc);
    put4cc(h + 12, KRO_FOURCC('F', 'V', 'E', 'R'));
    put_be32(h + 16, 4);
    put_be32(h + 20, kAifcVersion1);
    put4cc(h + 24, KRO_FOURCC('C', 'O', 'M', 'M'));
    put_be32(h + 28, 24);
    sndfilewrite_aiff_comm(h + 32, s, 16);  // 16 for every compressed encoding
    put4cc(h + 50, sf_aiff_samp2comptype(s.encoding));
    put4cc(h + 56, KRO_FOURCC('S', 'S', 'N', 'D'));  // bytes 54 and 55: empty name and pad
    put_be32(h + 60, uint32_t(s.size + 8));
    return 72;
}

//==============================================================================
// AU.

uint32_t sf_au_encoding(const Params &s)
{
    switch (s.encoding) {
    case kFloat64: return 7;
    case kMuLaw: return 1;
    case kFloat32: return 6;
    default: break;
    }
    switch (s.bytes) {
    case 3: return 4;
    case 4: return 5;
    case 1: return 2;
    default: return 3;
    }
}

size_t sf_au_writeheader(uint8_t *h, const Params &s)
{
    put4cc(h, KRO_FOURCC('.', 's', 'n', 'd'));
    put_be32(h + 4, 24);
    put_be32(h + 8, uint32_t(s.size));
    put_be32(h + 12, sf_au_encoding(s));
    put_be32(h + 16, uint32_t(s.rate));
    put_be32(h + 20, s.channels);
    return 24;
}

//==============================================================================
// WAVE.

uint16_t wave_tag(t_fourcc encoding)
{
    switch (encoding) {
    case kALaw: return kTagALaw;
    case kFloat32:
    case kFloat64: return kTagFloat;
    case kMuLaw: return kTagMuLaw;
    default: return kTagPcm;
    }
}

const uint8_t *sndfilewrite_wave_subformat(t_fourcc encoding)
{
    switch (encoding) {
    case kFloat32:
    case kFloat64: return s_subtype_float;
    case kALaw: return s_subtype_alaw;
    case kMuLaw: return s_subtype_mulaw;
    default: return s_subtype_pcm;
    }
}

// The parts both forms share: RIFF header and the first 16 bytes of "fmt ".
void wave_common(uint8_t *h, const Params &s, uint32_t fmtsize, uint16_t tag)
{
    put4cc(h, KRO_FOURCC('R', 'I', 'F', 'F'));
    put_le32(h + 4, uint32_t(s.size + 20 + fmtsize));
    put4cc(h + 8, kTypeWave);
    put4cc(h + 12, KRO_FOURCC('f', 'm', 't', ' '));
    put_le32(h + 16, fmtsize);
    put_le16(h + 20, tag);
    put_le16(h + 22, s.channels);
    put_le32(h + 24, uint32_t(s.rate));
    put_le32(h + 28, uint32_t(s.rate) * s.channels * s.bytes);
    put_le16(h + 32, s.channels * s.bytes);
    put_le16(h + 34, s.bytes * 8);
}

size_t sf_wave_writeheader(uint8_t *h, const Params &s)
{
    if (s.channels <= 2) {
        wave_common(h, s, 20, wave_tag(s.encoding));  // bytes 36 to 39: extension size 0 and 0
        put4cc(h + 40, KRO_FOURCC('d', 'a', 't', 'a'));
        put_le32(h + 44, uint32_t(s.size));
        return 48;
    }
    wave_common(h, s, 40, kTagExtensible);
    put_le16(h + 36, 22);          // extension size
    put_le16(h + 38, s.bytes * 8); // valid bits per sample
    put_le32(h + 40, s.channels >= 32 ? 0xFFFFFFFF : (uint32_t(1) << s.channels) - 1);  // channel mask
    std::memcpy(h + 44, sndfilewrite_wave_subformat(s.encoding), 16);
    put4cc(h + 60, KRO_FOURCC('d', 'a', 't', 'a'));
    put_le32(h + 64, uint32_t(s.size));
    return 68;
}

//==============================================================================
// Checks.

// The writer of a type, or null.
using t_writer = size_t (*)(uint8_t *, const Params &);
t_writer writer_of(t_fourcc type)
{
    switch (type) {
    case kTypeAiff: return sf_aiff_writeheader;
    case kTypeAu: return sf_au_writeheader;
    case kTypeWave: return sf_wave_writeheader;
    default: return nullptr;
    }
}

// The bytes the header's largest size field counts beyond the data.
t_filepos size_overhead(t_fourcc type, const Params &s)
{
    switch (type) {
    case kTypeAiff: return s.encoding == kNone ? 46 : 64;
    case kTypeWave: return s.channels <= 2 ? 40 : 60;
    default: return 0;
    }
}

// Whether every number of the header fits its field; the ones that do not
// are posted.
bool fits(t_fourcc type, const Params &s)
{
    const char *what = nullptr;
    if (s.channels > 0xFFFF)
        what = "channels";
    else if (uint64_t(s.bytes) * 8 > 0x7FFF || s.channels * uint64_t(s.bytes) > 0xFFFF)
        what = "sample size";
    else if (s.size + size_overhead(type, s) > kField32)
        what = "data size";
    else if (uint64_t(uint32_t(s.rate)) * s.channels * s.bytes > uint64_t(kField32))
        what = "byte rate";
    if (what)
        error("sndfile_writeheader: the %s does not fit the header", what);
    return !what;
}

}  // namespace

kro_int sndfile_writeheader(t_filehandle f, t_fourcc type, t_filepos datasize, kro_int channels,
                            kro_int samplesize, kro_int samplerate, t_fourcc comptype)
{
    t_writer writer = writer_of(type);
    if (!f || !writer || channels <= 0 || samplesize <= 0 || datasize < 0)
        return -1;
    Params s{datasize, uint32_t(channels), uint32_t(samplesize), samplerate, comptype};
    if (!fits(type, s))
        return -1;
    uint8_t header[kHeaderMax] = {};
    t_ptr_size count = t_ptr_size(writer(header, s));
    sysfile_write(f, &count, header);
    return 0;
}
