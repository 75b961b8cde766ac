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
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/patcherjson.h"
#include "support/tempdir.h"
#include "support/programs.h"
#include "support/waiting.h"

extern char **environ;
#include "support/kernel_env.h"

namespace {

// The X tools these tests find windows and take pictures with.
::testing::AssertionResult x_tools_present()
{
    return kro_test::programs_present(
        {{"xwininfo", "x11-utils"}, {"xprop", "x11-utils"}, {"xwd", "x11-apps"}, {"xwdtopnm", "netpbm"}, {"pnmdepth", "netpbm"}});
}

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

// Starts the built kroplay with --console-stdout on a fixture of
// tests/fixtures/shell; its standard output goes to the file out, its
// standard error to the file err when one is named.
pid_t start_kroplay(const char *fixture, const std::string &out, const std::string &err = "")
{
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "kroplay";
    const fs::path patcher = fs::path(KRO_FIXTURES_DIR) / "shell" / fixture;
    std::vector<std::string> args = {program.string(), "--console-stdout", patcher.string()};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the program to end (killing it after a generous deadline) -> its
// status, or -1 when it had to be killed or did not exit normally.
int wait_for_exit(pid_t pid)
{
    int status = -1;
    const bool ended = kro_test::wait_for("the program's end", [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WindowEndToEnd, APatcherOpensItsWindowWhichItsCommandsMoveUntilItQuits)
{
    ASSERT_TRUE(x_tools_present());
    const pid_t pid = start_kroplay("window_check.kropat", "/dev/null");
    ASSERT_GT(pid, 0);

    const std::string title = "kroplay window check";
    Found w;
    ASSERT_TRUE(kro_test::wait_for("the window", [&] { return !(w = find_window(title)).id.empty(); }))
        << "no window appeared";
    EXPECT_EQ(w.count, 1);
    // The window's content lies at the patcher's rect; its menu bar, part of
    // the frame, sits above.
    EXPECT_EQ(w.x, 100);
    EXPECT_LT(w.y, 100);
    EXPECT_EQ(w.width, 440);
    EXPECT_EQ(w.y + w.height, 100 + 240);
    const std::string pid_line = output_of({"xprop", "-id", w.id, "_NET_WM_PID"});
    EXPECT_NE(pid_line.find("= " + std::to_string(pid)), std::string::npos) << pid_line;

    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended with its window open";

    EXPECT_TRUE(kro_test::wait_for("the window moved", [&] {
        w = find_window(title);
        return w.width == 300 && w.y + w.height == 60 + 200 && w.x == 50 && w.y < 60;
    })) << w.width << "x" << w.height << "+" << w.x << "+" << w.y;

    EXPECT_EQ(wait_for_exit(pid), 0) << "the program did not quit with status 0";
}

// A generated document of 20,000 boxes: chains of "+ 1" spread through the
// patcher and its subpatchers (one subpatcher holding another), each started
// by a loadbang through a [+ base] and ending at a print, so that the number
// printed names the chain and shows that every box and cord of it passed the
// value on once. The loadbangs fire patcher by patcher in the order their
// reading ended (every subpatcher before the patcher holding it), within one
// patcher from the back to the front.
class ChainDocument {
public:
    static constexpr int k_chain = 50;  // boxes of a chain, its loadbang and print included

    // The patcher dictionary text of a patcher with n boxes of its own
    // (subpatcher boxes included) and subpatchers of the sizes given, the
    // first of which holds one of subsubs boxes; extra goes in front.
    std::string patcher(int n, const std::vector<int> &subs, int subsubs = 0, const std::string &extra = "")
    {
        kro_test::PatcherJson doc;
        std::vector<std::string> printed;
        size_t next_sub = 0;
        auto add = [&doc](const std::string &text, const std::string &more = "") { return doc.box(text, more); };
        auto cord = [&doc](int from, int to) { doc.cord(from, to); };
        while (doc.count() < n) {
            const int made = doc.count();
            if (next_sub < subs.size() && made >= int(next_sub + 1) * n / int(subs.size() + 1)) {
                std::vector<int> inner;
                if (subsubs && next_sub == 0)
                    inner.push_back(subsubs);
                add("p sub", ",\"patcher\":" + patcher(subs[next_sub++], inner));
            } else if (made + k_chain <= n) {
                const int base = 1000 * ++chains_;
                int previous = add("+ " + std::to_string(base));
                cord(add("loadbang"), previous);
                for (int i = 0; i < k_chain - 3; i++) {
                    const int plus = add("+ 1");
                    cord(previous, plus);
                    previous = plus;
                }
                cord(previous, add("print"));
                printed.push_back(std::to_string(base + k_chain - 3));
            } else {
                add("+ 1");  // the rest: boxes without cords
            }
        }
        boxes_ += doc.count();
        order_.insert(order_.end(), printed.rbegin(), printed.rend());  // back to front
        return doc.text("40.0,40.0,800.0,600.0", extra);
    }
    int boxes() const { return boxes_; }
    // Every printed line in the order the loadbangs must fire.
    const std::vector<std::string> &order() const { return order_; }

private:
    int boxes_ = 0;                   // boxes written, all patchers
    int chains_ = 0;                  // chains written
    std::vector<std::string> order_;  // expected printed lines
};

// The program loads a 20,000-box document, shows it in a window and runs every
// loadbang once, in order. Loads once took time cubic in the boxes.
TEST(WindowEndToEnd, ALargeDocumentOpensItsWindowAndRunsEveryChainOnceInOrder)
{
    ASSERT_TRUE(x_tools_present());
    kro_test::TempDir dir;
    ChainDocument doc;
    const std::string text =
        "{\"patcher\":" + doc.patcher(10000, {1800, 1800, 1800, 1800, 1800}, 1000, ",\"title\":\"kroplay large document\"") + "}";
    ASSERT_EQ(doc.boxes(), 20000);
    ASSERT_GT(doc.order().size(), 300u);
    const std::string document = dir.file("large.kropat");
    std::ofstream(document) << text;
    const std::string out = dir.file("stdout.txt");
    const pid_t pid = start_kroplay(document.c_str(), out);
    ASSERT_GT(pid, 0);

    Found w;
    const bool shown = kro_test::wait_for("the window", [&] {
        return !(w = find_window("kroplay large document")).id.empty();
    }, 240000);
    std::vector<std::string> printed;
    EXPECT_TRUE(kro_test::wait_for(
        "every chain's number",
        [&] {
            printed.clear();
            std::istringstream lines(kro_test::read_file(out));
            for (std::string line; std::getline(lines, line);)
                if (line.find_first_not_of("0123456789") == std::string::npos)
                    printed.push_back(line);
            return printed.size() >= doc.order().size();
        },
        60000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(shown) << "no window appeared";
    EXPECT_EQ(w.count, shown ? 1 : 0);
    EXPECT_EQ(printed, doc.order());
}

// A binary PPM image (as xwdtopnm writes it): width, height, RGB rows.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    unsigned pixel(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return unsigned((unsigned char)rgb[i]) << 16 | unsigned((unsigned char)rgb[i + 1]) << 8 |
               unsigned((unsigned char)rgb[i + 2]);
    }
    // Distinct colours in rows [top, bottom).
    size_t colours(int top, int bottom) const
    {
        std::set<unsigned> seen;
        for (int y = top; y < bottom; y++)
            for (int x = 0; x < width; x++)
                seen.insert(pixel(x, y));
        return seen.size();
    }
};

Picture read_ppm(const std::string &data)
{
    Picture p;
    int maxval = 0, used = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &used) != 3 || maxval != 255)
        return {};
    const size_t size = size_t(p.width) * size_t(p.height) * 3;
    if (data.size() < size_t(used) + 1 + size)
        return {};
    p.rgb = data.substr(size_t(used) + 1, size);
    return p;
}

TEST(WindowEndToEnd, TheWindowShowsTheMenuBarAndTheRunQuitsQuietly)
{
    ASSERT_TRUE(x_tools_present());
    kro_test::TempDir dir;
    const std::string out = dir.file("stdout.txt");
    const std::string err = dir.file("stderr.txt");
    const pid_t pid = start_kroplay("menubar_check.kropat", out, err);
    ASSERT_GT(pid, 0);
    Found w;
    ASSERT_TRUE(kro_test::wait_for("the window", [&] { return !(w = find_window("kroplay menu bar check")).id.empty(); }))
        << "no window appeared";
    // The picture is taken again until the window is painted (while the
    // program runs).
    Picture shot;
    EXPECT_TRUE(kro_test::wait_for("the window painted", [&] {
        shot = read_ppm(output_of({"sh", "-c", "xwd -silent -id " + w.id + " | xwdtopnm 2>/dev/null"}));
        siginfo_t ended{};  // the program ended (not waited for yet)
        return waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0 ||
               (shot.width == 440 && shot.height > 240 && shot.colours(0, 20) > 8 &&
                shot.colours(shot.height - 40, shot.height) == 1);
    }));
    // The patcher's 440 x 240 with the bar above it.
    ASSERT_EQ(shot.width, 440);
    ASSERT_GT(shot.height, 240);
    // The bar's titles are drawn text: many shades along its top rows, while
    // the empty patcher below is one colour.
    EXPECT_GT(shot.colours(0, 20), 8u);
    EXPECT_EQ(shot.colours(shot.height - 40, shot.height), 1u);

    EXPECT_EQ(wait_for_exit(pid), 0) << "the program did not quit with status 0";
    const std::string lines = kro_test::read_file(out);
    EXPECT_NE(lines.find("bang"), std::string::npos) << lines;
    for (const char *interface_line : {"jcommand_new", "undefined command or submenu", "no interfaces folder"})
        EXPECT_EQ(lines.find(interface_line), std::string::npos) << lines;
    // The server has no window manager: the window still causes no X error
    // (which the toolkit's debug build names on standard error).
    const std::string errors = kro_test::read_file(err);
    EXPECT_EQ(errors.find("X returned"), std::string::npos) << errors;
}

}  // namespace

// The console shown by "krowindow" mid-run: one window "Kro" at its default
// size; "quit" ends the run with 0 and the console writes its column widths.
TEST(WindowEndToEnd, TheConsoleWindowOpensAndQuitKeepsItsWidths)
{
    ASSERT_TRUE(x_tools_present());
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
    ASSERT_TRUE(kro_test::wait_for("the console", [&] { return !(w = find_window("Kro")).id.empty(); }))
        << "no console appeared";
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.width, 475);
    EXPECT_GT(w.height, 480);  // its 480 with the menu bar above

