// seqfile.cpp - the sequence file forms: Standard MIDI Files of format 0
// ("Midi"), the same track data without header ("9n8n"), and the text form
// ("TEXT") of one line per event, "time status data1 data2;" in absolute ms.
//
// Invariant: reading never runs past the end of the data; the chunks of a
// file are walked by their lengths and its first track read up to its
// end-of-track event; a track that ends early keeps the events read so far
// and says so. Times are converted exactly, the remainder of each delta
// carried (reading), or with a fraction carry in 1/1024 tick (writing), so
// that rounding never adds up. Files are written whole through a temporary
// file.
//
// Main thread (read and write messages are deferred there).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "files/workgate.h"
#include "kernel/shellhooks.h"
#include "kernel/tempfile.h"
#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "objects/midiseq.h"
#include "files/textwindowhooks.h"
#include "kernel/binbuf_internal.h"
#include "kernel/console_internal.h"
#include "kernel/sysfile_internal.h"

namespace {

constexpr t_fourcc k_type_midi = KRO_FOURCC('M', 'i', 'd', 'i');
constexpr t_fourcc k_type_raw = KRO_FOURCC('9', 'n', '8', 'n');
constexpr t_fourcc k_type_text = KRO_FOURCC('T', 'E', 'X', 'T');
constexpr kro_int k_default_division = 96;  // ticks per quarter note without a header
constexpr const char *k_truncated = "bad MIDI file (truncated)";
// The longest track read, ms (24.8 days): every delta stored up to there,
// fillers included, is bounded, so no file makes more than 32768 fillers.
constexpr int64_t k_longest_track = INT32_MAX;
// Largest file read, in bytes: far beyond any sequence a MIDI file holds.
constexpr uint64_t k_seq_maxfile = uint64_t(64) << 20;

bool is_two_byte_status(uint8_t status) { return status >= 0xC0 && status <= 0xDF; }

//==============================================================================
// Reading track data.

struct TrackReader {
    const uint8_t *p;    // next byte
    const uint8_t *end;  // end of the track's data

