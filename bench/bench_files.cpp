// bench_files.cpp - the file services against their yardsticks.
//
// Asynchronous reads: a 256 MiB file (written and synced once) read whole in
// 64 KiB and 4 KiB requests, queued (up to 1,024 in flight) or each waited
// for, beside pread(2) with the same POSIX_FADV_DONTNEED after every read.
// Every pass starts with the file's pages dropped, so that both sides start
// from the device. Throughput is bytes per second.
//
// Watching: a file renamed into a watched folder, until "filechanged" reaches
// the owner with the program's idle tick (kro_tick every 2 ms, the scheduler's
// timer running), beside a bare inotify reader thread that wakes on the same
// rename: p50, p99 and max over 1,000 renames (ms). A polled file rewritten
// at a random moment, until its report (8 samples, up to 1,500 ms each).
// One poll of 1,000 watched files beside 1,000 stat(2) calls.
//
// The temporary files live in a private mkdtemp folder removed at exit.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "kro/asyncfile.h"
#include "kro/class.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/filewatcher.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/systimer.h"
#include "kro/tick.h"

#include "latency.h"
#include "kernel/sched_internal.h"
#include "kernel/systimer_internal.h"
#include "kernel/qelem_internal.h"
#include "kernel/tick_internal.h"

namespace {

constexpr int64_t k_big = int64_t(256) << 20;
constexpr int k_in_flight = 1024;
constexpr int k_renames = 1000;
constexpr int k_tick_ms = 2;

// The private folder and the big file; made once, removed at exit.
struct Place {
    std::string root;
    int16_t path = 0;