    // Its rows on screen: below the menu bar, the header and each listed line
    // are bands holding dark text pixels, the lines "before" and "after"
    // among them; rows are coloured by kind, the odd post rows 0.96 grey.
    // Captured until they show while the program runs (the flush is paced,
    // and a busy machine may keep the program's main thread waiting).
    int texts = 0, grey = 0, status = -1;
    bool ended = false;
    const std::string picture = (fs::temp_directory_path() / "kro_console_window.ppm").string();
    EXPECT_TRUE(kro_test::wait_for("the console's rows drawn", [&] {
        if ((ended = waitpid(pid, &status, WNOHANG) == pid))
            return true;  // the last capture's counts stand
        output_of({"sh", "-c", "xwd -silent -id " + w.id + " | xwdtopnm 2>/dev/null | pnmdepth 255 > " + picture});
        const Picture shot = read_ppm(kro_test::read_file(picture));
        texts = grey = 0;
        if (shot.width != 475 || shot.height <= 480)
            return false;
        bool inText = false;
        for (int y = shot.height - 480; y < shot.height; y++) {
            bool dark = false;
            for (int x = 0; x < shot.width && !dark; x++)
                dark = (shot.pixel(x, y) & 0x808080) == 0;
            texts += dark && !inText;
            inText = dark;
            grey += shot.pixel(shot.width / 2, y) == 0xf5f5f5;
        }
        return texts >= 3 && grey > 0;
    }));
    const bool shown = texts >= 3 && grey > 0;
    EXPECT_TRUE(shown) << texts << " text bands (the header and at least the rows \"before\" and \"after\"), "
                       << grey << " pixels of odd post rows; last capture in " << picture;
    ended = ended || kro_test::wait_for("the program's end", [&] { return waitpid(pid, &status, WNOHANG) == pid; });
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
