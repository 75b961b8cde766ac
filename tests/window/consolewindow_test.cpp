// consolewindow_test.cpp - the console window "Kro" of the program as users
// meet it on the private X server, with a fresh preferences folder (where the
// console is wanted at start-up): shown at start-up, so that a start without
// documents stays until the console is closed; its rows shown again when it
// is closed and opened; every button of its toolbar doing its command with a
// row selected, Save writing the rows; and a text window saving back to the
// file it was opened on.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/programs.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// The console's parts, from its window's top: the menu bar and the column
// header above 48, the toolbar in the last 26 rows.
constexpr int kRowsTop = 48, kToolbarHeight = 26;

// The vertical centres of the text lines in the console's rows, top first.
std::vector<int> row_lines(Display *d, const ShownWindow &w)
{
    std::vector<int> centres;
    const int height = w.height - kRowsTop - kToolbarHeight - 2;
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x, w.y + kRowsTop, unsigned(w.width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return centres;
    int start = -1;
    for (int y = 0; y <= height; y++) {
        const bool text = y < height && count_dark(image, y, y + 1, 4, w.width - 20) > 0;
        if (text && start < 0)
            start = y;
        if (!text && start >= 0) {
            centres.push_back(w.y + kRowsTop + (start + y) / 2);
            start = -1;
        }
    }
    XDestroyImage(image);
    return centres;
}

// Waits until the console shows count rows -> their centres (the last seen).
std::vector<int> wait_for_rows(Display *d, const ShownWindow &w, size_t count)
{
    std::vector<int> rows;
    EXPECT_TRUE(wait_for(std::to_string(count) + " rows in the console",
                         [&] { return (rows = row_lines(d, w)).size() == count; }));
    return rows;
}

// The toolbar's buttons, by their labels' places from the window's left.
enum Button { Save, Copy, Clear, SortByTime, RevealObject, InspectObject, ClearAll };
constexpr int kButtonX[] = {19, 61, 102, 218, 296, 380, 448};

void click_button(Display *d, const ShownWindow &w, Button b)
{
    click_at(d, w.x + kButtonX[b], w.y + w.height - 12);
}

// Whether the row around centre shows the selection's grey blue (the other
// rows are white or grey).
bool row_selected(Display *d, const ShownWindow &w, int centre)
{
    const int width = w.width - 24;
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x + 4, centre - 3, unsigned(width), 7, AllPlanes, ZPixmap);
    if (!image)
        return false;
    int blue = 0;
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < width; x++) {
            const unsigned long p = rgb_at(image, x, y);
            const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
            blue += b > r + 12 && b > g + 8;
        }
    XDestroyImage(image);
    return blue > width;
}

// Clicks the row around centre until it shows selected: the buttons that act
// on the selection are greyed until then, and a click on them does nothing.
::testing::AssertionResult select_row(Display *d, const ShownWindow &w, int centre)
{
    return click_until(d, w.x + 200, centre, "the row at " + std::to_string(centre) + " selected",
                       [&] { return row_selected(d, w, centre); });
}

// Clicks a button until done answers true (a button the busy server lost
// the click on is clicked again).
::testing::AssertionResult click_button_until(Display *d, const ShownWindow &w, Button b, const std::string &what,
                                              const std::function<bool()> &done)
{
    return click_until(d, w.x + kButtonX[b], w.y + w.height - 12, what, done);
}

// The pixels of the console's toolbar darker than its window's white (the
// bar's shading and labels, greyed or not): none when the window shows
// nothing there.
int toolbar_drawn(Display *d, const ShownWindow &w)
{
    const int top = w.height - kToolbarHeight;
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x, w.y + top, unsigned(w.width), unsigned(kToolbarHeight),
                              AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int n = 0;
    for (int y = 0; y < kToolbarHeight; y++)
        for (int x = 0; x < w.width; x++)
            n += grey_at(image, x, y) >= 0 && grey_at(image, x, y) < 240;
    XDestroyImage(image);
    return n;
}

// Whether the keys pressed now go to the window w and its commands, not to
// other: the server gives w the keyboard, and the program shows w as the
// active window and other not (its own front window, which its key
// commands act on, changes with that).
bool takes_keys(Display *d, const ShownWindow &w, const ShownWindow *other = nullptr)
{
    return has_focus(d, w.id) && menu_bar_active(d, w) && !(other && menu_bar_active(d, *other));
}

// The save dialog's buttons, from its window's top left.
constexpr int kDialogSaveX = 476, kDialogCancelX = 574, kDialogButtonY = 453;

