// midiseq.h - the sequence store and the "seq" object's operations, shared
// with the score follower ("follow"), which embeds a whole t_midiseq first.
//
// A sequence is a chain of blocks of 16 six-byte events: a 16-bit delta in
// ms, then status, data1, data2 and an extra byte (system-exclusive events
// carry four raw bytes there). Every block but the last is full; the count of
// the last is kept apart. Status 254 marks a filler that only carries time.
//
// Threads: recording, playback, ticks and the transport run where messages
// and clocks run; reading and writing files run on the main thread (the
// object defers them there). No lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kro/binbuf.h"
#include "kro/clock.h"
#include "kro/object.h"
#include "kro/outlet.h"

struct t_seqevent {
    uint16_t delta;  // ms since the previous event, 0..65535
    uint8_t b[4];    // status, data1, data2, extra; four raw bytes in a system-exclusive message
};

constexpr int k_seq_blockevents = 16;     // events per block
constexpr uint8_t k_seq_filler = 254;     // status of a filler event
constexpr kro_int k_seq_maxdelta = 65535; // the longest delta of one event, ms

struct t_seqblock {
    t_seqblock *next;                      // next block, or null; owned by the sequence
    t_seqevent ev[k_seq_blockevents];      // the events
};

struct t_midiseq {
    t_object m_ob;              // header
    t_seqblock m_first;         // the first block, inside the object
    kro_int m_lastcount;        // events in the last block, 0..16
    t_outlet *m_out;            // MIDI bytes (follow: a hidden outlet of no box)
    t_outlet *m_done;           // bang at the end of playback; null for follow
    t_seqblock *m_block;        // the current block
    t_seqevent *m_end;          // end of the events in use in m_block (recording: its capacity)
    t_seqevent *m_cur;          // play position, or while recording the next free slot
    kro_int m_playpos;          // sequence ms: the sum of the deltas scheduled so far
    kro_int m_ticks;            // ticks since start
    kro_int m_lasttick;         // logical time of the last tick, whole ms
    double m_deadline;          // tick deadline, ms; 0 not synchronised, -1 waiting for ticks
    kro_int m_factor;           // speed, 1/1024: delays play as delta * factor / 1024
    t_clock *m_clock;           // plays the events; owned
    uint8_t m_msg[4];           // the message being assembled while recording
    double m_lastrec;           // logical time of the last recorded event, ms
    t_symbol *m_filename;       // file name given at creation, or null
    t_seqblock *m_last;         // the last block (m_first while there is one)
    char m_playing;             // 1 while playing
    char m_recording;           // 1 while recording
    char m_following;           // 1 while following (follow only)
    char m_insysex;             // 1 inside a system-exclusive message
    char m_index;               // next byte of m_msg, or of the current system-exclusive event
    char m_expect;              // length of the message being assembled; 0 before any status
    char m_fileop;              // file operation in progress: 0 read, 1 write, 2 write without header
    t_seqblock *m_spare;        // while a file is read: the old sequence's blocks, taken before new ones
};

// Initialises the store and the clock of a freshly made object (zero-filled)
// with the MIDI outlet and the done outlet (null: none); not owned.
void midiseq_init(t_midiseq *x, t_outlet *out, t_outlet *done);
// Clears the sequence and frees the clock (the object itself stays the caller's).
void midiseq_free(t_midiseq *x);
// Frees every block after the first and empties the sequence.
void midiseq_clear(t_midiseq *x);
// Links a new block after the current one (a spare block when there is one)
// and makes it current (the recording position at its start) -> false when
// memory runs out.
bool midiseq_newblock(t_midiseq *x);
// Appends fillers of 65535 ms while delta exceeds that -> what is left.
kro_int midiseq_fillslow(t_midiseq *x, kro_int delta);

// Appends an event at the recording position (a new block when full); null
// when memory runs out. The event is zeroed but for its delta. Inline: file
// reading adds every event through here.
inline t_seqevent *midiseq_insevent(t_midiseq *x, kro_int delta)
{
    if (x->m_cur >= x->m_block->ev + k_seq_blockevents && !midiseq_newblock(x))
        return nullptr;
    t_seqevent *e = x->m_cur++;
    *e = {uint16_t(delta), {0, 0, 0, 0}};
    x->m_lastcount++;
    return e;
}

// Appends fillers while delta exceeds 65535 -> what is left.
inline kro_int midiseq_fill(t_midiseq *x, kro_int delta)
{
    return delta > k_seq_maxdelta ? midiseq_fillslow(x, delta) : delta;
}
// The number of events stored.
kro_int midiseq_count(const t_midiseq *x);
// Moves the play position to the first event -> false for an empty sequence.
bool midiseq_rewind(t_midiseq *x);
// Moves the play position one event on -> false past the last event.
bool midiseq_advance(t_midiseq *x);

// The messages (follow reuses them on its embedded store).
void *midiseq_int(t_midiseq *x, kro_int b);
void *midiseq_start(t_midiseq *x, kro_int speed);
void *midiseq_bang(t_midiseq *x);
void *midiseq_stop(t_midiseq *x);
void *midiseq_record(t_midiseq *x);
void *midiseq_append(t_midiseq *x);
void *midiseq_tick(t_midiseq *x);
void *midiseq_delay(t_midiseq *x, kro_int ms);
void *midiseq_hook(t_midiseq *x, double factor);
void *midiseq_print(t_midiseq *x);
void midiseq_clk(t_midiseq *x);

// Adds the messages seq and follow share (start, stop, record, append,
// delay, print, read, write, dump) to the class being described.
void midiseq_addmessages(void);

// Files (seqfile.cpp; main thread).
// read/write/dump by message: deferred to the main thread.
void *midiseq_rw(t_midiseq *x, t_symbol *s, kro_int ac, t_atom *av);
void *midiseq_dump(t_midiseq *x);
// Finds the file by name in the search path and reads it by its type -> 0
// when a file was found and read, 1 otherwise.
kro_int midiseq_locate(t_midiseq *x, const char *name);
// A Standard MIDI File ("Midi") or headerless track data ("9n8n").
kro_int midiseq_readfrom(t_midiseq *x, const char *name, int16_t path);
// The bytes of such a file (size bytes at data, not owned; header: a
// Standard MIDI File, else track data alone), read as midiseq_readfrom reads
// them; name is shown in its console lines -> 0, or 1.
kro_int midiseq_readdata(t_midiseq *x, const char *name, const uint8_t *data, size_t size, bool header);
// The text form ("TEXT").
kro_int midiseq_readascii(t_midiseq *x, const char *name, int16_t path);
// The atoms of a text-form file (b not owned) into the sequence.
void midiseq_readtext(t_midiseq *x, const char *name, t_binbuf *b);
// Writes a Standard MIDI File (raw: the track data alone) -> 0, or 1.
kro_int midiseq_writeto(t_midiseq *x, const char *name, int16_t path, bool raw);
// Writes the text form -> 0, or 1.
kro_int midiseq_writeascii(t_midiseq *x, const char *name, int16_t path);