    bool at_end() const { return p >= end; }
    int byte() { return p < end ? *p++ : -1; }
    // A variable-length number (at most four bytes count), -1 at the end.
    int64_t varlen()
    {
        int64_t v = 0;
        for (int n = 0;; n++) {
            int b = byte();
            if (b < 0)
                return -1;
            if (n < 4)
                v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return v;
        }
    }
    // Skips n bytes -> false when fewer remain (then skips them all).
    bool skip(int64_t n)
    {
        bool all = n >= 0 && n <= end - p;
        p += all ? n : end - p;
        return all;
    }
};

// How the events of one track were read.
enum class TrackEnd {
    more,          // (while reading) the event was read, the next one follows
    end_of_track,  // the end-of-track event
    data_end,      // the track's data ended between two events
    truncated,     // the data ended inside an event
    malformed,     // a byte that cannot stand where it stands
    too_long,      // its times pass k_longest_track
};

// The length of a tick: ms = ticks x num / den, exactly (the remainder is
// carried). A tick of a quarter-note division is tempo / division us, so num
// is the tempo (us a quarter) and den 1000 x division; a tick of a timecode
// division is 1000 / (frames a second x ticks a frame) ms, 29.97 frames
// (code -29, 30000 / 1001) giving num 1001 and den 30 x ticks a frame.
struct TickRate {
    int64_t num = 500000;  // 120 beats a minute until a tempo event
    int64_t den = 1000 * k_default_division;
    bool timecode = false;  // tempo events do not apply
};

// The reader's state while one track is turned into events.
struct TrackState {
    t_midiseq *x;            // the sequence being filled
    TickRate rate;           // the current length of a tick
    int64_t carry = 0;       // ms x den not yet taken: 0 .. den - 1
    int64_t total = 0;       // ms of the deltas converted so far
    bool sysex_open = false; // a system-exclusive message waits for its end
    t_seqevent *sysex = nullptr;  // its current event
    int sysex_index = 4;     // next byte in that event
    uint8_t running = 0;     // running status
    kro_int skipped = 0;     // system common and real-time messages left out
    int64_t last_ticks = -1; // the last delta converted,
    int64_t last_num = 0;    // at this rate,
    int64_t last_whole = 0;  // gave these whole ms
    int64_t last_part = 0;   // and this remainder (in 1/den ms)
};

// A delta in ticks as whole ms, the remainder carried, added to the total.
// Deltas have at most 28 bits and tempos 24, so the product is exact in 64
// bits; runs of equal deltas at one rate reuse the last quotient.
int64_t delta_ms(TrackState &t, int64_t d)
{
    if (d != t.last_ticks || t.rate.num != t.last_num) {
        t.last_ticks = d;
        t.last_num = t.rate.num;
        t.last_whole = d * t.rate.num / t.rate.den;
        t.last_part = d * t.rate.num % t.rate.den;
    }
    int64_t ms = t.last_whole;
    t.carry += t.last_part;
    if (t.carry >= t.rate.den) {
        t.carry -= t.rate.den;
        ms++;
    }
    t.total += ms;
    return ms;
}

// One byte of the open system-exclusive message; delta goes to a new event.
void sysex_put(TrackState &t, uint8_t b, kro_int *delta)
{
    if (!t.sysex || t.sysex_index >= 4) {
        t.sysex = midiseq_insevent(t.x, *delta);
        t.sysex_index = 0;
        *delta = 0;
        if (!t.sysex)
            return;
    }
    t.sysex->b[t.sysex_index++] = b;
    if (b == 0xF7) {
        t.sysex_open = false;
        t.sysex = nullptr;
    }
}

// A system-exclusive packet (after 240 or 247).
TrackEnd read_sysex(TrackReader &r, TrackState &t, uint8_t status, kro_int ms)
{
    int64_t count = r.varlen();
    if (count < 0)
        return TrackEnd::truncated;
    t.sysex_open = true;
    t.sysex = nullptr;  // a packet begins a new event
    if (status == 0xF0)
        sysex_put(t, 0xF0, &ms);
    for (int64_t i = 0; i < count; i++) {
        int b = r.byte();
        bool last_end = b == 0xF7 && i == count - 1;
        if (b < 0 || ((b & 0x80) && !last_end)) {
            sysex_put(t, 0xF7, &ms);
            return b < 0 ? TrackEnd::truncated : TrackEnd::malformed;
        }
        sysex_put(t, uint8_t(b), &ms);
    }
    return TrackEnd::more;
}

// A meta event: tempo changes the rate, end of track ends the track; the
// event keeps its time as a filler.
TrackEnd read_meta(TrackReader &r, TrackState &t, kro_int ms)
{
    int type = r.byte();
    int64_t length = r.varlen();
    if (type < 0 || length < 0)
        return TrackEnd::truncated;
    if (type == 0x51 && !t.rate.timecode && length >= 3 && r.end - r.p >= 3) {
        int64_t tempo = (int64_t(r.p[0]) << 16) | (int64_t(r.p[1]) << 8) | r.p[2];
        if (tempo > 0)
            t.rate.num = tempo;
    }
    if (!r.skip(length))
        return TrackEnd::truncated;
    if (t_seqevent *e = midiseq_insevent(t.x, ms))
        e->b[0] = k_seq_filler;
    return type == 0x2F ? TrackEnd::end_of_track : TrackEnd::more;
}

// Data bytes after a system common status (0xF1-0xF6); real-time statuses
// (0xF8-0xFE) have none.
int system_data_bytes(int status)
{
    switch (status) {
    case 0xF1: case 0xF3: return 1;  // time code quarter frame, song select
    case 0xF2: return 2;             // song position
    default: return 0;
    }
}

// A system common or real-time message, which a track cannot hold: left out
// by its length, its time kept as a filler.
TrackEnd skip_system(TrackReader &r, TrackState &t, int status, kro_int ms)
{
    for (int i = system_data_bytes(status); i > 0; i--) {
        int b = r.byte();
        if (b < 0)
            return TrackEnd::truncated;
        if (b & 0x80)
            return TrackEnd::malformed;
    }
    t.skipped++;
    if (t_seqevent *e = midiseq_insevent(t.x, ms))
        e->b[0] = k_seq_filler;
    return TrackEnd::more;
}

// A channel message, status given or running.
TrackEnd read_channel(TrackReader &r, TrackState &t, int first, kro_int ms)
{
    int data1 = first;
    if (first & 0x80) {
        t.running = uint8_t(first);
        data1 = r.byte();
    } else if (!t.running) {
        return TrackEnd::malformed;
    }
    if (data1 < 0)
        return TrackEnd::truncated;
    int data2 = is_two_byte_status(t.running) ? 0 : r.byte();
    if (data2 < 0)
        return TrackEnd::truncated;
    if (t_seqevent *e = midiseq_insevent(t.x, ms)) {
        e->b[0] = t.running;
        e->b[1] = uint8_t(data1);
        e->b[2] = uint8_t(data2);
    }
    return TrackEnd::more;
}

// A run of the commonest events, a one-byte delta and a channel message
// (status given or running), written straight into the store. It stops
// before anything else (longer deltas, system and meta events, an open
// system-exclusive message, the data's last three bytes), which read_track
// then reads one at a time; each event stored is the one that path stores.
void read_channel_run(TrackReader &r, TrackState &t)
{
    if (t.sysex_open || r.end - r.p < 4)
        return;
    t_midiseq *const x = t.x;
    const uint8_t *p = r.p;
    const uint8_t *const stop = r.end - 3;  // a delta, a status and two data bytes fit
    uint8_t running = t.running;
    // The store's cursor in locals: the event bytes written below could
    // otherwise alias it, and it would be read again for every byte.
    t_seqevent *cur = x->m_cur;
    t_seqevent *full = x->m_block->ev + k_seq_blockevents;
    kro_int count = x->m_lastcount;
    auto store = [&] {
        x->m_cur = cur;
        x->m_lastcount = count;
    };
    auto load = [&] {
        cur = x->m_cur;
        full = x->m_block->ev + k_seq_blockevents;
        count = x->m_lastcount;
    };
    while (p < stop) {
        const uint8_t d = p[0], s = p[1];
        if (d & 0x80)
            break;
        const uint8_t *data = p + 1;
        if (s & 0x80) {
            if (s >= 0xF0)
                break;
            running = s;
            data = p + 2;
        } else if (!running) {
            break;
        }
        const bool two = is_two_byte_status(running);
        auto ms = kro_int(delta_ms(t, d));
        if (t.total > k_longest_track)
            break;  // read_track says so
        if (ms > k_seq_maxdelta) {
            store();
            ms = midiseq_fillslow(x, ms);
            load();
        }
        bool room = cur < full;
        if (!room) {
            store();
            room = midiseq_newblock(x);
            load();
        }
        if (room) {
            *cur++ = t_seqevent{uint16_t(ms), {running, data[0], two ? uint8_t(0) : data[1], 0}};
            count++;
        }
        p = data + (two ? 1 : 2);
    }
    store();
    r.p = p;
    t.running = running;
}

// One event of any kind after its delta.
TrackEnd read_event(TrackReader &r, TrackState &t, int status, kro_int ms)
{
    if (status == 0xF0 || status == 0xF7)
        return read_sysex(r, t, uint8_t(status), ms);
    if (status == 0xFF)
        return read_meta(r, t, ms);
    if (status > 0xF0)
        return skip_system(r, t, status, ms);
    return read_channel(r, t, status, ms);
}

// Every event of the track data, up to its end-of-track event.
TrackEnd read_track(TrackReader &r, TrackState &t)
{
    for (;;) {
        read_channel_run(r, t);
        if (r.at_end())
            return t.sysex_open ? TrackEnd::truncated : TrackEnd::data_end;
        int64_t d = r.varlen();
        int status = r.byte();
        if (d < 0 || status < 0)
            return TrackEnd::truncated;
        const int64_t delta = delta_ms(t, d);
        if (t.total > k_longest_track)
            return TrackEnd::too_long;
        auto ms = kro_int(delta);
        if (t.sysex_open && status != 0xF7) {
            kro_int none = 0;
            sysex_put(t, 0xF7, &none);
        }
        ms = midiseq_fill(t.x, ms);
        TrackEnd end = read_event(r, t, status, ms);
        if (end != TrackEnd::more)
            return end;
    }
}

uint32_t be32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

// The header of a Standard MIDI File -> its tick rate, or false after the
// message.
bool read_header(const char *name, const uint8_t *data, size_t size, TickRate *rate)
{
    if (size < 4 || std::memcmp(data, "MThd", 4) != 0) {
        post("%s: bad midi file", name);
        return false;
    }
    if (size < 14 || be32(&data[4]) != 6 || be16(&data[12]) == 0) {
        ouchstring("%s: bad midi file", name);
        return false;
    }
    if (be16(&data[8]) != 0) {
        ouchstring("%s: sorry, I take single-track files only", name);
        return false;
    }
    auto div = int16_t(be16(&data[12]));
    if (div > 0) {
        rate->den = 1000 * int64_t(div);
        return true;
    }
    // Timecode: the negated high byte counts frames a second, the low byte
    // ticks a frame.
    int64_t frames = -(div >> 8), ticks = div & 0xFF;
    if (ticks == 0) {
        ouchstring("%s: bad midi file", name);
        return false;
    }
    rate->timecode = true;
    rate->num = frames == 29 ? 1001 : 1000;
    rate->den = (frames == 29 ? 30 : frames) * ticks;
    return true;
}

// The track of a Standard MIDI File, found by walking the chunks after the
// header: the first "MTrk" chunk, by its length (cut at the end of the file),
// other chunks skipped -> false after the message when there is none.
bool find_track(const char *name, const uint8_t *data, size_t size, TrackReader *track, bool *cut)
{
    size_t at = 14;
    while (size - at >= 8) {
        const size_t length = be32(&data[at + 4]);
        const bool is_track = std::memcmp(&data[at], "MTrk", 4) == 0;
        at += 8;
        if (is_track) {
            *cut = length > size - at;
            *track = TrackReader{data + at, data + (*cut ? size : at + length)};
            return true;
        }
        if (length > size - at)
            break;
        at += length;
    }
    ouchstring("%s: bad midi file", name);
    return false;
}

// The line for a track that did not end as it should.
void report_track(const char *name, TrackEnd end, bool cut, kro_int skipped)
{
    if (skipped)
        post("%s: %ld system messages left out", name, long(skipped));
    if (end == TrackEnd::truncated || (end == TrackEnd::data_end && cut))
        error("%s: bad midi file (truncated track)", name);
    else if (end == TrackEnd::malformed)
        error("%s: bad midi file (malformed track)", name);
    else if (end == TrackEnd::too_long)
        error("%s: bad midi file (longer than 24 days)", name);
}

// Whether the open file f of length bytes may be read whole: its header
// (when the kind has one) is read and checked first, and then its size, so
// that neither a file that is no MIDI file nor one larger than
// k_seq_maxfile is ever read whole. False after the line.
bool worth_reading(const char *name, t_filehandle f, t_filepos length, bool header)
{
    if (header) {
        uint8_t head[14];
        auto count = t_ptr_size(std::min<uint64_t>(sizeof head, uint64_t(length)));
        TickRate rate;
        if (sysfile_read(f, &count, head) != 0) {
            post("%s: can't open", name);
            return false;
        }
        if (!read_header(name, head, size_t(count), &rate))
            return false;
    }
    if (uint64_t(length) > k_seq_maxfile) {
        error("%s: bad midi file (larger than %ld MB)", name, long(k_seq_maxfile >> 20));
        return false;
    }
    return sysfile_setpos(f, SYSFILE_POS_START, 0) == 0;
}

// The whole file, or false after its line ("<name>: can't open", or what
// worth_reading says).
bool read_whole(const char *name, int16_t path, bool header, std::vector<uint8_t> *out)
{
    t_filehandle f = nullptr;
    if (path_opensysfile(name, path, &f, 1) != 0 || !f) {
        post("%s: can't open", name);
        return false;
    }
    t_filepos length = 0;
    int16_t err = sysfile_geteof(f, &length);
    if (!err && !worth_reading(name, f, length, header)) {
        sysfile_close(f);
        return false;
    }
    if (!err) {
        out->resize(size_t(length));
        auto count = t_ptr_size(length);
        err = sysfile_read(f, &count, out->data());
        out->resize(size_t(count));
    }
    sysfile_close(f);
    if (err) {
        post("%s: can't open", name);
        return false;
    }
    return true;
}

}  // namespace

