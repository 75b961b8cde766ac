// midiring.cpp - the MIDI input ring: drivers write packets from their own
// threads, the scheduler's poll takes one packet per pass; and the joining
// and leaving of the MIDI input lists, whose objects the delivered values
// reach.
//
// The ring is one byte buffer of k_ring_wrap bytes plus k_ring_spare: a
// packet is always written whole from the write position, running into the
// spare room when it starts just before the wrap; a write position at or past
// the wrap goes back to 0. A packet is the port pointer (8 bytes), a flags
// byte (0x80: no time stored, the reader stamps it), the byte count (4 bytes),
// the time in ms (8 bytes, only when flags is 0), then the bytes; fields are
// packed in host order.
//
// Invariant: the write position never reaches the read position from
// behind: a packet that would overtake the reader, or that is longer than
// the spare room allows, is refused and counted. Equal positions mean empty.
//
// Threads: writers take the mutex (and raise the writer count first); the
// reader never waits: it skips the ring while a writer is inside and only
// tries the mutex. The bytes handed to the reader are its own copy.
#include "midi/midiring.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "kernel/kroglobals.h"
#include "kernel/midihooks.h"
#include "kernel/sched_internal.h"
#include "kernel/workorigin.h"
#include "kro/clock.h"
#include "kro/console.h"
#include "kro/linklist.h"
#include "kro/sched.h"
#include "kro/sysmidi.h"
#include "kro/symbol.h"

namespace {

constexpr kro_int k_ring_wrap = 150000;  // nominal size: positions wrap here
constexpr kro_int k_ring_spare = 300;    // room past the wrap for the last packet
constexpr kro_int k_head_stamped = 13;   // port, flags, count
constexpr kro_int k_head_timed = 21;     // port, flags, count, time
constexpr kro_int k_origin_size = 8;     // the origin field
constexpr unsigned char k_flag_stamp = 0x80;
constexpr unsigned char k_flag_origin = 0x40;
static_assert(sizeof(const t_workorigin *) <= k_origin_size);

// The ring (s_ring_lock guards positions and bytes).
std::mutex s_ring_lock;
unsigned char s_ring[k_ring_wrap + k_ring_spare + 2];
kro_int s_ring_read = 0;   // offset of the next packet to read
kro_int s_ring_write = 0;  // offset of the next packet to write
// Writers inside sysmidi_enqbigpacket (the writer flag; any thread).
std::atomic<int> s_ring_writers{0};
// Packets refused (no room or too long); any thread.
std::atomic<kro_int> s_ring_refused{0};
// Test override of sysmidi_usingdriver.
std::atomic<kro_int> s_ring_forcedriver{0};
// The reading thread's copy of the packet it took last.
thread_local unsigned char t_ring_current[k_ring_spare + 1];
// The origin of the work whose output is being handed to a driver on this
// thread (MidiSendScope); null outside such a hand-over.
thread_local const t_workorigin *t_ring_sender = nullptr;

// Whether a packet of size bytes fits at the write position without
// overtaking the reader. Under the lock.
bool ring_fits(kro_int size)
{
    if (size > k_ring_spare + 1)
        return false;
    kro_int end = s_ring_write + size;
    if (s_ring_write < s_ring_read)
        return end < s_ring_read;
    return end < k_ring_wrap || s_ring_read > 0;
}

// Writes one packet at the write position -> false when it does not fit
// (counted). Under the lock.
bool ring_write(t_midiportinfo *port, const unsigned char *bytes, double time, kro_int count, int16_t stamp,
                const t_workorigin *origin)
{
    kro_int fixed = stamp ? k_head_stamped : k_head_timed;
    kro_int head = fixed + (origin ? k_origin_size : 0);
    if (!ring_fits(head + count)) {
        s_ring_refused.fetch_add(1);
        return false;
    }
    unsigned char *p = s_ring + s_ring_write;
    unsigned char flags = (stamp ? k_flag_stamp : 0) | (origin ? k_flag_origin : 0);
    std::memcpy(p, &port, sizeof port);
    p[8] = flags;
    std::memcpy(p + 9, &count, sizeof count);
    if (!stamp)
        std::memcpy(p + 13, &time, sizeof time);
    if (origin)
        std::memcpy(p + fixed, &origin, sizeof origin);
    std::memcpy(p + head, bytes, size_t(count));
    s_ring_write += head + count;
    if (s_ring_write >= k_ring_wrap)
        s_ring_write = 0;
    return true;
}

// Raises the writer count for the guard's life.
class WriterInside {
public:
    WriterInside() { s_ring_writers.fetch_add(1); }
    ~WriterInside() { s_ring_writers.fetch_sub(1); }
    WriterInside(const WriterInside &) = delete;
    WriterInside &operator=(const WriterInside &) = delete;
};

}  // namespace