// Waits until the save dialog shows the labels of its Save and Cancel buttons.
::testing::AssertionResult wait_for_dialog_buttons(Display *d, const ShownWindow &dialog)
{
    return wait_for("the save dialog's buttons drawn", [&] {
        return dark_on_screen(d, dialog.x + kDialogSaveX - 20, dialog.y + kDialogButtonY - 8, 40, 16) > 5 &&
               dark_on_screen(d, dialog.x + kDialogCancelX - 20, dialog.y + kDialogButtonY - 8, 40, 16) > 5;
    });
}

// Ctrl+Shift+S in the active window: the save dialog shows, and its Cancel
// closes it.
void save_as_and_cancel(Display *d)
{
    press_keys(d, {XK_Control_L, XK_Shift_L, XK_s});
    const std::vector<ShownWindow> dialog = wait_for_titled(d, "Save");
    ASSERT_EQ(dialog.size(), 1u) << "Save As showed no dialog";
    ASSERT_TRUE(wait_for_dialog_buttons(d, dialog[0]));
    EXPECT_TRUE(click_until(d, dialog[0].x + kDialogCancelX, dialog[0].y + kDialogButtonY, "the save dialog gone",
                            [&] { return titled(d, "Save").empty(); }))
        << "the dialog stayed";
}

// The program on the files named, in a fresh home folder of its own.
struct HomeRun {
    explicit HomeRun(const std::vector<std::string> &files) : program(KRO_PROGRAM, files, out, home.path) {}
    std::string output() const { return read_file(out); }
    TempDir home;
    const std::string out = home.file("stdout.txt");
    ChildProgram program;
};

// The text on the X server's clipboard, read by another X program.
std::string clipboard_text()
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execlp("xclip", "xclip", "-o", "-selection", "clipboard", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

// Keys 1, 2 and 3 typed in the document post "one: bang", "two: bang" and
// "three: bang"; other keys post nothing.
const char *const kButtonsDocument = R"({"patcher":{"fileversion":1,"rect":[40,60,500,300],"title":"buttons",
 "boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"key","numinlets":0,"numoutlets":4,"patching_rect":[20,20,50,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"sel 49 50 51","numinlets":4,"numoutlets":4,"patching_rect":[20,60,100,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"print one","numinlets":1,"numoutlets":0,"patching_rect":[20,100,70,22]}},
  {"box":{"id":"obj-4","kroclass":"newobj","text":"print two","numinlets":1,"numoutlets":0,"patching_rect":[100,100,70,22]}},
  {"box":{"id":"obj-5","kroclass":"newobj","text":"print three","numinlets":1,"numoutlets":0,"patching_rect":[180,100,80,22]}}],
 "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
          {"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}},
          {"patchline":{"source":["obj-2",1],"destination":["obj-4",0]}},
          {"patchline":{"source":["obj-2",2],"destination":["obj-5",0]}}]}})";

// The console and the document of kButtonsDocument, shown.
struct ConsoleRun {
    explicit ConsoleRun(Display *d) : run(KRO_PROGRAM, kButtonsDocument)
    {
        run.start();
        console = wait_for_titled(d, "Kro");
        document = wait_for_titled(d, "buttons");
    }
    // Both windows shown, the console emptied with Clear All, then 1, 2 and 3
    // typed in the document: the console shows the rows "one: bang" ...
    // "three: bang", whose centres go into rows.
    void three_rows(Display *d, std::vector<int> &rows)
    {
        ASSERT_EQ(console.size(), 1u) << run.output();
        ASSERT_EQ(document.size(), 1u) << run.output();
        // The buttons take clicks once the console is painted where it
        // stays (its place is read again then).
        ASSERT_TRUE(wait_for("the console's toolbar drawn", [&] {
            console = titled(d, "Kro");
            return console.size() == 1 && toolbar_drawn(d, console[0]) > 1000;
        })) << run.output();
        // Clear All clears what the console shows: the lines posted so far
        // (one a line on standard output) are shown first.
        ASSERT_TRUE(wait_for("the lines posted so far shown in the console", [&] {
            const std::string out = run.output();
            return row_lines(d, console[0]).size() >= size_t(std::count(out.begin(), out.end(), '\n'));
        })) << run.output();
        ASSERT_TRUE(wait_for("the document's window painted", [&] {
            document = titled(d, "buttons");
            return document.size() == 1 && menu_bar_drawn(d, document[0]);
        })) << run.output();
        ASSERT_TRUE(click_button_until(d, console[0], ClearAll, "no rows in the console",
                                       [&] { return row_lines(d, console[0]).empty(); }))
            << "Clear All left rows";
        // The keys go to the document once its window has the keyboard.
        ASSERT_TRUE(click_until(d, 40 + 300, 60 + 200, "the document's window taking the keys",
                                [&] { return takes_keys(d, document[0], &console[0]); }));
        // Each key until the document posts its line (one on standard
        // output): a busy machine has been seen to lose a key pressed just
        // after the window took the keyboard, and a user presses it again.
        // A key the program took is never given twice: its row may be slow
        // to show.
        const auto lines = [&] {
            const std::string out = run.output();
            return size_t(std::count(out.begin(), out.end(), '\n'));
        };
        size_t posted = lines(), shown = 0;
        for (KeySym k : {XK_1, XK_2, XK_3}) {
            shown++;
            posted++;
            ASSERT_TRUE(act_until("the line of key " + std::to_string(shown) + " posted", [&] { press_keys(d, {k}); },
                                  [&] { return lines() >= posted; }))
                << run.output();
            ASSERT_TRUE(wait_for(std::to_string(shown) + " rows in the console",
                                 [&] { return row_lines(d, console[0]).size() >= shown; }))
                << run.output();
        }
        rows = wait_for_rows(d, console[0], 3);
        ASSERT_EQ(rows.size(), 3u) << run.output();
    }
    DocumentRun run;
    std::vector<ShownWindow> console, document;
};

