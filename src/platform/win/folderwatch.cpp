// folderwatch.cpp - folder change notifications on Windows: one reader
// thread for the process, made on the first subscription and kept; each
// subscription reads its folder's changes (ReadDirectoryChangesW) with a
// completion routine, which runs on the reader thread while it sleeps
// alertably.
//
// Invariant: every directory read is issued, re-issued and cancelled on the
// reader thread (work is handed to it as asynchronous procedure calls), so
// completion routines and those calls never run at the same time. The
// alive flag is read and cleared under s_lock, and notify is called under
// s_lock, so no call follows folderwatch_remove's return. A subscription is
// freed on the reader thread once no read of it is pending. The reader is
// never joined, so the lock is never destroyed, and once the process begins
// to exit no subscription is called again: what they touch may be gone.
#include "platform/folderwatch.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "platform/win/wide.h"

struct folderwatch {
    HANDLE dir = INVALID_HANDLE_VALUE;  // the folder, opened for overlapped listing
    OVERLAPPED ov{};                    // hEvent carries this record (completion routines use no event)
    alignas(DWORD) char buffer[16384];  // the changes of one batch (only their arrival counts)
    t_folderwatch_notify notify = nullptr;
    void *arg = nullptr;                // handed to notify; not owned
    bool alive = true;                  // under s_lock: cleared by folderwatch_remove
    bool pending = false;               // a read is issued (reader thread only)
    bool armed_ok = false;              // the first read's outcome, for folderwatch_add
    HANDLE armed = nullptr;             // set once the first read was tried
};

namespace {

std::mutex &s_lock = *new std::mutex;  // guards alive, s_exiting and the calls of notify; never freed
bool s_exiting = false;                 // the process is ending: no more calls
HANDLE s_reader = nullptr;      // the reader thread, once made (under s_start)
std::once_flag s_start;

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

void release(folderwatch *w)
{
    CloseHandle(w->dir);
    delete w;
}

void CALLBACK completed(DWORD err, DWORD bytes, LPOVERLAPPED ov);

// Issues the next read of the folder's changes (reader thread).
bool arm(folderwatch *w)
{
    w->pending = ReadDirectoryChangesW(w->dir, w->buffer, sizeof w->buffer, FALSE, kFilter, nullptr, &w->ov,
                                       completed) != 0;
    return w->pending;
}

void CALLBACK completed(DWORD err, DWORD bytes, LPOVERLAPPED ov)
{
    auto *w = static_cast<folderwatch *>(ov->hEvent);
    w->pending = false;
    bool alive;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        alive = w->alive;
        // Any batch, an overflowed one (no bytes) and the folder's own end
        // (an error) all count as a change.
        if (alive && !s_exiting && err != ERROR_OPERATION_ABORTED)
            w->notify(w->arg);
    }
    if (!alive)
        release(w);
    else if (err == ERROR_SUCCESS)
        arm(w);  // a folder that went away is not read again; its record waits for the remove
}

void CALLBACK apc_arm(ULONG_PTR p)
{
    auto *w = reinterpret_cast<folderwatch *>(p);
    w->armed_ok = arm(w);
    SetEvent(w->armed);
}

void CALLBACK apc_remove(ULONG_PTR p)
{
    auto *w = reinterpret_cast<folderwatch *>(p);
    if (w->pending)
        CancelIoEx(w->dir, &w->ov);  // the completion routine frees it
    else
        release(w);
}

// Run when the process ends: waits for a call in progress, and stops the
// calls that would follow.
void stop_at_exit()
{
    std::lock_guard<std::mutex> hold(s_lock);
    s_exiting = true;
}

unsigned long __stdcall reader_main(void *)
{
    for (;;)
        SleepEx(INFINITE, TRUE);
}

}  // namespace

folderwatch *folderwatch_add(const char *folder, t_folderwatch_notify notify, void *arg, int *status)
{
    int ignored = 0;
    int &err = status ? *status : ignored;
    std::call_once(s_start, [] {
        if (std::atexit(stop_at_exit) == 0)
            s_reader = CreateThread(nullptr, 0, reader_main, nullptr, 0, nullptr);
    });
    if (!s_reader) {
        err = EAGAIN;
        return nullptr;
    }
    std::wstring wide = utf8_to_wide(folder);
    HANDLE dir = wide.empty() ? INVALID_HANDLE_VALUE
                              : CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        err = ENOENT;
        return nullptr;
    }
    auto *w = new (std::nothrow) folderwatch;
    HANDLE armed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!w || !armed) {
        CloseHandle(dir);
        if (armed)
            CloseHandle(armed);
        delete w;
        err = ENOMEM;
        return nullptr;
    }
    w->dir = dir;
    w->ov.hEvent = w;
    w->notify = notify;
    w->arg = arg;
    w->armed = armed;
    bool ok = QueueUserAPC(apc_arm, s_reader, reinterpret_cast<ULONG_PTR>(w)) != 0;
    if (ok)
        WaitForSingleObject(armed, INFINITE);
    CloseHandle(armed);
    w->armed = nullptr;
    if (!ok || !w->armed_ok) {
        err = ENOTDIR;
        release(w);
        return nullptr;
    }
    return w;
}

void folderwatch_remove(folderwatch *w)
{
    if (!w)
        return;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        w->alive = false;
    }
    QueueUserAPC(apc_remove, s_reader, reinterpret_cast<ULONG_PTR>(w));
}
