// midihooks.cpp - the MIDI input ring and the calls into the MIDI input
// objects (least forms until the MIDI system is built).
//
// Invariant: the ring holds s_midi_count packets starting at slot
// s_midi_head, all under s_midi_lock; a slot's bytes are never handed out,
// only the reading thread's copy of them.
#include "kernel/midihooks.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "kro/linklist.h"
#include "kro/symbol.h"

namespace {

// One received packet.
struct midi_slot {
    t_midiport *port;                      // not owned
    double time;                           // ms, logical time scale
    kro_int count;                         // bytes used
    unsigned char bytes[MIDI_PACKET_MAX];  // the packet
};

}  // namespace

t_linklist *g_midi_rtin = nullptr;
t_linklist *g_midi_midiin = nullptr;
t_linklist *g_midi_sysexin = nullptr;
t_linklist *g_midi_notein = nullptr;
t_linklist *g_midi_polyin = nullptr;
t_linklist *g_midi_ctlin = nullptr;
t_linklist *g_midi_pgmin = nullptr;
t_linklist *g_midi_touchin = nullptr;
t_linklist *g_midi_bendin = nullptr;

// The ring (s_midi_lock guards all three).
static std::mutex s_midi_lock;
static midi_slot s_midi_ring[MIDI_RING_SIZE];
static kro_int s_midi_head = 0;   // oldest packet's slot
static kro_int s_midi_count = 0;  // packets in the ring
// A driver is in use (any thread reads).
static std::atomic<kro_int> s_midi_usingdriver{0};
// The reading thread's copy of the packet it took last.
static thread_local unsigned char t_midi_current[MIDI_PACKET_MAX];

void sysmidi_init(void) { midihooks_clear(); }
void sysmidi_stop(void) { midihooks_clear(); }
void sysmidi_listinfo(void) {}
void sysmidi_setup(void) {}
kro_int sysmidi_usingdriver(void) { return s_midi_usingdriver.load(); }
void midihooks_setusingdriver(kro_int using_driver) { s_midi_usingdriver.store(using_driver); }

void midihooks_clear(void)
{
    std::lock_guard<std::mutex> lock(s_midi_lock);
    s_midi_head = 0;
    s_midi_count = 0;
}

kro_int midihooks_putpacket(t_midiport *port, const unsigned char *bytes, kro_int count, double time)
{
    if (!port || !bytes)
        return -2;
    if (count < 1 || count > MIDI_PACKET_MAX)
        return -1;
    std::lock_guard<std::mutex> lock(s_midi_lock);
    if (s_midi_count == MIDI_RING_SIZE)
        return -1;
    midi_slot &slot = s_midi_ring[(s_midi_head + s_midi_count) % MIDI_RING_SIZE];
    slot.port = port;
    slot.time = time;
    slot.count = count;
    std::memcpy(slot.bytes, bytes, size_t(count));
    s_midi_count++;
    return 0;
}

kro_int sysmidi_rcvpacket(t_midiport **port, unsigned char **bytes, double *time, kro_int *count)
{
    std::unique_lock<std::mutex> lock(s_midi_lock, std::try_to_lock);
    if (!lock.owns_lock() || s_midi_count == 0)
        return -1;
    const midi_slot &slot = s_midi_ring[s_midi_head];
    std::memcpy(t_midi_current, slot.bytes, size_t(slot.count));
    if (port)
        *port = slot.port;
    if (bytes)
        *bytes = t_midi_current;
    if (time)
        *time = slot.time;
    if (count)
        *count = slot.count;
    s_midi_head = (s_midi_head + 1) % MIDI_RING_SIZE;
    s_midi_count--;
    return 0;
}

//==============================================================================
// Handing values to the input objects

static t_symbol *sym_input1()
{
    static t_symbol *const s = gensym("input1");
    return s;
}

static t_symbol *sym_input2()
{
    static t_symbol *const s = gensym("input2");
    return s;
}

void midiin_iterate(t_linklist *list, t_midiport *port, unsigned char *bytes, kro_int count)
{
    if (list)
        linklist_methodall(list, sym_input1(), port, bytes, count);
}

void stdin_iterate1(t_linklist *list, t_midiport *port, kro_int value, kro_int channel)
{
    if (list)
        linklist_methodall(list, sym_input1(), port, value, channel);
}

void stdin_iterate2(t_linklist *list, t_midiport *port, kro_int value1, kro_int value2, kro_int channel)
{
    if (list)
        linklist_methodall(list, sym_input2(), port, value1, value2, channel);
}