// A test on the console of kroplay's run of kButtonsDocument, holding the
// three rows.
class ProgramConsoleWithRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(d, nullptr);
        r.emplace(d);
        ASSERT_NO_FATAL_FAILURE(r->three_rows(d, rows));
    }
    DisplayConnection display;
    Display *const d = display.d;
    std::optional<ConsoleRun> r;
    std::vector<int> rows;  // the rows' centres, top first
};

// Without documents the console is the program's window: the program stays
// with it (it used to quit, having nothing to show) and ends when the user
// closes it.
TEST(ProgramConsole, AStartWithoutDocumentsShowsTheConsoleUntilItIsClosed)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    HomeRun run({});
    const std::vector<ShownWindow> console = wait_for_titled(d, "Kro");
    ASSERT_EQ(console.size(), 1u) << run.output();
    EXPECT_EQ(run.program.wait_exit(3000), -1) << "the program ended with the console on screen";
    ASSERT_TRUE(click_until(d, console[0].x + 200, console[0].y + 200, "the console taking the keys",
                            [&] { return takes_keys(d, console[0]); }));
    press_keys(d, {XK_Control_L, XK_w});
    EXPECT_EQ(run.program.wait_exit(kWaitMs), 0) << "closing the console did not end the run";
}

// Closed and opened again (Ctrl+M in the document), the console shows its
// header, rows and toolbar as before.
TEST_F(ProgramConsoleWithRows, ClosedAndOpenedAgainItShowsItsRows)
{
    const ShownWindow &w = r->console[0];
    const int toolbar = toolbar_drawn(d, w);
    ASSERT_GT(toolbar, 1000) << "no toolbar drawn";

    // Below the rows: the console becomes the active window.
    ASSERT_TRUE(click_until(d, w.x + 200, w.y + w.height - 60, "the console taking the keys",
                            [&] { return takes_keys(d, w, &r->document[0]); }));
    press_keys(d, {XK_Control_L, XK_w});
    ASSERT_TRUE(wait_for("the console closed", [&] { return titled(d, "Kro").empty(); })) << "Ctrl+W left the console";
    ASSERT_TRUE(click_until(d, 40 + 300, 60 + 200, "the document's window taking the keys",
                            [&] { return takes_keys(d, r->document[0]); }));
    press_keys(d, {XK_Control_L, XK_m});
    ASSERT_EQ(wait_for_titled(d, "Kro").size(), 1u) << "Ctrl+M did not show the console again";
    EXPECT_EQ(wait_for_rows(d, w, 3).size(), 3u) << "the console came back without its rows";
    EXPECT_TRUE(wait_for("the toolbar drawn again", [&] { return toolbar_drawn(d, w) > toolbar / 2; }))
        << "the console came back without its toolbar";
}

