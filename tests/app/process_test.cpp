// process_test.cpp - kroplay end to end, as a process: the built program is
// run on a fixture patcher and its standard output and exit code are checked.
//
// The program finds its start-up folders next to its executable, so each run
// uses a staging folder holding a hard link to (or a copy of) the built
// kroplay and, when wanted, an "init" folder whose text file sends
// "setmirrortoconsole 1" to "kro". Without a display the program runs as it
// is; it opens no window for these fixtures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/kernel_env.h"
extern char **environ;

namespace {

namespace fs = std::filesystem;

// Longest a run may take before the test gives up on it and kills it (a
// safety net for a program that never quits; normal runs end in well under
// a second, the large document's in seconds even in the checked build).
constexpr int k_run_limit_ms = 300000;

// What one run of the program gave.
struct RunResult {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error (for failure messages)
    int status = -1;  // exit code; -1 when it did not exit normally
};

fs::path fixture(const char *name) { return fs::path(KRO_FIXTURES_DIR) / "app" / name; }

// The kroplay built next to this test program.
fs::path built_kroplay() { return fs::read_symlink("/proc/self/exe").parent_path() / "kroplay"; }

// A folder holding the program (hard link, else copy), its interface files
// and, with mirror, the fixture's "init" start-up folder. Removed with the object.
class Staging {
public:
    explicit Staging(bool mirror)
    {
        dir_ = built_kroplay().parent_path() / ("process_test." + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::error_code ec;
        fs::create_hard_link(built_kroplay(), program(), ec);
        if (ec)
            fs::copy_file(built_kroplay(), program());
        if (mirror)
            fs::copy(fixture("init"), dir_ / "init", fs::copy_options::recursive);
        fs::create_directory_symlink(built_kroplay().parent_path() / "interfaces", dir_ / "interfaces", ec);
    }
    ~Staging() { fs::remove_all(dir_); }
    fs::path program() const { return dir_ / "kroplay"; }

private:
    fs::path dir_;  // the staging folder, inside the build folder
};

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Reads fd to its end, killing pid when the run limit passes first.
std::string drain(int fd, pid_t pid)
{
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_run_limit_ms);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

// Runs program with args (no shell) in the working directory cwd (empty:
// this one); standard input is empty.
RunResult run(const fs::path &program, const std::vector<std::string> &args, const fs::path &cwd = {})
{
    RunResult r;
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipefd[2];
    if (pipe(pipefd) != 0)
        return r;
    const fs::path errfile = fs::temp_directory_path() / ("process_test_stderr." + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addclose(&actions, pipefd[1]);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (failed == 0) {
        r.out = drain(pipefd[0], pid);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipefd[0]);
    r.err = read_file(errfile);
    fs::remove(errfile);
    return r;
}

class ProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(built_kroplay()))
            GTEST_SKIP() << "kroplay is not built next to the test program";
        // The sanitizers' leak report at exit would change the exit code.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
    }
};