kro_int midiseq_readfrom(t_midiseq *x, const char *name, int16_t path)
{
    const t_fourcc types[] = {k_type_midi, k_type_raw};
    t_fileinfo info = {};
    if (path_extendedfileinfo(name, path, &info, types, 2, 1) != 0) {
        post("%s: can't open", name);
        return 1;
    }
    if (info.fi_type != k_type_midi && info.fi_type != k_type_raw) {
        post("%s: not a MIDI file", name);
        return 1;
    }
    std::vector<uint8_t> data;
    if (!read_whole(name, path, info.fi_type == k_type_midi, &data))
        return 1;
    return midiseq_readdata(x, name, data.data(), data.size(), info.fi_type == k_type_midi);
}

kro_int midiseq_readdata(t_midiseq *x, const char *name, const uint8_t *data, size_t size, bool header)
{
    TickRate rate;
    TrackReader r{data, data + size};
    bool cut = false;
    if (header && (!read_header(name, data, size, &rate) || !find_track(name, data, size, &r, &cut)))
        return 1;
    midiseq_stop(x);
    // The old sequence's blocks hold the new one, as far as they go; the
    // ones it does not need are freed after.
    x->m_spare = x->m_first.next;
    x->m_first.next = nullptr;
    midiseq_clear(x);
    post("reading: %s", name);
    TrackState t{x, rate};
    const TrackEnd end = read_track(r, t);
    while (t_seqblock *b = x->m_spare) {
        x->m_spare = b->next;
        sysmem_freeptr(b);
    }
    report_track(name, end, cut, t.skipped);
    return 0;
}

