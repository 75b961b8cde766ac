// window_e2e_test.cpp - kroplay as users run it, on the private X server: a
// patcher opens one window of its title, at its place and size, owned by the
// program's process; thispatcher's window commands move and size it; "quit"
// to "kro" ends the run with status 0. The window is found with the X
// tools (xwininfo, xprop), as a user would find it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The output of a shell-free command line (argv), or "".
std::string output_of(std::vector<std::string> args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; status == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    if (status == 0)
        waitpid(pid, nullptr, 0);
    return out;
}

// One window of the tree: id and geometry, or an empty id.
struct Found {
    std::string id;
    int width = 0, height = 0, x = 0, y = 0;
    int count = 0;  // windows of that name
};

Found find_window(const std::string &name)
{
    Found f;
    const std::string tree = output_of({"xwininfo", "-root", "-tree"});
    const std::regex row("(0x[0-9a-f]+) \"" + name + "\": \\(.*\\)  ([0-9]+)x([0-9]+)\\+(-?[0-9]+)\\+(-?[0-9]+)");
    for (std::sregex_iterator it(tree.begin(), tree.end(), row), end; it != end; ++it) {
        f.count++;
        f.id = (*it)[1];
        f.width = std::stoi((*it)[2]);
        f.height = std::stoi((*it)[3]);
        f.x = std::stoi((*it)[4]);
        f.y = std::stoi((*it)[5]);
    }
    return f;
}

bool wait_until(int ms, const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

TEST(WindowEndToEnd, APatcherOpensItsWindowWhichItsCommandsMoveUntilItQuits)
{
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "kroplay";
    const fs::path patcher = fs::path(KRO_FIXTURES_DIR) / "shell" / "window_check.kropat";
    std::vector<std::string> args = {program.string(), "--console-stdout", patcher.string()};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    const std::string title = "kroplay window check";
    Found w;
    ASSERT_TRUE(wait_until(20000, [&] { return !(w = find_window(title)).id.empty(); })) << "no window appeared";
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.x, 100);
    EXPECT_EQ(w.y, 100);
    EXPECT_EQ(w.width, 440);
    EXPECT_EQ(w.height, 240);
    const std::string pid_line = output_of({"xprop", "-id", w.id, "_NET_WM_PID"});
    EXPECT_NE(pid_line.find("= " + std::to_string(pid)), std::string::npos) << pid_line;

    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended with its window open";

    EXPECT_TRUE(wait_until(20000, [&] {
        w = find_window(title);
        return w.width == 300 && w.height == 200 && w.x == 50 && w.y == 60;
    })) << w.width << "x" << w.height << "+" << w.x << "+" << w.y;

    int status = -1;
    const bool ended = wait_until(30000, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program did not quit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// The console shown by "krowindow" mid-run: one window "Kro" at its default
// size; "quit" ends the run with 0 and the console writes its column widths.
TEST(WindowEndToEnd, TheConsoleWindowOpensAndQuitKeepsItsWidths)
{
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "kroplay";
    const fs::path patcher = fs::path(KRO_FIXTURES_DIR) / "shell" / "console_check.kropat";
    char home_template[] = "/tmp/kroconsoleXXXXXX";
    ASSERT_NE(mkdtemp(home_template), nullptr);
    const fs::path home = home_template;
    std::vector<std::string> args = {program.string(), "--console-stdout", patcher.string()};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "XDG_", 4) != 0)
            env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    Found w;
    ASSERT_TRUE(wait_until(20000, [&] { return !(w = find_window("Kro")).id.empty(); })) << "no console appeared";
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.width, 475);
    EXPECT_EQ(w.height, 480);
    int status = -1;
    const bool ended = wait_until(40000, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program did not quit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    bool widths = false;
    for (const auto &entry : fs::recursive_directory_iterator(home))
        widths = widths || entry.path().filename() == "krowindow.kropref";
    EXPECT_TRUE(widths) << "no krowindow.kropref under " << home;
    fs::remove_all(home);
}
