// windowproc.cpp - program windows' procedure and floating-window stacking.
#include "platform/win/windowproc.h"

#include <vector>

#include "kro/sysmem.h"
#include "platform/win/menubar.h"

namespace {

// One block per subclassed window, allocated by jwind_subclass and freed by jwind_unsubclass;
// jwind itself is only passed back to the callbacks.
struct t_jwnddata {
    void *jwind;
    WNDPROC previous;
};

t_jwind_procs s_procs = {};
bool s_active = false;     // the last WM_ACTIVATEAPP state seen
kro_int s_restacks = 0;

t_jwnddata *data_of(HWND window) { return static_cast<t_jwnddata *>(GetPropW(window, JWIND_PROPERTY)); }

// A bar laid out on one row without ">>" keeps to one row in a window no
// narrower and of the same frame: nothing to measure for such a change. (A
// minimised window's size is not the one its bar was laid out for.)
bool stays_on_one_row(HWND window, const WINDOWPOS &pos)
{
    HMENU bar = GetMenu(window);
    RECT now;
    // cx is the outer width, hence the comparison with GetWindowRect: from 800 wide, 900 can skip
    // the measuring, 700 cannot.
    return bar && !(pos.flags & SWP_FRAMECHANGED) && !IsIconic(window) && GetWindowRect(window, &now) &&
           pos.cx >= now.right - now.left && !jwind_getoverflowmenu(bar) && jwind_menubaronerow(window);
}

}  // namespace

void jwind_setprocs(const t_jwind_procs *procs) { s_procs = procs ? *procs : t_jwind_procs{}; }

kro_int jwind_subclass(HWND window, void *jwind)
{
    // A second subclassing would save jwind_subclassproc as its own previous procedure, and
    // forwarding a message would then recurse without end.
    if (!window || data_of(window))
        return -1;
    auto *d = static_cast<t_jwnddata *>(sysmem_newptrclear(sizeof(t_jwnddata)));
    if (!d)
        return -1;
    d->jwind = jwind;
    d->previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // The property goes in before the procedure, which answers 0 to every message when it finds no
    // data.
    SetPropW(window, JWIND_PROPERTY, d);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(jwind_subclassproc));
    return 0;
}

void jwind_unsubclass(HWND window)
{
    t_jwnddata *d = data_of(window);
    if (!d)
        return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(d->previous));
    RemovePropW(window, JWIND_PROPERTY);
    sysmem_freeptr(d);
}

kro_int jwind_restackcount(void) { return s_restacks; }

void jwind_restackfloaters(kro_int active)
{
    ++s_restacks;
    // The thread's top-level windows from the top of the z-order.
    std::vector<HWND> all, tools;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
        if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId())
            all.push_back(w);
    HWND anchor = nullptr;
    for (HWND w : all) {
        // Windows are inserted behind a given handle, so the anchor is the window directly above
        // the one with the menu bar.
        if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)
            tools.push_back(w);
        else if (!anchor && GetMenu(w))
            anchor = GetWindow(w, GW_HWNDPREV);
    }
    if (!anchor)
        anchor = GetForegroundWindow() ? GetForegroundWindow() : HWND_BOTTOM;
    if (tools.empty())
        return;
    // Room for two entries per tool window: one sets its topmost state, the other its place.
    HDWP batch = BeginDeferWindowPos(int(tools.size() * 2));
    const UINT flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
    for (HWND t : tools) {
        // A failed DeferWindowPos returns null and the batch is lost, so each later step tests it
        // first.
        if (batch)
            batch = DeferWindowPos(batch, t, active ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
        if (batch && anchor != t)
            batch = DeferWindowPos(batch, t, anchor, 0, 0, 0, 0, flags);
        // Each tool goes behind the one before, which keeps their order: anchor A with tools T1,
        // T2 gives A, T1, T2.
        anchor = t;
    }
    if (batch)
        EndDeferWindowPos(batch);
}

LRESULT CALLBACK jwind_subclassproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    t_jwnddata *d = data_of(window);
    if (!d)
        return 0;
    // Copied out because WM_DESTROY frees d before the message is forwarded.
    WNDPROC previous = d->previous;
    switch (message) {
    case WM_DESTROY:
        jwind_unsubclass(window);
        return CallWindowProcW(previous, window, message, wparam, lparam);
    case WM_ACTIVATEAPP:
        // Each top-level window of the application gets this message; only the first to report a
        // change restacks.
        if ((wparam != 0) != s_active) {
            jwind_restackfloaters(wparam != 0);
            s_active = wparam != 0;
        }
        break;
    case WM_WINDOWPOSCHANGING: {
        // The previous procedure may still alter the proposed size, so the bar is fitted to what
        // it leaves.
        LRESULT r = CallWindowProcW(previous, window, message, wparam, lparam);
        const auto *pos = reinterpret_cast<const WINDOWPOS *>(lparam);
        if (pos && !(pos->flags & SWP_NOSIZE) && !stays_on_one_row(window, *pos))
            jwind_fitmenubar(window, pos->cx, pos->cy);
        return r;
    }
    case WM_COMMAND: {
        kro_int id = LOWORD(wparam);
        // Without a bar no menu opening has refreshed the item states, so that happens here. Only
        // 0 drops the command; -1, an id without an item, still goes through.
        if (!GetMenu(window)) {
            if (s_procs.updatemenu)
                s_procs.updatemenu(nullptr, d->jwind);
            if (s_procs.itemenabled && s_procs.itemenabled(id) == 0)
                return 0;
        }
        if (s_procs.process)
            s_procs.process(id, d->jwind);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wparam itself, so they are masked off before
        // comparing.
        if ((wparam & 0xFFF0) == SC_CLOSE && s_procs.hasclosebutton && !s_procs.hasclosebutton(d->jwind))
            return 0;
        break;
    case WM_INITMENUPOPUP:
        if (s_procs.updatemenu)
            s_procs.updatemenu(reinterpret_cast<HMENU>(wparam), d->jwind);
        return 0;
    case WM_MENUSELECT:
        // For a popup the low word is an index, not an id. The 0xFFFF flags of a closing menu
        // contain MF_POPUP too and are skipped. Disabled items (0) still show their clue.
        if (!(HIWORD(wparam) & MF_POPUP) && s_procs.showclue && s_procs.itemenabled &&
            s_procs.itemenabled(LOWORD(wparam)) >= 0)
            s_procs.showclue(LOWORD(wparam));
        break;
    default:
        break;
    }
    return CallWindowProcW(previous, window, message, wparam, lparam);
}