kro_int sysmidi_enqbigpacket(t_midiportinfo *port, const unsigned char *bytes, double time, kro_int count,
                             int16_t stamp)
{
    if (!port || !bytes || count < 1 || count > MIDI_PACKET_MAX) {
        s_ring_refused.fetch_add(1);
        return -1;
    }
    {
        WriterInside inside;
        std::lock_guard<std::mutex> lock(s_ring_lock);
        if (!ring_write(port, bytes, time, count, stamp, t_ring_sender))
            return -1;
    }
    sched_wake();  // the poll that takes it may be asleep
    return 0;
}

kro_int sysmidi_pending(void)
{
    if (s_ring_writers.load() != 0)
        return 1;
    std::lock_guard<std::mutex> lock(s_ring_lock);
    return s_ring_read != s_ring_write;
}

namespace {

// Takes the oldest packet as sysmidi_rcvpacket does; *origin is the one it
// carries, or null.
kro_int ring_take(t_midiport **port, unsigned char **bytes, double *time, kro_int *count,
                  const t_workorigin **origin)
{
    if (s_ring_writers.load() != 0)
        return -1;
    std::unique_lock<std::mutex> lock(s_ring_lock, std::try_to_lock);
    if (!lock.owns_lock() || s_ring_read == s_ring_write)
        return -1;
    const unsigned char *p = s_ring + s_ring_read;
    t_midiport *from = nullptr;
    kro_int n = 0;
    double when = 0.0;
    const t_workorigin *sender = nullptr;
    std::memcpy(&from, p, sizeof from);
    std::memcpy(&n, p + 9, sizeof n);
    kro_int head = (p[8] & k_flag_stamp) ? k_head_stamped : k_head_timed;
    if (p[8] & k_flag_stamp)
        clock_getftime(&when);
    else
        std::memcpy(&when, p + 13, sizeof when);
    if (p[8] & k_flag_origin) {
        std::memcpy(&sender, p + head, sizeof sender);
        head += k_origin_size;
    }
    std::memcpy(t_ring_current, p + head, size_t(n));
    s_ring_read += head + n;
    if (s_ring_read >= k_ring_wrap)
        s_ring_read = 0;
    lock.unlock();
    if (g_kro_debug.load())
        post("got data %ld bytes port %ld", long(n), long(reinterpret_cast<intptr_t>(from)));
    *port = from;
    *bytes = t_ring_current;
    *time = when;
    *count = n;
    *origin = sender;
    return 0;
}

}  // namespace

kro_int sysmidi_rcvpacket(t_midiport **port, unsigned char **bytes, double *time, kro_int *count)
{
    t_midiport *from = nullptr;
    unsigned char *data = nullptr;
    double when = 0.0;
    kro_int n = 0;
    const t_workorigin *origin = nullptr;
    if (ring_take(&from, &data, &when, &n, &origin) != 0)
        return -1;
    if (port)
        *port = from;
    if (bytes)
        *bytes = data;
    if (time)
        *time = when;
    if (count)
        *count = n;
    return 0;
}

kro_int midiring_pollpacket(t_midiport **port, unsigned char **bytes, double *time, kro_int *count)
{
    const t_workorigin *origin = nullptr;
    if (ring_take(port, bytes, time, count, &origin) != 0)
        return -1;
    if (origin) {  // input of a loop inside the program: the sender's work goes on
        WorkOriginScope sender(origin);
        sched_midipacket(*port, *bytes, *time, *count);
        *port = nullptr;  // handed on: the poll has nothing more to do with it
        *count = 0;
    }
    return 0;
}

MidiSendScope::MidiSendScope(const t_workorigin *origin) : saved_(t_ring_sender) { t_ring_sender = origin; }
MidiSendScope::~MidiSendScope() { t_ring_sender = saved_; }

void sysmidi_critical_enter(void) { s_ring_lock.lock(); }
void sysmidi_critical_exit(void) { s_ring_lock.unlock(); }

kro_int midiring_refused(void) { return s_ring_refused.load(); }
kro_int midiring_writeposition(void) { return s_ring_write; }

void midiring_setpositions(kro_int read, kro_int write)
{
    std::lock_guard<std::mutex> lock(s_ring_lock);
    s_ring_read = read;
    s_ring_write = write;
}

void midihooks_clear(void)
{
    midiring_setpositions(0, 0);
    s_ring_refused.store(0);
}

kro_int midihooks_putpacket(t_midiport *port, const unsigned char *bytes, kro_int count, double time)
{
    if (!port || !bytes)
        return -2;
    return sysmidi_enqbigpacket(port, bytes, time, count, 0);
}

void midihooks_setusingdriver(kro_int using_driver) { s_ring_forcedriver.store(using_driver); }
kro_int midiring_forcedriver(void) { return s_ring_forcedriver.load(); }

//==============================================================================
// The input lists (kept by the kernel: kernel/midilists.cpp)

void midiring_link(t_linklist **list, t_object *x)
{
    if (!*list) {
        *list = linklist_new();
        linklist_flags(*list, LINKLIST_FLAG_REFERENCE);
    }
    linklist_insertindex(*list, x, 0);
}

void midiring_unlink(t_linklist **list, t_object *x)
{
    if (*list)
        linklist_chuckobject(*list, x);
}
