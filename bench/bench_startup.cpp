// bench_startup.cpp - kroplay as a process: the time from spawning it to the
// first console line on standard output, and to its exit after the patcher
// sends "quit" to "kro".
//
// A private temporary folder (mkdtemp, removed at exit) holds a hard link to
// (or a copy of) the kroplay built next to this program, an "init" start-up
// folder whose text file turns on mirroring of the console to standard
// output, and a copy of bench/quit.kropat, a patcher of three boxes:
// loadbang -> print, and loadbang -> an "if" that sends "quit" to "kro" (the
// Windows start-up loop, bench/winstart/run.sh, runs the same document). No
// display is used: the program opens no window. Times are wall-clock per run
// (manual time).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The staging folder; made once, removed at exit.
struct Staging {
    fs::path dir;      // the temporary folder
    fs::path program;  // dir/kroplay
    fs::path patcher;  // dir/bench.kropat

    Staging()
    {
        char tmpl[] = "/tmp/kro_bench_startup.XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir = tmpl;
        fs::path built = fs::read_symlink("/proc/self/exe").parent_path() / "kroplay";
        program = dir / "kroplay";
        std::error_code ec;
        fs::create_hard_link(built, program, ec);
        if (ec)
            fs::copy_file(built, program, ec);
        fs::create_directories(dir / "init");
        std::ofstream(dir / "init" / "mirror.txt") << "kro setmirrortoconsole 1;\n";
        patcher = dir / "bench.kropat";
        fs::copy_file(fs::path(KRO_BENCH_DIR) / "quit.kropat", patcher, ec);
    }
    ~Staging()
    {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

Staging &staging()
{
    static Staging s;
    return s;
}

using Clock = std::chrono::steady_clock;

// One run: seconds from spawn to the first byte on standard output and to
// the exit. False when the program could not be run or did not exit 0.
bool run_once(double *to_first_line, double *to_exit)
{
    Staging &s = staging();
    std::string prog = s.program.string(), doc = s.patcher.string();
    char *argv[] = {prog.data(), doc.data(), nullptr};
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addclose(&actions, pipefd[1]);
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (failed) {
        close(pipefd[0]);
        return false;
    }
    char buf[256];
    bool first = true;
    for (;;) {
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n <= 0)
            break;
        if (first) {
            *to_first_line = std::chrono::duration<double>(Clock::now() - start).count();
            first = false;
        }
    }
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *to_exit = std::chrono::duration<double>(Clock::now() - start).count();
    return !first && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Times runs of the program: the time to the first console line, or with
// to_exit the time to the exit.
void time_runs(benchmark::State &state, bool to_exit)
{
    if (staging().dir.empty()) {
        state.SkipWithError("no staging folder");
        return;
    }
    for (auto _ : state) {
        double first = 0, exit = 0;
        if (!run_once(&first, &exit)) {
            state.SkipWithError("kroplay did not print and exit 0");
            return;
        }
        state.SetIterationTime(to_exit ? exit : first);
    }
}

void BM_KroplayToFirstLine(benchmark::State &state) { time_runs(state, false); }
void BM_KroplayToExitAfterQuit(benchmark::State &state) { time_runs(state, true); }
BENCHMARK(BM_KroplayToFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KroplayToExitAfterQuit)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