//==============================================================================
// Writing track data.

namespace {

void put_varlen(std::vector<uint8_t> &out, uint32_t v)
{
    v &= 0x0FFFFFFF;
    uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(bytes[--n] | 0x80);
    out.push_back(bytes[0]);
}

// The bytes of a system-exclusive event up to and including 247.
int sysex_length(const t_seqevent *e)
{
    for (int i = 0; i < 4; i++)
        if (e->b[i] == 0xF7)
            return i + 1;
    return 4;
}

// The track data of the sequence, end of track included.
std::vector<uint8_t> track_bytes(t_midiseq *x)
{
    std::vector<uint8_t> out;
    int64_t carry = 0;
    uint32_t pending = 0;
    bool insysex = false;
    for (bool more = midiseq_rewind(x); more; more = midiseq_advance(x)) {
        const t_seqevent *e = x->m_cur;
        int64_t d = e->delta;
        // Ticks in 1/1024, exact in 64 bits for every delta; whole ticks are
        // taken rounded, so a time on a tick boundary never falls one short.
        carry += d * 24576 / 125;
        int64_t whole = (carry + 512) >> 10;
        pending += uint32_t(whole);
        carry -= whole << 10;
        if (e->b[0] == k_seq_filler)
            continue;
        put_varlen(out, pending);
        pending = 0;
        if (e->b[0] == 0xF0 || insysex) {
            bool first = e->b[0] == 0xF0;
            int n = sysex_length(e);
            out.push_back(first ? 0xF0 : 0xF7);
            put_varlen(out, uint32_t(first ? n - 1 : n));
            out.insert(out.end(), e->b + (first ? 1 : 0), e->b + n);
            insysex = e->b[n - 1] != 0xF7;
        } else {
            out.insert(out.end(), e->b, e->b + (is_two_byte_status(e->b[0]) ? 2 : 3));
        }
    }
    put_varlen(out, pending);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return out;
}

const uint8_t k_header[22] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0};

