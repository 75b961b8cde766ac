// program.h - the built program run as a child for a display test: with
// --console-stdout on documents, its standard output into a file, HOME and
// XDG_CONFIG_HOME in the test's own folder. It is ended (SIGTERM) with the
// object unless it already ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

namespace kro_test {

class ChildProgram {
public:
    // The program on the files named (none: the program alone).
    ChildProgram(const char *program, const std::vector<std::string> &documents, const std::string &out,
                 const std::string &home)
    {
        std::vector<const char *> argv = {program, "--console-stdout"};
        for (const std::string &document : documents)
            argv.push_back(document.c_str());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            execv(program, const_cast<char *const *>(argv.data()));
            _exit(127);
        }
    }
    ~ChildProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The shared memory segments the program has mapped (their ids): the
    // toolkit draws each window into one, shared with the X server, lets it
    // go after a few seconds without painting the window and makes it again
    // at the window's next paint.
    std::vector<int> shared_images() const
    {
        std::vector<int> ids;
        std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
        for (std::string line; std::getline(maps, line);) {
            if (line.find("/SYSV") == std::string::npos)
                continue;
            // address, permissions, offset, device, then the segment's id
            std::istringstream fields(line);
            std::string skip;
            int id = -1;
            fields >> skip >> skip >> skip >> skip >> id;
            ids.push_back(id);
        }
        return ids;
    }

    // The exit status once the program ends within ms, else -1.
    int wait_exit(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// A document at rect ("x,y,w,h") whose loadbang sends message to "kro" twice
// (loadbang -> t b b -> if 1 then send kro message).
inline std::string document_sending_kro_twice(const std::string &message, const std::string &rect)
{
    return R"({"patcher":{"fileversion":1,"rect":[)" + rect + R"(],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[10,10,60,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"t b b","numinlets":1,"numoutlets":2,"patching_rect":[10,40,60,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"if 1 then send kro )" +
           message + R"(","numinlets":1,"numoutlets":0,"patching_rect":[80,70,180,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
           {"patchline":{"source":["obj-2",1],"destination":["obj-3",0]}},
           {"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}}]}})";
}

// A document written into a fresh folder and run there by the program once
// start() is called (the folder is its HOME; "stdout.txt" its output).
class DocumentRun {
public:
    DocumentRun(const char *program, const std::string &text) : program_(program) { std::ofstream(document) << text; }
    // Runs the program on the document and then on the files also named.
    void start(const std::vector<std::string> &also = {})
    {
        std::vector<std::string> documents = {document};
        documents.insert(documents.end(), also.begin(), also.end());
        child_ = std::make_unique<ChildProgram>(program_, documents, out, dir.path);
    }
    bool started() const { return child_ && child_->started(); }
    // The exit status once the program ends within ms, else -1.
    int wait_exit(int ms) { return child_ ? child_->wait_exit(ms) : -1; }
    // What the program wrote to its standard output so far.
    std::string output() const { return read_file(out); }

    TempDir dir;
    const std::string document = dir.file("document.kropat"), out = dir.file("stdout.txt");

private:
    const char *program_;
    std::unique_ptr<ChildProgram> child_;
};

}  // namespace kro_test