// Clear All, Clear and Copy with a row selected, Sort by Time, Reveal Object
// and Inspect Object (the document's window comes forward: the inspector
// itself is not part of the player), Save through its dialog (the rows as
// text) and Save As from the keys.
TEST_F(ProgramConsoleWithRows, EveryButtonOfItsToolbarDoesItsCommand)
{
    ASSERT_TRUE(programs_present({{"xclip", "xclip"}}));
    const ShownWindow &w = r->console[0], &doc = r->document[0];

    // Clear leaves no row selected: a second click on it does nothing.
    ASSERT_TRUE(select_row(d, w, rows[1]));
    ASSERT_TRUE(click_button_until(d, w, Clear, "2 rows in the console", [&] { return row_lines(d, w).size() == 2; }))
        << "Clear did not take the selected row";
    rows = wait_for_rows(d, w, 2);
    ASSERT_EQ(rows.size(), 2u);

    ASSERT_TRUE(select_row(d, w, rows[0]));
    std::string copied;
    EXPECT_TRUE(click_button_until(d, w, Copy, "the row on the clipboard",
                                   [&] { return (copied = clipboard_text()).find("one: bang") == 0; }))
        << copied;

    click_button(d, w, SortByTime);
    EXPECT_EQ(wait_for_rows(d, w, 2).size(), 2u);

    for (Button b : {RevealObject, InspectObject}) {
        ASSERT_TRUE(click_until(d, w.x + 200, rows[0], "the document's window inactive",
                                [&] { return !menu_bar_active(d, doc) && row_selected(d, w, rows[0]); }))
            << "the console is not active";
        EXPECT_TRUE(click_button_until(d, w, b, "the document's window active", [&] { return menu_bar_active(d, doc); }))
            << "the posting object's window did not come forward (button " << b << ")";
    }

    // The dialog is modal: a second click on the console's Save does nothing.
    ASSERT_TRUE(click_button_until(d, w, Save, "the save dialog", [&] { return !titled(d, "Save").empty(); }))
        << r->run.output();
    const std::vector<ShownWindow> dialog = titled(d, "Save");
    ASSERT_EQ(dialog.size(), 1u) << "Save showed no dialog: " << r->run.output();
    ASSERT_TRUE(wait_for_dialog_buttons(d, dialog[0]));
    EXPECT_TRUE(click_until(d, dialog[0].x + kDialogSaveX, dialog[0].y + kDialogButtonY, "the save dialog gone",
                            [&] { return titled(d, "Save").empty(); }));
    const std::string saved = r->run.dir.file("Kro.txt");  // the proposed name in the home folder
    std::string text;
    EXPECT_TRUE(wait_for("the rows saved", [&] { return !(text = read_file(saved)).empty(); })) << "nothing saved";
    EXPECT_NE(text.find("one: bang"), std::string::npos) << text;
    EXPECT_NE(text.find("three: bang"), std::string::npos) << text;
    EXPECT_EQ(text.find("two"), std::string::npos) << text;

    ASSERT_TRUE(click_until(d, w.x + 200, rows[0], "the console taking the keys",
                            [&] { return takes_keys(d, w, &r->document[0]); }));
    ASSERT_NO_FATAL_FAILURE(save_as_and_cancel(d));

    EXPECT_TRUE(click_button_until(d, w, ClearAll, "no rows in the console", [&] { return row_lines(d, w).empty(); }))
        << "Clear All left rows";
    EXPECT_EQ(r->run.wait_exit(100), -1) << "the program ended: " << r->run.output();
}

// A text file named on the command line opens in a text window that keeps
// its name: Ctrl+S writes the typed text back to it without a dialog, and
// Ctrl+Shift+S asks for a name.
TEST(ProgramTextWindow, SaveWritesTheFileItWasOpenedOnAndSaveAsAsks)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir folder;
    const std::string notes = folder.file("notes.txt");
    std::ofstream(notes) << "old";
    HomeRun run({notes});
    const std::vector<ShownWindow> window = wait_for_titled(d, "notes.txt");
    ASSERT_EQ(window.size(), 1u) << run.output();
    ASSERT_TRUE(wait_for("the text drawn in its window", [&] {
        return dark_on_screen(d, window[0].x, window[0].y + 30, window[0].width, 60) > 5;
    }));
    // Below the text: the caret goes to its end.
    ASSERT_TRUE(click_until(d, window[0].x + 300, window[0].y + 300, "the text window taking the keys",
                            [&] { return has_focus(d, window[0].id); }));
    for (KeySym k : {XK_n, XK_e, XK_w})
        press_keys(d, {k});
    press_keys(d, {XK_Control_L, XK_s});
    std::string text;
    EXPECT_TRUE(wait_for("the typed text saved", [&] { return (text = read_file(notes)) == "oldnew"; })) << text;
    EXPECT_TRUE(titled(d, "Save").empty()) << "Save asked for a name";

    ASSERT_NO_FATAL_FAILURE(save_as_and_cancel(d));
    EXPECT_EQ(read_file(notes), "oldnew");
}

}  // namespace
