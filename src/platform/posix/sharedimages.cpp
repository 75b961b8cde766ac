// sharedimages.cpp - the window images the program shares with the X server
// are its user's alone from the moment they exist, and go with the program,
// however it ends.
//
// The toolkit draws each window into an image in a shared memory segment the
// X server attaches too. It makes the segment readable and writable by every
// user of the machine and marks it for removal only when it destroys the
// image: any local user could read or change what the windows show, and a
// program ended by a signal or a crash left its segments in the system for
// good (the system's table of them fills, and programs then draw without
// them).
//
// The toolkit is built into the program, and every program linked with the
// platform has its calls of shmget and shmat bound to the two functions below
// (-Wl,--wrap, CMakeLists.txt), before it can make its first image, whatever
// window makes it and whenever:
// - a private segment is made with its owner's read and write bits only, so
//   that it is never open to another user, not even for a moment;
// - such a segment is marked for removal as soon as the program has attached
//   it, before it asks the server to attach it too: Linux lets a process
//   attach a segment so marked while anyone holds it, and the server, on the
//   same machine, is one. The system then keeps the segment while the program
//   or the server holds it, and lets it go when the last of the two does: the
//   toolkit detaching the image, or the program ending, however, and the
//   server seeing its connection end.
// The toolkit's own removal, when it destroys the image, finds the segment
// marked or gone already, which does no harm. A server that cannot tell who
// the program's user is (a connection through the network) refuses to attach
// a segment open to its owner alone; the toolkit finds that out with its
// first test image and then draws without shared segments.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <mutex>
#include <vector>

extern "C" {
int __real_shmget(key_t key, size_t size, int flags);
void *__real_shmat(int id, const void *address, int flags);
int __wrap_shmget(key_t key, size_t size, int flags);
void *__wrap_shmat(int id, const void *address, int flags);
}

namespace {

// The private segments made and not attached yet.
std::mutex s_lock;
std::vector<int> s_unattached;

}  // namespace

int __wrap_shmget(key_t key, size_t size, int flags)
{
    const bool made_private = key == IPC_PRIVATE && (flags & IPC_CREAT);
    if (made_private)
        flags = (flags & ~0777) | (flags & 0600);
    const int id = __real_shmget(key, size, flags);
    if (made_private && id >= 0) {
        std::lock_guard<std::mutex> hold(s_lock);
        s_unattached.push_back(id);
    }
    return id;
}

void *__wrap_shmat(int id, const void *address, int flags)
{
    void *const attached = __real_shmat(id, address, flags);
    bool made_here = false;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        auto found = std::find(s_unattached.begin(), s_unattached.end(), id);
        if (found != s_unattached.end()) {
            s_unattached.erase(found);
            made_here = true;
        }
    }
    if (made_here && attached != reinterpret_cast<void *>(-1))
        shmctl(id, IPC_RMID, nullptr);
    return attached;
}
