// filedialogs_test.cpp - the file dialogs from the keyboard, under a window
// manager (openbox): the dialog opens with the keys in its name field, a
// typed path and Return open or save it (a folder's path enters the folder
// first), and Escape cancels.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The program without documents on a fresh home folder: the console shows.
struct ConsoleOnly {
    ConsoleOnly() : program(KRO_PROGRAM, {}, out, home.path) {}
    std::string output() const { return read_file(out); }
    TempDir home;
    const std::string out = home.file("stdout.txt");
    ChildProgram program;
};

// The window as a picture in the folder KRO_TEST_SNAPSHOTS names, if any,
// once it is painted.
void snapshot(Display *d, const ShownWindow &w, const std::string &name)
{
    const char *folder = std::getenv("KRO_TEST_SNAPSHOTS");
    if (!folder)
        return;
    EXPECT_TRUE(wait_for("the window painted", [&] { return painted(d, w.x, w.y, w.width, w.height); }));
    save_screen(d, (std::string(folder) + "/" + name + ".png").c_str(), w.x, w.y, w.width, w.height);
}

// Ctrl+O, a folder's path and Return, a name in it and Return: the document
// opens. Before that, a path typed and Escape open nothing.
TEST(FileDialogKeys, ATypedFolderAndNameWithReturnOpenTheDocumentAndEscapeCancels)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    ConsoleOnly run;
    const std::string folder = run.home.file("Docs");
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/other.kropat") << R"({"patcher":{"fileversion":1,"rect":[300,200,300,200],)"
                                               R"("title":"other","boxes":[],"lines":[]}})";

    ASSERT_TRUE(chord_shows(d, "Kro", {XK_Control_L, XK_o}, "Open")) << run.output();
    ShownWindow dialog{};
    ASSERT_TRUE(take_keys(d, "Open", dialog)) << run.output();
    type_text(d, folder + "/other.kropat");
    snapshot(d, dialog, "open_typed");
    ASSERT_TRUE(escape_closes(d, "Open")) << "Escape left the dialog";

    ASSERT_TRUE(chord_shows(d, "Kro", {XK_Control_L, XK_o}, "Open")) << run.output();
    ASSERT_TRUE(take_keys(d, "Open", dialog)) << run.output();
    EXPECT_TRUE(client_windows(d, "other").empty()) << "Escape opened the document";
    type_text(d, folder);
    press_keys(d, {XK_Return});
    type_text(d, "other.kropat");
    press_keys(d, {XK_Return});
    EXPECT_EQ(wait_for_client(d, "other", kWaitMs).size(), 1u) << "shown: " << shown_titles(d) << "\n" << run.output();
    EXPECT_TRUE(wait_gone(d, "Open"));
}

// The console's Ctrl+S: a path typed over the proposed name and Escape
// write nothing; typed again with Return, the file is written there.
TEST(FileDialogKeys, TheConsolesSaveTakesATypedPathAndEscapeCancels)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    ConsoleOnly run;
    const std::string saved = run.home.file("Saved rows.txt");

    ASSERT_TRUE(chord_shows(d, "Kro", {XK_Control_L, XK_s}, "Save")) << run.output();
    ShownWindow dialog{};
    ASSERT_TRUE(take_keys(d, "Save", dialog)) << run.output();
    type_text(d, saved);
    ASSERT_TRUE(escape_closes(d, "Save")) << "Escape left the dialog";

    ASSERT_TRUE(chord_shows(d, "Kro", {XK_Control_L, XK_s}, "Save")) << run.output();
    ASSERT_TRUE(take_keys(d, "Save", dialog)) << run.output();
    EXPECT_FALSE(std::filesystem::exists(saved)) << "Escape saved";
    snapshot(d, dialog, "save_shown");
    type_text(d, saved);
    press_keys(d, {XK_Return});
    EXPECT_TRUE(wait_for("the rows saved at the typed path", [&] { return std::filesystem::exists(saved); }))
        << "shown: " << shown_titles(d) << "\n" << run.output();
    EXPECT_TRUE(wait_gone(d, "Save"));
    EXPECT_FALSE(std::filesystem::exists(run.home.file("Kro.txt"))) << "saved under the proposed name";
}

}  // namespace
