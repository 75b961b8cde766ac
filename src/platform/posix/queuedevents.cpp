// queuedevents.cpp - events left in the toolkit's X queue handled at once (see
// queuedevents.h).
//
// Xlib calls a program's "after" function at the end of each call that sends
// the server a request. Ours only notes, by a count on an event descriptor
// the toolkit's loop watches, that the request left events queued: it may run
// on any thread, inside the toolkit's reading or outside it, where nothing
// may be handled. On the message thread the note's callback looks again and,
// when events still wait, sends the toolkit's own message window an event of
// no meaning: its arrival makes the connection readable, and the toolkit's
// reading handles every queued event before it (it drops that one). The
// callback's own requests make no note. Now and then (after many requests
// without an answer) Xlib runs its own sequence check in place of the after
// function for one call; what that call left queued is noted at the next
// request, which the focus watcher makes four times a second. The calls are
// taken from the toolkit's own Xlib (toolkitxlib.h).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/toolkitxlib.h"
#include "platform/queuedevents.h"

namespace juce {
extern ::Window juce_messageWindowHandle;  // the toolkit's unmapped window, whose events it drops
}

namespace {

using AfterFunction = int (*)(::Display *);
using SetAfter = AfterFunction (*)(::Display *, AfterFunction);
using EventsQueued = int (*)(::Display *, int);
using SendEvent = Status (*)(::Display *, ::Window, Bool, long, XEvent *);
using Flush = int (*)(::Display *);

::Display *s_display = nullptr;
AfterFunction s_previous = nullptr;  // the after function we replaced, if any
EventsQueued s_queued = nullptr;
SendEvent s_send = nullptr;
Flush s_flush = nullptr;
int s_note = -1;                        // the event descriptor
thread_local bool s_sending = false;  // this thread runs the callback's own requests

// Any thread, at the end of Xlib's call (the connection unlocked): nothing
// here may send a request.
int after(::Display *display)
{
    if (s_previous)
        s_previous(display);
    // Asked with the lock: it also takes in the events the call read but
    // left with the connection's lower layer, which the queue's length alone
    // does not count yet. The question sends no request.
    if (!s_sending && s_queued(display, QueuedAlready) > 0) {
        const uint64_t one = 1;
        (void)!write(s_note, &one, sizeof one);
    }
    return 0;
}

// Message thread: the note read; a wake-up sent while events still wait.
void noted()
{
    uint64_t count = 0;
    (void)!read(s_note, &count, sizeof count);
    // A note can outlive the connection, which the toolkit closes at its end.
    auto *system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (!system || system->getDisplay() != s_display)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (s_queued(s_display, QueuedAlready) <= 0)
        return;
    s_sending = true;
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = s_display;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = None;
    wake.xclient.format = 32;
    s_send(s_display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    s_flush(s_display);
    s_sending = false;
}

}  // namespace

kro_int queuedevents_install(void)
{
    static int s_answer = -1;  // -1: not installed yet
    if (s_answer >= 0)
        return s_answer;
    s_answer = 0;
    ::Display *display = nullptr;
    auto set = reinterpret_cast<SetAfter>(toolkitxlib_function("XSetAfterFunction", &display));
    s_queued = reinterpret_cast<EventsQueued>(toolkitxlib_function("XEventsQueued", &display));
    s_send = reinterpret_cast<SendEvent>(toolkitxlib_function("XSendEvent", &display));
    s_flush = reinterpret_cast<Flush>(toolkitxlib_function("XFlush", &display));
    if (!set || !s_queued || !s_send || !s_flush || !display || !juce::juce_messageWindowHandle)
        return 0;
    s_note = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s_note < 0)
        return 0;
    s_display = display;
    juce::LinuxEventLoop::registerFdCallback(s_note, [](int) { noted(); });
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        s_previous = set(display, after);
    }
    s_answer = 1;
    return s_answer;
}