    Place()
    {
        kro_startup_kernel();
        char pattern[] = "/tmp/kro_bench_files_XXXXXX";
        root = mkdtemp(pattern);
        char name[KRO_FILENAME_MAX];
        path_frompathname(root.c_str(), &path, name);
        std::vector<char> block(1 << 20, 'k');
        int fd = open((root + "/big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int64_t i = 0; i < k_big; i += int64_t(block.size()))
            benchmark::DoNotOptimize(write(fd, block.data(), block.size()));
        fsync(fd);  // clean pages, which the advice below can drop
        close(fd);
    }
    ~Place() { std::filesystem::remove_all(root); }
};

Place &place()
{
    static Place p;
    return p;
}

//==============================================================================
// Asynchronous reads.

// Every chunk read into one of `buffers` buffers in turn: 1, which stays in
// the cache, or the k_in_flight that the queued reads below fill, where the
// copies out of the page cache land in as much memory as theirs do (64 MiB
// at 64 KiB, far beyond the caches).
void BM_PreadDontNeed(benchmark::State &state)
{
    size_t chunk = size_t(state.range(0)), buffers = size_t(state.range(1));
    std::vector<char> buffer(chunk * buffers);
    int fd = open((place().root + "/big.bin").c_str(), O_RDONLY);
    for (auto _ : state) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // every pass starts from the device
        size_t slot = 0;
        for (off_t at = 0; at < k_big; at += off_t(chunk)) {
            ssize_t n = pread(fd, buffer.data() + slot * chunk, chunk, at);
            posix_fadvise(fd, at, n, POSIX_FADV_DONTNEED);
            slot = (slot + 1) % buffers;
        }
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * k_big);
}

// Completions are counted without a lock; the last of a batch wakes the
// queuing thread, so that the measurement adds no wake-up per request.
std::mutex g_done_mutex;
std::condition_variable g_done_cv;
std::atomic<int> g_done{0};
int g_batch = 0;  // written before the batch is queued

void count_done(t_asyncfile_params *)
{
    if (g_done.fetch_add(1) + 1 == g_batch) {
        std::lock_guard<std::mutex> lock(g_done_mutex);
        g_done_cv.notify_one();
    }
}

void BM_AsyncRead(benchmark::State &state)
{
    size_t chunk = size_t(state.range(0));
    bool wait = state.range(1) != 0;
    t_asyncfile *f = nullptr;
    asyncfile_create("big.bin", place().path, 1, 0, &f, 0);
    std::vector<char> buffer(chunk * k_in_flight);
    std::vector<t_asyncfile_params> params(k_in_flight);
    for (auto _ : state) {
        posix_fadvise(int(f->file->fs_file), 0, 0, POSIX_FADV_DONTNEED);
        for (int64_t at = 0; at < k_big; at += int64_t(chunk) * g_batch) {
            g_batch = int(std::min<int64_t>(k_in_flight, (k_big - at) / int64_t(chunk)));
            g_done = 0;
            for (int i = 0; i < g_batch; i++) {
                t_asyncfile_params &p = params[size_t(i)];
                p = {};
                p.file = f;
                p.buffer = buffer.data() + size_t(i) * chunk;
                p.count = kro_int(chunk);
                p.position = at + int64_t(i) * int64_t(chunk);
                p.flags = wait ? ASYNCFILE_FLAG_WAIT : 0;
                p.callback = count_done;
                asyncfile_read(&p);
            }
            std::unique_lock<std::mutex> lock(g_done_mutex);
            g_done_cv.wait(lock, [] { return g_done.load() == g_batch; });
        }
    }
    asyncfile_close(f);
    state.SetBytesProcessed(int64_t(state.iterations()) * k_big);
}

//==============================================================================
// Watching a folder.

std::atomic<int> g_reports{0};
std::atomic<double> g_report_ms{0};  // when the last report reached the owner

struct t_owner {
    t_object ob;
};

void owner_filechanged(t_owner *, const char *, kro_word)
{
    g_report_ms = monotonic_ms();
    g_reports++;
}

t_object *owner_new()
{
    static t_class *const c = [] {
        t_class *k = class_new("bench_fw_owner", nullptr, nullptr, kro_int(sizeof(t_owner)), nullptr, 0);
        class_addmethod(k, kro_native::as_method(owner_filechanged), "filechanged", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

void report_latencies(benchmark::State &state, const std::vector<double> &latencies)
{
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
}

// Runs the idle tick every 2 ms (to absolute deadlines) until the report
// count passes `before` or `limit_ms` passed: the time of the report (ms),
// or of the end when none came.
double tick_until_report(int before, double limit_ms)
{
    double start = monotonic_ms();
    g_report_ms = 0;
    double deadline = start;
    while (g_reports.load() <= before && monotonic_ms() - start < limit_ms) {
        kro_tick();
        deadline += k_tick_ms;
        double wait = deadline - monotonic_ms();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wait * 1000)));
    }
    return g_reports.load() > before ? g_report_ms.load() : monotonic_ms();
}

void rename_in(const std::string &folder, int i)
{
    std::string from = place().root + "/r" + std::to_string(i);
    std::ofstream(from) << "x";
    std::rename(from.c_str(), (folder + "/r" + std::to_string(i)).c_str());
}

// Starts the scheduler's timer (its time starts again at 0) and moves the
// scheduler to that time before anything sets a clock.
void start_timer()
{
    systimer_start();
    kro_tick();
}

void BM_WatchRenameLatency(benchmark::State &state)
{
    std::string folder = place().root + "/watched";
    std::filesystem::create_directories(folder);
    char name[KRO_FILENAME_MAX];
    int16_t path = 0;
    path_frompathname(folder.c_str(), &path, name);
    t_object *owner = owner_new();
    t_object *watcher = filewatcher_new(owner, path, "");
    start_timer();
    filewatcher_start(watcher);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < k_renames; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a later folder date each time
            tick_until_report(g_reports.load(), 10);                    // nothing pending
            int before = g_reports.load();
            double t0 = monotonic_ms();
            rename_in(folder, i);
            latencies.push_back(tick_until_report(before, 1000) - t0);
        }
    }
    systimer_stop();
    object_free(watcher);
    object_free(owner);
    std::filesystem::remove_all(folder);
    report_latencies(state, latencies);
}

void BM_InotifyRenameLatency(benchmark::State &state)
{
    std::string folder = place().root + "/bare";
    std::filesystem::create_directories(folder);
    int fd = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_ATTRIB);
    std::atomic<double> seen{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && read(fd, buffer, sizeof buffer) > 0)
                seen = monotonic_ms();
        }
    });
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < k_renames; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            seen = 0;
            double t0 = monotonic_ms();
            rename_in(folder, i);
            while (seen.load() == 0)
                std::this_thread::yield();
            latencies.push_back(seen.load() - t0);
        }
    }
    stop = true;
    reader.join();
    close(fd);
    std::filesystem::remove_all(folder);
    report_latencies(state, latencies);
}

