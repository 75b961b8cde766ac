// timerwatch.cpp - the watch on the toolkit's timer thread (timerwatch.h).
#include "app/timerwatch.h"

#ifndef _WIN32
#include <juce_events/juce_events.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "kernel/consolequeue.h"
#include "kernel/sysfile_internal.h"
#include "kro/console.h"

namespace {

// Starts and joins a thread made as the toolkit makes its own (the default
// attributes): 0, or the error that kept it from starting.
int try_thread()
{
    pthread_t thread;
    const int err = pthread_create(
        &thread, nullptr, [](void *) -> void * { return nullptr; }, nullptr);
    if (err == 0)
        pthread_join(thread, nullptr);
    return err;
}

// A one-shot toolkit timer (its call proves the toolkit's thread runs) and
// a deadline on a timer file descriptor that the message loop polls.
class TimerWatch final : private juce::Timer {
public:
    TimerWatch() = default;
    ~TimerWatch() override
    {
        stopTimer();
        disarm();
    }

    void start()
    {
        fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (fd_ < 0)
            return;  // no descriptor left: the toolkit's timers go unwatched
        set_deadline();
        juce::LinuxEventLoop::registerFdCallback(fd_, [this](int) { deadline_passed(); });
        startTimer(1);
    }

private:
    // The toolkit's timers run: nothing more to watch.
    void timerCallback() override
    {
        stopTimer();
        disarm();
    }

    void deadline_passed()
    {
        uint64_t expirations = 0;
        if (read(fd_, &expirations, sizeof expirations) < 0 && errno == EAGAIN)
            return;  // woken with nothing due
        if (const int err = try_thread()) {
            give_up(err);
            return;
        }
        // A thread can be made now: the toolkit tries its own again (it
        // starts it from the message loop) and the watch waits once more.
        juce::Timer::callPendingTimersSynchronously();
        set_deadline();
    }

    void give_up(int err)
    {
        disarm();
        const std::string why = std::string("can't start the timer thread (") + sysfile_errortext(err) +
                                "): nothing can run, the run ends";
        const std::string line = "kroplay: " + why + "\n";
        consolequeue_write(2, line.data(), line.size());
        error("%s", why.c_str());
        if (auto *app = juce::JUCEApplicationBase::getInstance())
            app->setApplicationReturnValue(1);
        juce::JUCEApplicationBase::quit();
    }

    void set_deadline()
    {
        itimerspec when{};
        when.it_value.tv_sec = k_timerwatch_deadline_ms / 1000;
        when.it_value.tv_nsec = long(k_timerwatch_deadline_ms % 1000) * 1000000L;
        timerfd_settime(fd_, 0, &when, nullptr);
    }

    void disarm()
    {
        if (fd_ < 0)
            return;
        juce::LinuxEventLoop::unregisterFdCallback(fd_);
        close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;  // the deadline's timer descriptor, registered with the message loop; owned

    JUCE_DECLARE_NON_COPYABLE(TimerWatch)
};

TimerWatch *s_watch = nullptr;  // the one watch, from timerwatch_start to timerwatch_stop

}  // namespace

void timerwatch_start(void)
{
    if (s_watch)
        return;
    s_watch = new TimerWatch();
    s_watch->start();
}

void timerwatch_stop(void)
{
    delete s_watch;
    s_watch = nullptr;
}

#else

void timerwatch_start(void) {}
void timerwatch_stop(void) {}

#endif