int16_t write_bytes(t_filehandle f, const std::vector<uint8_t> &bytes)
{
    auto count = t_ptr_size(bytes.size());
    return sysfile_write(f, &count, bytes.data());
}

}  // namespace

kro_int midiseq_writeto(t_midiseq *x, const char *name, int16_t path, bool raw)
{
    midiseq_stop(x);
    std::vector<uint8_t> file = track_bytes(x);
    if (!raw) {
        // The track length counts this write's track bytes alone. The header is
        // made in an array and put in front: copying the constant into an empty
        // vector made g++ 12 at -O3 warn of a read from an empty region, falsely.
        auto n = uint32_t(file.size());
        uint8_t header[sizeof k_header];
        std::copy(std::begin(k_header), std::end(k_header), header);
        for (int i = 0; i < 4; i++)
            header[18 + i] = uint8_t(n >> (24 - 8 * i));
        file.insert(file.begin(), std::begin(header), std::end(header));
    }
    if (int16_t err = file_replacein(name, path, [&](t_filehandle f) { return write_bytes(f, file); })) {
        const std::string why = std::string(": can't create (") + sysfile_errortext(err) + ")";
        post("%s%s", post_fitname(name, why.size()).c_str(), why.c_str());
        return 1;
    }
    post("writing: %s", name);
    return 0;
}

