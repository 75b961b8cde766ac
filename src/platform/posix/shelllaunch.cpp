// shelllaunch.cpp - the opener started with posix_spawnp on an argument
// vector (never a shell); a detached thread reaps the child, as it reaps
// any other child handed to sysprim_reap.
#include "platform/shelllaunch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char **environ;

int sysprim_spawnattr_init(posix_spawnattr_t *attr)
{
    int err = posix_spawnattr_init(attr);
    if (err != 0)
        return err;
    // This process may ignore SIGPIPE and SIGXFSZ (writes to a FIFO whose
    // reader left, or past the file-size limit, fail instead); a program it
    // starts gets the usual dispositions back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    err = posix_spawnattr_setsigdefault(attr, &defaults);
    if (err == 0)
        err = posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF);
    if (err != 0)
        posix_spawnattr_destroy(attr);
    return err;
}

int sysprim_launch(const char *const *argv)
{
    pid_t pid = 0;
    posix_spawnattr_t attr;
    int err = sysprim_spawnattr_init(&attr);
    if (err != 0)
        return err;
    err = posix_spawnp(&pid, argv[0], nullptr, &attr, const_cast<char *const *>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        return err;
    sysprim_reap(pid);
    return 0;
}

void sysprim_reap(int pid)
{
    if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) == pid)
        return;
    try {
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    } catch (...) {
        // No thread: the child stays a zombie until the program ends.
    }
}