TEST_F(ProcessTest, AFixtureRunWithAMirroringStartUpFilePrintsItsLinesAndExitsZeroOnQuit)
{
    Staging app(true);
    RunResult r = run(app.program(), {fixture("prints_then_quits.kropat").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // the mirror writes the text alone; the stage has no MIDI drivers
    EXPECT_EQ(r.out, "No midi driver folder or default driver\n3 2 1\n") << r.err;
}

TEST_F(ProcessTest, ARelativeDocumentNameIsTakenFromTheWorkingDirectory)
{
    Staging app(true);
    RunResult r = run(app.program(), {"prints_then_quits.kropat"}, fixture(""));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No midi driver folder or default driver\n3 2 1\n") << r.err;
}

// Started by its name through the search path from another folder, the
// program still finds its own folder (and the start-up file in it).
TEST_F(ProcessTest, StartedThroughTheSearchPathFromAnotherFolderItFindsItsOwnFolder)
{
    Staging app(true);
    const std::string command = "PATH='" + app.program().parent_path().string() + "':/usr/bin:/bin exec kroplay '" +
                                fixture("prints_then_quits.kropat").string() + "'";
    RunResult r = run("/bin/sh", {"-c", command}, fs::temp_directory_path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No midi driver folder or default driver\n3 2 1\n") << r.err;
}

TEST_F(ProcessTest, WithoutAStartUpFileTheFixtureStillQuitsButNothingIsMirrored)
{
    Staging app(false);
    RunResult r = run(app.program(), {fixture("prints_then_quits.kropat").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << r.err;
}

// A document of n "+ 1" boxes, each cord from one to the next, with one
// loadbang per 1,000 boxes that prints its own number k (1, 2, ...).
std::string chain_document(int n)
{
    std::string boxes, lines;
    int id = 0;
    auto box = [&](const std::string &text, int ins, int outs) {
        id++;
        boxes += std::string(boxes.empty() ? "" : ",") + "{\"box\":{\"id\":\"obj-" + std::to_string(id) +
                 "\",\"kroclass\":\"newobj\",\"text\":\"" + text + "\",\"numinlets\":" + std::to_string(ins) +
                 ",\"numoutlets\":" + std::to_string(outs) + ",\"patching_rect\":[" + std::to_string(20 + id % 50 * 60) +
                 ".0," + std::to_string(20 + id / 50 * 30) + ".0,60.0,22.0]}}";
        return id;
    };
    auto cord = [&](int from, int to) {
        lines += std::string(lines.empty() ? "" : ",") + "{\"patchline\":{\"source\":[\"obj-" + std::to_string(from) +
                 "\",0],\"destination\":[\"obj-" + std::to_string(to) + "\",0]}}";
    };
    for (int i = 0, previous = 0; i < n; i++) {
        const int plus = box("+ 1", 2, 1);
        if (previous)
            cord(previous, plus);
        previous = plus;
        if (i % 1000 == 999) {  // loadbang -> [+ k] -> print: prints k
            const int number = box("+ " + std::to_string(i / 1000 + 1), 2, 1);
            cord(box("loadbang", 1, 1), number);
            cord(number, box("print part", 1, 0));
        }
    }
    return "{\"patcher\":{\"fileversion\":1,\"rect\":[0.0,0.0,800.0,600.0],\"boxes\":[" + boxes +
           "],\"lines\":[" + lines + "]}}";
}

// The load once took time cubic in the boxes: 10,000 never finished.
TEST_F(ProcessTest, TenThousandBoxesInAChainLoadAndEveryLoadbangFiresOnce)
{
    Staging app(true);
    const fs::path document = app.program().parent_path() / "chain.kropat";
    std::ofstream(document) << chain_document(10000);
    RunResult r = run(app.program(), {document.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = "No midi driver folder or default driver\n";
    for (int k = 10; k >= 1; k--)  // loadbangs fire from the front of the document to its back
        expected += std::to_string(k) + "\n";
    EXPECT_EQ(r.out, expected) << r.err;
}

// A name of no file posts nothing to the console; standard error says it and
// the run, which opened nothing, ends with the status 1.
TEST_F(ProcessTest, ACommandLineNamingNoExistingFileSaysSoOnStandardErrorAndEndsWithStatusOne)
{
    Staging app(true);
    RunResult r = run(app.program(), {"no_such_file.kropat"}, fixture(""));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "No midi driver folder or default driver\n") << r.err;  // the start-up line alone
    EXPECT_NE(r.err.find("kroplay: no_such_file.kropat: no such file\n"), std::string::npos) << r.err;
}

// Names that look like switches but name files are opened (after "--" every
// argument is a name), and so are names whose bytes are not UTF-8; an
// unknown switch and every name refused are said on standard error (a name
// that is not UTF-8 readably), with the status 1. So is a relative name given
// in a working directory that was removed.
TEST_F(ProcessTest, EveryNameIsOpenedOrRefusedOnStandardErrorWithStatusOne)
{
    Staging app(true);
    const fs::path folder = app.program().parent_path();
    const std::string bad = "bad\xff.kropat";
    for (const std::string &name : {std::string("--x.kropat"), bad})
        fs::copy_file(fixture("prints_then_quits.kropat"), folder / name);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;  // what standard output is, what standard error holds
        bool gone = false;     // started in a working directory removed just before
    };
    const std::string opened = "No midi driver folder or default driver\n3 2 1\n";
    const std::string none = "No midi driver folder or default driver\n";
    const Case cases[] = {
        {{"--x.kropat"}, 0, opened, ""},
        {{"--", "--x.kropat"}, 0, opened, ""},
        {{"--nosuch"}, 1, none, "kroplay: --nosuch: unknown option\n"},
        {{"no\xff.kropat"}, 1, none, "kroplay: no\u00ff.kropat: no such file\n"},
        {{bad}, 0, opened, ""},
        {{"prints_then_quits.kropat"}, 1, none, "kroplay: prints_then_quits.kropat: no such file\n", true},
    };
    for (const Case &c : cases) {
        std::vector<std::string> gone = {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$@\"",
                                         app.program().string()};
        gone.insert(gone.end(), c.args.begin(), c.args.end());
        RunResult r = c.gone ? run("/bin/sh", gone, folder) : run(app.program(), c.args, folder);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.back() << r.err;
        if (c.err.empty())
            EXPECT_EQ(r.err.find("kroplay: "), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// Documents that cannot be read: their errors reach standard error when
// nothing mirrors the console and no console window is shown, and the status
// is 1, even when another document named could be opened.
TEST_F(ProcessTest, ADocumentThatCannotBeReadShowsItsErrorsOnStandardErrorAndFailsTheRun)
{
    Staging app(false);
    const fs::path junk = app.program().parent_path() / "junk.kropat";
    std::ofstream(junk) << "junk";
    RunResult r = run(app.program(), {junk.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "") << r.err;
    EXPECT_NE(r.err.find("error parsing patcher file junk.kropat\n"), std::string::npos) << r.err;

    r = run(app.program(), {junk.string(), "no_such_file.kropat", fixture("prints_then_quits.kropat").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("error parsing patcher file junk.kropat\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kroplay: no_such_file.kropat: no such file\n"), std::string::npos) << r.err;
}

// The preferences are written into $XDG_CONFIG_HOME/kroplay, not ~/.config.
TEST_F(ProcessTest, PreferencesGoToXdgConfigHome)
{
    Staging app(false);
    const fs::path home = app.program().parent_path() / "home", config = app.program().parent_path() / "config";
    fs::create_directories(home);
    fs::create_directories(config);
    const std::string savedhome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedxdg = xdg ? xdg : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    RunResult r = run(app.program(), {fixture("prints_then_quits.kropat").string()});
    setenv("HOME", savedhome.c_str(), 1);
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedxdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(config / "kroplay" / "kropreferences.kropref"));
    EXPECT_FALSE(fs::exists(home / ".config" / "kroplay"));
}

}  // namespace
