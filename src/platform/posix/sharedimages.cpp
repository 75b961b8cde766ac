// sharedimages.cpp - shared window images marked for removal once the X
// server holds them (see sharedimages.h), through the toolkit's own table of
// Xlib functions.
//
// The table's function that asks the server to attach a segment is wrapped:
// after the toolkit's call, a round trip makes sure the server has attached
// it, then the segment is made the user's alone and marked for removal. The
// system keeps a marked segment while anyone holds it; the toolkit's own
// removal, when it destroys the image, then finds it marked already, which
// does no harm. The server lets the segment go when the toolkit detaches it,
// or when the program's connection ends.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/display.h"
#include "platform/sharedimages.h"

namespace {

juce::X11Symbols::XShmAttach s_attach = nullptr;  // the toolkit's, once wrapped

Bool attach(::Display *display, XShmSegmentInfo *segment)
{
    const Bool attached = s_attach(display, segment);
    if (!attached || !segment || segment->shmid < 0)
        return attached;
    juce::X11Symbols::getInstance()->xSync(display, False);
    shmid_ds state{};
    if (shmctl(segment->shmid, IPC_STAT, &state) == 0) {
        state.shm_perm.mode = 0600;
        shmctl(segment->shmid, IPC_SET, &state);
    }
    shmctl(segment->shmid, IPC_RMID, nullptr);
    return attached;
}

}  // namespace

kro_int sharedimages_install(void)
{
    if (!display_available() || !juce::XWindowSystem::getInstance()->getDisplay())
        return 0;
    auto *x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x11->xShmAttach != attach) {
        s_attach = x11->xShmAttach;
        x11->xShmAttach = attach;
    }
    return 1;
}
