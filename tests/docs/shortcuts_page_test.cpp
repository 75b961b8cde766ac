// shortcuts_page_test.cpp - the Shortcuts page (Help > Shortcuts) lists every
// key of the menus that the interface definition gives, with its item.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/kernel_env.h"

namespace {

// Loads the interface definition and the page's source as text, gathers the messages that the
// menus name, and looks in the page for one literal table row per command that is in a menu and
// has a shortcut. The match is on exact text, so a row with other spacing or markup counts as
// absent. Files are found relative to the fixtures folder, and one that can't be opened reads as
// an empty string, not as an error.
std::string source_file(const char *relative)
{
    std::ifstream in(std::string(KRO_FIXTURES_DIR) + "/../../" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "ctrl shift S" as the page writes it: "Ctrl+Shift+S"; "del" is "Delete".
std::string key_text(const std::string &shortcut)
{
    std::istringstream words(shortcut);
    std::string out;
    for (std::string w; words >> w;) {
        if (w == "del")
            w = "Delete";
        else if (w == "ctrl" || w == "shift" || w == "alt")
            w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
        else if (w.size() == 1)
            w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
        // The plus goes before each word but the first. Longer words other than "del" and the
        // three modifiers pass unchanged.
        out += (out.empty() ? "" : "+") + w;
    }
    return out;
}

TEST(ShortcutsPage, ListsEveryKeyOfTheMenusWithItsItem)
{
    const juce::var interface = juce::JSON::parse(juce::String(source_file("interfaces/krointerface.json")))["interface"];
    const std::string page = source_file("appdocs/vignettes/intro/shortcuts.krovig.xml");
    ASSERT_FALSE(page.empty());
    std::set<juce::String> in_menus;
    for (const juce::var &menu : *interface["menus"].getArray())
        for (const juce::var &command : *menu["commands"].getArray())
            in_menus.insert(command.toString());
    int listed = 0;
    for (const juce::var &command : *interface["commands"].getArray()) {
        const juce::String shortcut = command["shortcut"].toString();
        if (shortcut.isEmpty() || !in_menus.count(command["message"].toString()))
            continue;
        const std::string row = "<tr><td><k>" + key_text(shortcut.toStdString()) + "</k></td><td>" +
                                command["label"].toString().toStdString() + "</td></tr>";
        EXPECT_NE(page.find(row), std::string::npos) << row;
        listed++;
    }
    // Keeps the test from passing with nothing compared, should the filter above skip every
    // command.
    EXPECT_GT(listed, 10);
}

}  // namespace