//==============================================================================
// The text form.

kro_int midiseq_writeascii(t_midiseq *x, const char *name, int16_t path)
{
    midiseq_stop(x);
    t_binbuf *b = binbuf_new();
    if (!b)
        return 1;
    kro_int time = 0;
    bool insysex = false;
    for (bool more = midiseq_rewind(x); more; more = midiseq_advance(x)) {
        const t_seqevent *e = x->m_cur;
        time += e->delta;
        if (e->b[0] == k_seq_filler)
            continue;
        t_atom line[5];
        int n = 0;
        atom_setlong(&line[n++], time);
        int bytes = (e->b[0] == 0xF0 || insysex) ? sysex_length(e) : (is_two_byte_status(e->b[0]) ? 2 : 3);
        if (e->b[0] == 0xF0 || insysex)
            insysex = e->b[bytes - 1] != 0xF7;
        for (int i = 0; i < bytes; i++)
            atom_setlong(&line[n++], e->b[i]);
        binbuf_insert(b, nullptr, n, line);  // ends the line with a semicolon
    }
    kro_int err = binbuf_write(b, name, path, 0);
    binbuf_free(b);
    return err ? 1 : 0;
}

namespace {

// The atoms of a text file, separators included.
struct TextReader {
    std::vector<t_atom> atoms;  // every atom of the file
    size_t at = 0;              // the next one

    bool next_long(kro_int *out)
    {
        if (at >= atoms.size() || atoms[at].a_type != A_LONG)
            return false;
        *out = atoms[at++].a_w.w_long;
        return true;
    }
    bool next_semi()
    {
        if (at >= atoms.size() || atoms[at].a_type != A_SEMI)
            return false;
        at++;
        return true;
    }
};

// Data bytes of a system-exclusive line after its first value -> false when refused.
bool read_sysex_line(TextReader &r, uint8_t *bytes, int *n, bool *open)
{
    *open = bytes[0] != 0xF7;
    kro_int v = 0;
    while (*open && *n < 4 && r.next_long(&v)) {
        bytes[(*n)++] = (v & 0x80) ? 0xF7 : uint8_t(v);
        if (v & 0x80)
            *open = false;
    }
    return true;
}

// One line into an event -> false when it is refused (the reading ends).
bool read_text_line(t_midiseq *x, TextReader &r, kro_int *previous, bool *insysex, bool *done)
{
    kro_int time = 0, status = 0;
    if (!r.next_long(&time) || !r.next_long(&status)) {
        *done = true;
        return true;
    }
    kro_int delta = time >= *previous ? time - *previous : 0;
    *previous = time;
    uint8_t bytes[4] = {uint8_t(status), 0, 0, 0};
    int n = 1;
    if (*insysex || status == 0xF0) {
        if (*insysex && (status & 0x80) && status != 0xF7)
            return false;
        read_sysex_line(r, bytes, &n, insysex);
    } else {
        kro_int d1 = 0, d2 = 0;
        if (status == k_seq_filler || !r.next_long(&d1))
            return false;
        if (!is_two_byte_status(uint8_t(status)) && !r.next_long(&d2))
            return false;
        bytes[1] = uint8_t(d1), bytes[2] = uint8_t(d2);
    }
    if (!r.next_semi())
        return false;
    if (t_seqevent *e = midiseq_insevent(x, midiseq_fill(x, delta)))
        std::memcpy(e->b, bytes, sizeof bytes);
    return true;
}

}  // namespace

// Whether a text file may be read whole through the message-text reader:
// its size is looked at first, as for MIDI files. A file that does not open
// is left to the reader, which says so.
static bool text_worth_reading(const char *name, int16_t path)
{
    t_filehandle f = nullptr;
    if (path_opensysfile(name, path, &f, 1) != 0 || !f)
        return true;
    t_filepos length = 0;
    const bool ok = sysfile_geteof(f, &length) != 0 || worth_reading(name, f, length, false);
    sysfile_close(f);
    return ok;
}

kro_int midiseq_readascii(t_midiseq *x, const char *name, int16_t path)
{
    if (!text_worth_reading(name, path))
        return 1;
    t_binbuf *b = binbuf_new();
    if (!b)
        return 1;
    if (binbuf_read(b, name, path, 0) != 0) {
        binbuf_free(b);
        return 1;
    }
    midiseq_readtext(x, name, b);
    binbuf_free(b);
    return 0;
}

