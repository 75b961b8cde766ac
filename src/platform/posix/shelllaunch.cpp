// shelllaunch.cpp - the opener started with posix_spawnp on an argument
// vector (never a shell); a detached thread reaps the child, as it reaps
// any other child handed to sysprim_reap.
#include "platform/shelllaunch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char **environ;

int sysprim_launch(const char *const *argv)
{
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ);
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
