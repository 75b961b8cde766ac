// midiusersettings_test.cpp - MIDI port settings changed by a document's
// automatic work hold for the session, while the driver's settings file keeps
// the user's; the user's own changes are saved as they are. The MIDI system
// runs with the loopback driver alone from a private driver and preferences
// folder (midistage.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/attrcalls.h"
#include "kro/dispatch.h"
#include "kro/linklist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "midi/sysmidi.h"
#include "midistage.h"

namespace midiusersettings_test {
namespace {

namespace fs = std::filesystem;

// A stand-in for a document's origin: only its address matters.
const char g_document = 0;
const t_workorigin *document() { return reinterpret_cast<const t_workorigin *>(&g_document); }

// The user's settings file: loop1's input has the letter c and the offset 16.
const char *const k_users_file = "kro midi driverselect \"\";\n"
                                 "#SM portabbrev innum loop1 3;\n"
                                 "#SM portoffset innum loop1 16;\n"
                                 "#SM portenable loop1 1 0;\n";

class MidiUserSettings : public ::testing::Test, protected kro_test::MidiStage {
protected:
    void SetUp() override
    {
        stage_up();
        fs::create_directories(file().parent_path());
        std::ofstream(file()) << k_users_file;
        start();
    }

    void TearDown() override { stage_down(); }

    fs::path file() const { return root_ / "prefs" / "kroplay" / "midi@loopback.txt"; }

    // The file as the MIDI system writes it at quit.
    std::string saved() const
    {
        sysmidi_saveprefs(static_cast<t_sysmidi *>(static_cast<void *>(sysmidi_getinstance())));
        std::ifstream in(file());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// A message to the MIDI system, as "kro midi ..." hands it on.
void send(const char *text)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, text), 0);
    typedmess(sysmidi_getinstance(), atom_getsym(av), ac - 1, av + 1);
    sysmem_freeptr(av);
}

t_midiportinfo *port(const char *name, int16_t input)
{
    t_linklist *list = sysmidi_portlist(input);
    for (kro_int i = 0, n = list ? linklist_getsize(list) : 0; i < n; i++) {
        auto *p = static_cast<t_midiportinfo *>(linklist_getindex(list, i));
        if (p->p_name == gensym(name))
            return p;
    }
    return nullptr;
}

bool holds(const std::string &text, const char *line) { return text.find(line) != std::string::npos; }

// A setting message a document sends, what it sets for the session, and the
// user's line its file keeps.
struct Case {
    const char *message;
    const char *port;
    int16_t input;
    int16_t abbrev, chanoffset;
    char enabled;
    const char *users_line;
};

const Case g_cases[] = {
    {"portoffset innum loop1 32", "loop1", 1, 3, 32, 1, "#SM portoffset innum loop1 16;"},
    {"offset innum 0 48", "loop1", 1, 3, 48, 1, "#SM portoffset innum loop1 16;"},
    {"portabbrev innum loop1 5", "loop1", 1, 5, 16, 1, "#SM portabbrev innum loop1 3;"},
    {"abbrev innum 0 6", "loop1", 1, 6, 16, 1, "#SM portabbrev innum loop1 3;"},
    {"portenable loop1 0 0", "loop1", 1, 3, 16, 0, "#SM portenable loop1 1 0;"},
    {"enable 0 0", "loop1", 1, 3, 16, 0, "#SM portenable loop1 1 0;"},
    {"outenable 1 0", "loop2", 0, 0, 0, 0, "#SM portenable loop2 1 1;"},
    {"autosetup", "loop2", 1, 2, 16, 1, "#SM portabbrev innum loop2 0;"},
    {"autosetup", "loop1", 1, 1, 0, 1, "#SM portoffset innum loop1 16;"},
};

TEST_F(MidiUserSettings, ADocumentsChangeHoldsForTheSessionWhileTheFileKeepsTheUsers)
{
    for (const Case &c : g_cases) {
        SCOPED_TRACE(c.message);
        {
            WorkOriginScope loading(document());
            send(c.message);
        }
        t_midiportinfo *p = port(c.port, c.input);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->p_abbrev, c.abbrev);
        EXPECT_EQ(p->p_chanoffset, c.chanoffset);
        EXPECT_EQ(p->p_enabled, c.enabled);
        EXPECT_TRUE(holds(saved(), c.users_line)) << saved();
        send("portabbrev innum loop1 3");  // the user's settings back for the next case
        send("portoffset innum loop1 16");
        send("portenable loop1 1 0");
        send("portabbrev innum loop2 0");
        send("portoffset innum loop2 0");
        send("portenable loop2 1 1");
        send("portenable loop2 1 0");
    }
}

