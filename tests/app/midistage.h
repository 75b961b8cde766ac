// midistage.h - the MIDI system of a test started from a private folder that
// holds a copy of the built loopback driver, with private preferences; for
// the fixtures of the MIDI system and its setup window.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/machoglue.h"
#include "kro/dispatch.h"
#include "kro/linklist.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "midi/sysmidi.h"
#include "support/console.h"
#include "kernel/textprefs_internal.h"

namespace kro_test {

class MidiStage {
protected:
    // The private folder with the driver and the preferences, the system's
    // driver folder pointed at it.
    void stage_up()
    {
        static bool bound = false;
        if (!bound)
            machoglue_init();  // the drivers reach the system through the stub
        bound = true;
        char pattern[] = "/tmp/kro_midi_XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ / "drivers");
        std::filesystem::create_directories(root_ / "prefs");
        textpreferences_setfolder((root_ / "prefs").c_str());
        std::filesystem::copy_file(exe_dir() / "mididrivers" / "loopback.qzo", root_ / "drivers" / "loopback.qzo");
        sysmidi_setdriverfolder_fortests((root_ / "drivers").c_str());
    }
    // The system taken down and the folder removed.
    void stage_down()
    {
        sysmidi_reset_fortests();
        sysmidi_setdriverfolder_fortests(nullptr);
        textpreferences_setfolder(nullptr);
        std::filesystem::remove_all(root_);
    }

    void start()
    {
        sysmidi_init();
        console_texts();
    }

    static std::filesystem::path exe_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

    // Sends a message to "#SM".
    static void sm(const char *selector, std::vector<t_atom> atoms = {})
    {
        typedmess(sysmidi_getinstance(), gensym(selector), kro_int(atoms.size()), atoms.data());
    }

    // "name id abbrev offset enabled" of every port of the list.
    static std::vector<std::string> ports(int16_t input)
    {
        std::vector<std::string> out;
        t_linklist *list = sysmidi_portlist(input);
        for (kro_int i = 0; list && i < linklist_getsize(list); i++) {
            auto *p = static_cast<t_midiportinfo *>(linklist_getindex(list, i));
            out.push_back(std::string(p->p_name->s_name) + " " + std::to_string(p->p_id) + " " +
                          std::to_string(p->p_abbrev) + " " + std::to_string(p->p_chanoffset) + " " +
                          std::to_string(int(p->p_enabled)));
        }
        return out;
    }

    std::filesystem::path root_;  // the private folder
};

}  // namespace kro_test
