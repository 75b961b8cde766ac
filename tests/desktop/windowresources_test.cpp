// windowresources_test.cpp - windows made and destroyed cost nothing that
// stays in the X server: a document that loads another again and again, each
// of which shows its window and is closed, leaves the program's client
// holding a colormap for each visual its windows use, not one for each window
// it made, and of every other kind of resource as many as before. The
// server's own count of each client's resources (the X-Resource extension)
// tells.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/extensions/XRes.h>

#include <fstream>
#include <map>
#include <string>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The resources the server holds for the client that made the resource id,
// by their type's name; empty when the server does not tell.
std::map<std::string, unsigned> client_resources(Display *d, XID id)
{
    std::map<std::string, unsigned> counts;
    int types_count = 0;
    XResType *types = nullptr;
    if (!XResQueryClientResources(d, id, &types_count, &types))
        return counts;
    for (int i = 0; i < types_count; i++) {
        char *name = XGetAtomName(d, types[i].resource_type);
        counts[name ? name : "?"] = types[i].count;
        if (name)
            XFree(name);
    }
    XFree(types);
    return counts;
}

std::string listed(const std::map<std::string, unsigned> &counts)
{
    std::string out;
    for (const auto &[type, count] : counts)
        out += type + " " + std::to_string(count) + ", ";
    return out;
}

// A document titled title of the boxes and patch cords given (JSON).
std::string document(const std::string &title, const std::string &boxes, const std::string &lines)
{
    return R"({"patcher":{"fileversion":1,"rect":[60,150,360,240],"title":")" + title + R"(","boxes":[)" + boxes +
           R"(],"lines":[)" + lines + "]}}";
}

// An object box, its text at the height y.
std::string box(const std::string &id, const std::string &text, int y)
{
    return R"({"box":{"id":")" + id + R"(","kroclass":"newobj","text":")" + text + R"(","patching_rect":[20,)" +
           std::to_string(y) + R"(,240,22]}})";
}

// A patch cord from the outlet of from to the left inlet of to.
std::string line(const std::string &from, int outlet, const std::string &to)
{
    return R"({"patchline":{"source":[")" + from + R"(",)" + std::to_string(outlet) + R"(],"destination":[")" + to +
           R"(",0]}})";
}

TEST(WindowResources, WindowsMadeAndDestroyedLeaveNoColormapInTheServer)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    int event_base = 0, error_base = 0;
    ASSERT_TRUE(XResQueryExtension(d, &event_base, &error_base)) << "the server counts no client's resources";
    TempDir home;
    // "loader" loads "cycle" at its load and again whenever a "cycle" goes.
    std::ofstream(home.file("cycle.kropat")) << document(
        "cycle", box("obj-1", "freebang", 10) + "," + box("obj-2", "s next_cycle", 40), line("obj-1", 0, "obj-2"));
    std::ofstream(home.file("loader.kropat")) << document(
        "loader",
        box("obj-1", "loadbang", 10) + "," + box("obj-2", "r next_cycle", 40) + "," +
            box("obj-3", "if 1 then load " + home.file("cycle.kropat"), 70) + "," + box("obj-4", "pcontrol", 100),
        line("obj-1", 0, "obj-3") + "," + line("obj-2", 0, "obj-3") + "," + line("obj-3", 0, "obj-4"));
    ChildProgram program(KRO_PROGRAM, {home.file("loader.kropat")}, home.file("stdout.txt"), home.path);
    const std::vector<ShownWindow> loader = wait_for_client(d, "loader", kWaitMs);
    ASSERT_EQ(loader.size(), 1u) << read_file(home.file("stdout.txt"));
    // Windows made and destroyed: each "cycle" shown is closed as a user
    // closes it, and the next one comes.
    constexpr int kWindows = 20;
    Window last = None;
    std::map<std::string, unsigned> first, held;  // with the first "cycle" shown, then the last
    for (int i = 0; i <= kWindows; i++) {
        std::vector<ShownWindow> cycle;
        ASSERT_TRUE(wait_for("window " + std::to_string(i + 1) + " of \"cycle\"", [&] {
            cycle = client_windows(d, "cycle");
            return cycle.size() == 1 && cycle[0].id != last;
        })) << read_file(home.file("stdout.txt"));
        last = cycle[0].id;
        held = client_resources(d, loader[0].id);
        ASSERT_FALSE(held.empty()) << "no client owns window " << loader[0].id;
        if (i == 0)
            first = held;
        if (i < kWindows)
            close_window(d, last);
    }
    // A colormap for each visual the windows use, a few at most.
    EXPECT_LE(held.count("COLORMAP") ? held.at("COLORMAP") : 0u, 2u) << listed(held);
    // Nothing else stays either: of each kind as many as with the first
    // window, give or take what the two windows shown hold for their images
    // (made when painted, let go a few seconds after) or made once when
    // first needed.
    for (const auto &[type, count] : held) {
        const unsigned before = first.count(type) ? first.at(type) : 0u;
        EXPECT_LE(count, before + 2) << type << " after " << kWindows << " windows: " << listed(first) << "then "
                                     << listed(held);
    }
}

}  // namespace
