// sndfile_internal.h - what the sound-file readers and writers share: the
// four-character codes, the sub-format identifiers of WAVE_FORMAT_EXTENSIBLE
// and byte-order helpers.
#pragma once

#include "kro/sndfile.h"

#include <cstdint>

#include "kro/kro_types.h"

// Calls of kro/sndfile.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The same as sndfile_info. */
kro_int soundfile_info(const char *name, int16_t path, t_fourcc type, t_sndfileinfo *info);

/* The value of an 80-bit extended number (ten big-endian bytes) as AIFF
 * stores a sample rate: zero exponent and mantissa give a signed zero, the
 * exponent 0x7FFF gives a signed 1. */
double aiff_extended80ToDouble(const unsigned char *bytes);

KRO_EXTERN_C_END

namespace sndfile_detail {

constexpr t_fourcc kNone = KRO_FOURCC('N', 'O', 'N', 'E');
constexpr t_fourcc kUnsigned = KRO_FOURCC('U', 'N', 'S', 'N');
constexpr t_fourcc kFloat32 = KRO_FOURCC('F', 'L', '3', '2');
constexpr t_fourcc kFloat64 = KRO_FOURCC('F', 'L', '6', '4');
constexpr t_fourcc kMuLaw = KRO_FOURCC('U', 'L', 'A', 'W');
constexpr t_fourcc kALaw = KRO_FOURCC('A', 'L', 'A', 'W');
constexpr t_fourcc kUnknown = KRO_FOURCC('?', '?', '?', '?');

constexpr t_fourcc kTypeWave = KRO_FOURCC('W', 'A', 'V', 'E');
constexpr t_fourcc kTypeAiff = KRO_FOURCC('A', 'I', 'F', 'F');
constexpr t_fourcc kTypeAifc = KRO_FOURCC('A', 'I', 'F', 'C');
constexpr t_fourcc kTypeAu = KRO_FOURCC('U', 'L', 'A', 'W');

// WAVE format tags.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;

// The sub-format identifiers (GUIDs) of WAVE_FORMAT_EXTENSIBLE in their
// usual serialisation: the first three fields little-endian.
using t_guid = uint8_t[16];
extern const t_guid s_subtype_pcm;
extern const t_guid s_subtype_float;
extern const t_guid s_subtype_alaw;
extern const t_guid s_subtype_mulaw;

inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint16_t le16(const uint8_t *p) { return uint16_t(p[1] << 8 | p[0]); }
inline uint32_t le32(const uint8_t *p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

inline void put_be16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void put_le16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace sndfile_detail
