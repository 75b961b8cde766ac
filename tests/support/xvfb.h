// xvfb.h - a private X server for the tests that need a display.
//
// Starts Xvfb on a free display (it reports the number through -displayfd),
// points DISPLAY at it for the rest of the process and stops it at the end
// (or when the test program dies). X errors do not end the process; they
// are counted (x_errors) and each kind is named once on standard error.
// A machine without Xvfb fails the test program: display tests never skip.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kro_test {

// The X errors this test program's connections have had since it started.
inline int &x_errors()
{
    static int s_count = 0;
    return s_count;
}

// The last of them, as "X error <code> on request <request>".
inline std::string &x_last_error()
{
    static std::string s_last;
    return s_last;
}

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Test programs run side by side: two can pick the same free number
        // at once, and the later server then ends at once. Each program
        // starts its search at its own place and tries again further on.
        std::string number;
        for (int attempt = 0; attempt < 8 && number.empty(); attempt++) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            const int first = 200 + int(getpid() % 97) + attempt * 97;
            pid_ = fork();
            ASSERT_GE(pid_, 0);
            if (pid_ == 0)
                serve(fds, first);  // never returns
            close(fds[1]);
            char c;
            while (read(fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            close(fds[0]);
            if (number.empty()) {
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
        ASSERT_FALSE(number.empty()) << "Xvfb could not be started; the display tests need it (package xvfb)";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        like_the_application();
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    // The toolkit prepares Xlib for threads and keeps X errors from ending
    // the process only inside an application; a test program does it here.
    static void like_the_application()
    {
        void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(x11, nullptr) << "libX11.so.6 is missing";
        using InitThreads = int (*)();
        using ErrorHandler = int (*)(void *, void *);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        reinterpret_cast<InitThreads>(dlsym(x11, "XInitThreads"))();
        reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"))(count_error);
    }

    // Xlib's XErrorEvent, as far as the counter reads it (the X headers are
    // not included here: their macros clash with the toolkit's).
    struct ErrorEvent {
        int type;
        void *display;
        unsigned long resourceid, serial;
        unsigned char error_code, request_code, minor_code;
    };

    // Counts an X error and names it on standard error the first time its
    // code and request come; the process goes on. The toolkit asks for
    // properties the bare server lacks many times a test, and a failing
    // test's output must not drown in the same line.
    static int count_error(void *, void *event)
    {
        const auto *e = static_cast<const ErrorEvent *>(event);
        x_errors()++;
        x_last_error() = "X error " + std::to_string(e->error_code) + " on request " + std::to_string(e->request_code);
        static bool named[256][256];
        if (!named[e->error_code][e->request_code]) {
            named[e->error_code][e->request_code] = true;
            std::fprintf(stderr, "X error %d on request %d (named once, counted each time)\n", e->error_code,
                         e->request_code);
        }
        return 0;
    }

    // The child: becomes Xvfb on the first free number from first on, which
    // it writes into fds[1]; it ends with this process; its output goes
    // nowhere.
    [[noreturn]] static void serve(const int fds[2], int first)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        // A number far from 0: programs started without DISPLAY fall back to
        // ":0", and must not reach this server (which goes with the test).
        int number = first;
        auto taken = [](int n) {  // a lock file, or a socket left without one
            return access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0 ||
                   access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0;
        };
        while (number < 1000 && taken(number))
            number++;
        std::string display = ":" + std::to_string(number);
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }

    pid_t pid_ = -1;  // the X server
};

}  // namespace kro_test
