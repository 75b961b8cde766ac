// textwindow_test.cpp - a text window whose file is deleted while it is open,
// under a window manager (openbox): Ctrl+S writes the file again at its
// place, or, its folder gone too, asks for a place with the file's name in
// the nearest folder still there.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The program on a text file, its window given the keys and "new" typed at
// the end of the text.
// Whether text is the file's "old" with the typed "new" (before or after it:
// a window still settling may take the click that puts the caret at the end
// as one at the start).
bool old_and_new(const std::string &text)
{
    return text == "oldnew" || text == "newold";
}

struct TextRun {
    explicit TextRun(const std::string &file) : program(KRO_PROGRAM, {file}, out, home.path) {}
    std::string output() const { return read_file(out); }

    ::testing::AssertionResult type_new(Display *d, const std::string &title)
    {
        ShownWindow w{};
        if (auto ready = take_keys(d, title, w, true); !ready)
            return ready << "\n" << output();
        if (auto drawn = wait_for("the text drawn in its window",
                                  [&] { return dark_on_screen(d, w.x, w.y + 30, w.width, 60) > 5; });
            !drawn)
            return drawn;
        click_at(d, w.x + 300, w.y + 300);  // below the text: the caret goes to its end
        type_text(d, "new");
        return ::testing::AssertionSuccess();
    }

    TempDir home;
    const std::string out = home.file("stdout.txt");
    ChildProgram program;
};

TEST(TextWindowSave, AFileDeletedWhileOpenIsWrittenAgainAtItsPlace)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir place;
    const std::string notes = place.file("notes.txt");
    std::ofstream(notes) << "old";
    TextRun run(notes);
    ASSERT_TRUE(run.type_new(d, "notes.txt"));
    std::filesystem::remove(notes);

    // Saving twice does no harm: Ctrl+S is typed again if a busy machine
    // lost it.
    std::string text;
    bool saved = false;
    for (int attempt = 0; attempt < 3 && !saved; attempt++) {
        press_keys(d, {XK_Control_L, XK_s});
        saved = wait_for("the text written at its place", [&] { return old_and_new(text = read_file(notes)); },
                         kRetryMs);
    }
    EXPECT_TRUE(saved) << "\"" << text << "\"; shown: " << shown_titles(d) << "\n" << run.output();
    EXPECT_TRUE(client_windows(d, "Save").empty()) << "Save asked for a place";
    EXPECT_FALSE(std::filesystem::exists(run.home.file("notes.txt"))) << "written in the home folder";
}

TEST(TextWindowSave, AFileWhoseFolderWasDeletedIsAskedForInTheNearestFolderWithItsName)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir place;
    const std::string folder = place.file("sub");
    std::filesystem::create_directories(folder + "/deeper");
    const std::string notes = folder + "/deeper/notes.txt";
    std::ofstream(notes) << "old";
    TextRun run(notes);
    ASSERT_TRUE(run.type_new(d, "notes.txt"));
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(chord_shows(d, "notes.txt", {XK_Control_L, XK_s}, "Save")) << run.output();
    ShownWindow dialog{};
    ASSERT_TRUE(take_keys(d, "Save", dialog)) << run.output();
    press_keys(d, {XK_Return});  // the proposed name in the proposed folder
    std::string text;
    EXPECT_TRUE(wait_for("the text written in the nearest folder",
                         [&] { return old_and_new(text = read_file(place.file("notes.txt"))); }))
        << "\"" << text << "\"; home folder: \"" << read_file(run.home.file("notes.txt")) << "\"\n"
        << run.output();
}

}  // namespace