//==============================================================================
// Polled files.

void BM_WatchFilePollLatency(benchmark::State &state)
{
    std::string file = place().root + "/polled.txt";
    std::ofstream(file) << "0";
    char name[KRO_FILENAME_MAX];
    int16_t path = 0;
    path_frompathname(file.c_str(), &path, name);
    t_object *owner = owner_new();
    t_object *watcher = filewatcher_new(owner, path, name);
    start_timer();
    filewatcher_start(watcher);
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < 8; i++) {
            tick_until_report(g_reports.load(), double(random() % 1500));  // a random moment of the period
            int before = g_reports.load();
            double t0 = monotonic_ms();
            std::ofstream(file) << i;
            latencies.push_back(tick_until_report(before, 3000) - t0);
        }
    }
    systimer_stop();
    object_free(watcher);
    object_free(owner);
    report_latencies(state, latencies);
}

constexpr int k_polled = 1000;

// The folder of 1,000 files, made once.
const std::string &polled_folder()
{
    static const std::string folder = [] {
        std::string f = place().root + "/many";
        std::filesystem::create_directories(f);
        for (int i = 0; i < k_polled; i++)
            std::ofstream(f + "/f" + std::to_string(i)) << "x";
        return f;
    }();
    return folder;
}

void BM_Poll1000WatchedFiles(benchmark::State &state)
{
    const std::string &folder = polled_folder();
    char name[KRO_FILENAME_MAX];
    int16_t path = 0;
    path_frompathname(folder.c_str(), &path, name);
    t_object *owner = owner_new();
    std::vector<t_object *> watchers;
    kro_int oldpoll = 0, oldqueue = 0;
    sched_setpollthrottle(2 * k_polled, &oldpoll);
    sched_setqueuethrottle(2 * k_polled, &oldqueue);
    double logical = kro_clock_gettime();
    for (int i = 0; i < k_polled; i++) {
        watchers.push_back(filewatcher_new(owner, path, ("f" + std::to_string(i)).c_str()));
        filewatcher_start(watchers.back());
    }
    systimer_settime(logical);
    sched_poll();
    sched_dequeue();  // every watcher checked once: its next poll in 1,500 ms
    for (auto _ : state) {
        logical += FILEWATCHER_POLL_MS;
        systimer_settime(logical);
        sched_poll();     // 1,000 clocks come due
        sched_dequeue();  // 1,000 checks: one date each, the next poll set
    }
    for (t_object *w : watchers)
        object_free(w);
    object_free(owner);
    sched_setpollthrottle(oldpoll, nullptr);
    sched_setqueuethrottle(oldqueue, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * k_polled);
}

void BM_Stat1000Files(benchmark::State &state)
{
    const std::string &folder = polled_folder();
    std::vector<std::string> names;
    for (int i = 0; i < k_polled; i++)
        names.push_back(folder + "/f" + std::to_string(i));
    struct stat st;
    for (auto _ : state)
        for (const std::string &n : names)
            benchmark::DoNotOptimize(stat(n.c_str(), &st));
    state.SetItemsProcessed(int64_t(state.iterations()) * k_polled);
}

}  // namespace

BENCHMARK(BM_PreadDontNeed)
    ->ArgNames({"chunk", "buffers"})
    ->Args({64 << 10, 1})
    ->Args({4 << 10, 1})
    ->Args({64 << 10, k_in_flight})
    ->Args({4 << 10, k_in_flight})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AsyncRead)
    ->ArgNames({"chunk", "wait"})
    ->Args({64 << 10, 0})
    ->Args({64 << 10, 1})
    ->Args({4 << 10, 0})
    ->Args({4 << 10, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InotifyRenameLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WatchRenameLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WatchFilePollLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Poll1000WatchedFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stat1000Files)->Unit(benchmark::kMicrosecond);
