// sharedimages_test.cpp - the images the program shares with the X server to
// draw its windows are its user's alone, and go with the program when a
// signal ends it: none is left in the system's table of shared segments.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The segment's state, when it still exists.
bool segment_state(int id, shmid_ds &state) { return shmctl(id, IPC_STAT, &state) == 0; }

TEST(SharedImages, TheWindowsImagesAreTheUsersAloneAndGoWithAProgramASignalEnds)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    std::ofstream(home.file("alpha.kropat"))
        << R"({"patcher":{"fileversion":1,"rect":[60,150,360,240],"title":"alpha","boxes":[],"lines":[]}})";
    ChildProgram program(KRO_PROGRAM, {home.file("alpha.kropat")}, home.file("stdout.txt"), home.path);
    ASSERT_EQ(wait_for_client(d, "alpha", kWaitMs).size(), 1u) << read_file(home.file("stdout.txt"));
    std::vector<int> ids;
    ASSERT_TRUE(wait_for("the windows drawn into shared images", [&] {
        return (ids = program.shared_images()).size() >= 2;
    })) << "the system's table of segments full? (ipcs -m)";
    for (int id : ids) {
        shmid_ds state{};
        ASSERT_TRUE(segment_state(id, state)) << "segment " << id;
        EXPECT_EQ(state.shm_perm.mode & 0777, 0600u) << "segment " << id << " open to other users";
        EXPECT_TRUE(state.shm_perm.mode & SHM_DEST) << "segment " << id << " not marked for removal";
    }
    kill(program.pid(), SIGTERM);
    ASSERT_GE(program.wait_exit(kWaitMs), 0);
    // The server lets its hold go once it sees the connection end.
    EXPECT_TRUE(wait_for("every segment of the program gone", [&] {
        for (int id : ids) {
            shmid_ds state{};
            if (segment_state(id, state))
                return false;
        }
        return true;
    }));
}

}  // namespace