void midiseq_readtext(t_midiseq *x, const char *name, t_binbuf *b)
{
    TextReader r;
    kro_int type = 0, offset = 0;
    t_atom a;
    while (binbuf_getatom(b, &type, &offset, &a) == 0)
        r.atoms.push_back(a);
    midiseq_stop(x);
    midiseq_clear(x);
    post("reading %s", name);
    kro_int previous = 0;
    bool insysex = false, done = false;
    while (!done) {
        if (!read_text_line(x, r, &previous, &insysex, &done)) {
            ouchstring("%s", k_truncated);
            break;
        }
    }
}

//==============================================================================
// Finding, the dialogs and the deferred messages.

kro_int midiseq_locate(t_midiseq *x, const char *name)
{
    const t_fourcc types[] = {k_type_raw, k_type_midi, k_type_text};
    char found[KRO_FILENAME_MAX];
    std::snprintf(found, sizeof found, "%s", name);
    int16_t path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, types, 3) != 0)
        return 1;
    if (type == k_type_text)
        return midiseq_readascii(x, found, path);
    return midiseq_readfrom(x, found, path);
}

namespace {

kro_int read_by_type(t_midiseq *x, const char *name, int16_t path, t_fourcc type)
{
    return type == k_type_text ? midiseq_readascii(x, name, path) : midiseq_readfrom(x, name, path);
}

void file_read(t_midiseq *x, t_symbol *name)
{
    if (name && name != ps_ && midiseq_locate(x, name->s_name) == 0)
        return;
    const t_fourcc types[] = {k_type_raw, k_type_midi, k_type_text};
    char chosen[KRO_FILENAME_MAX] = "";
    int16_t path = 0;
    t_fourcc type = 0;
    if (open_dialog(chosen, &path, &type, types, 3) == 0)
        read_by_type(x, chosen, path, type);
}

void file_write(t_midiseq *x, t_symbol *name)
{
    if (name && name != ps_) {
        // A document's work may write its sequence in the document's folder.
        if (WorkGateFolder gate(object_classname(x)->s_name, name->s_name, 0); gate)
            midiseq_writeto(x, name->s_name, 0, x->m_fileop == 2);
        return;
    }
    const t_fourcc types[] = {k_type_midi, k_type_text};
    char chosen[KRO_FILENAME_MAX] = "";
    if (x->m_filename)
        std::snprintf(chosen, sizeof chosen, "%s", x->m_filename->s_name);
    int16_t path = 0;
    t_fourcc type = k_type_midi;
    if (saveasdialog_extended(chosen, &path, &type, types, 2) != 0)
        return;
    if (type == k_type_text)
        midiseq_writeascii(x, chosen, path);
    else
        midiseq_writeto(x, chosen, path, false);
}

void *midiseq_file(t_midiseq *x, t_symbol *s, int16_t ac, t_atom *av)
{
    t_symbol *name = ac > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym : nullptr;
    if (s == gensym("read")) {
        x->m_fileop = 0;
        file_read(x, name);
    } else {
        x->m_fileop = 1;
        file_write(x, name);
    }
    return nullptr;
}

}  // namespace

void *midiseq_rw(t_midiseq *x, t_symbol *s, kro_int ac, t_atom *av)
{
    defer(x, kro_native::as_method(&midiseq_file), s, int16_t(ac), av);
    return nullptr;
}

void *midiseq_dump(t_midiseq *x)
{
    const t_fourcc types[] = {k_type_raw, k_type_midi};
    char chosen[KRO_FILENAME_MAX] = "";
    if (x->m_filename)
        std::snprintf(chosen, sizeof chosen, "%s", x->m_filename->s_name);
    int16_t path = 0;
    t_fourcc type = 0;
    if (open_dialog(chosen, &path, &type, types, 2) != 0)
        return nullptr;
    std::vector<uint8_t> data;
    if (!read_whole(chosen, path, false, &data))
        return nullptr;
    std::string text;
    for (size_t i = 0; i < data.size(); i++) {
        text += std::to_string(data[i]) + " ";
        if (i % 8 == 7)
            text += "\n";
    }
    if (t_object *ed = kro_upcall(kro_textwindowhooks.jed_new, nullptr, 0))
        object_method(ed, gensym("inserttext"), text.c_str(), gensym("utf-8"));
    return nullptr;
}