TEST_F(MidiUserSettings, APortADocumentMakesIsNotSavedAndOneItDeletesStays)
{
    send("createoutport userport loopback");
    send("portabbrev outnum userport 4");
    send("createinport gone loopback");
    {
        WorkOriginScope loading(document());
        send("createinport docport loopback");
        send("portoffset innum docport 16");
        send("portoffset innum loop1 32");
        send("deleteinport loop1");       // a port of the driver's
        send("deleteoutport userport");   // a port the user made
        send("createoutport userport loopback");  // the document's own of that name
        send("deleteoutport userport");
    }
    send("deleteinport gone");  // the user's deletion is saved
    EXPECT_NE(port("docport", 1), nullptr);
    EXPECT_EQ(port("loop1", 1), nullptr);
    EXPECT_EQ(port("userport", 0), nullptr);
    const std::string text = saved();
    EXPECT_FALSE(holds(text, "docport")) << text;
    EXPECT_FALSE(holds(text, "gone")) << text;
    EXPECT_TRUE(holds(text, "#SM portabbrev innum loop1 3;\n#SM portoffset innum loop1 16;\n"
                            "#SM portenable loop1 1 0;\n")) << text;
    EXPECT_TRUE(holds(text, "#SM createoutport userport loopback;\n#SM portabbrev outnum userport 4;\n")) << text;
}

TEST_F(MidiUserSettings, AUsersPortOfTheNameOfOneADocumentDeletedIsSavedInstead)
{
    {
        WorkOriginScope loading(document());
        send("deleteinport loop2");
    }
    send("createinport loop2 loopback");
    send("portoffset innum loop2 64");
    std::string text = saved();
    EXPECT_TRUE(holds(text, "#SM createinport loop2 loopback;\n#SM portabbrev innum loop2 0;\n"
                            "#SM portoffset innum loop2 64;")) << text;
    EXPECT_EQ(text.find("portoffset innum loop2"), text.rfind("portoffset innum loop2")) << text;
    send("deleteinport loop2");  // the user's deletion drops the lines kept
    text = saved();
    EXPECT_FALSE(holds(text, "innum loop2")) << text;
}

TEST_F(MidiUserSettings, TheUsersChangeAfterADocumentsIsSaved)
{
    {
        WorkOriginScope running(document());  // a clock of the document's...
        send("portoffset innum loop1 32");
        send("portabbrev innum loop1 5");
        workorigin_userevent click;  // ...and the user's choice inside it
        send("portoffset innum loop1 48");
    }
    port("loop2", 1)->p_chanoffset = 64;  // the field set without a setting message
    {
        WorkOriginScope running(document());
        send("portoffset innum loop2 80");
    }
    port("loop2", 1)->p_chanoffset = 96;
    const std::string text = saved();
    EXPECT_TRUE(holds(text, "#SM portoffset innum loop1 48;")) << text;
    EXPECT_TRUE(holds(text, "#SM portabbrev innum loop1 3;")) << text;
    EXPECT_TRUE(holds(text, "#SM portoffset innum loop2 96;")) << text;
}

TEST_F(MidiUserSettings, TheUsersChangeAloneIsSaved)
{
    send("portoffset innum loop1 32");
    send("portenable loop1 0 0");
    const std::string text = saved();
    EXPECT_TRUE(holds(text, "#SM portoffset innum loop1 32;")) << text;
    EXPECT_TRUE(holds(text, "#SM portenable loop1 0 0;")) << text;
}

}  // namespace
}  // namespace midiusersettings_test
