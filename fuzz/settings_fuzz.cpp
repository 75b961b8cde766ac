// settings_fuzz.cpp - libFuzzer target for the readers of settings files of
// the preferences folder: the first byte chooses a JSON settings file (0:
// read as the preferences file is, its keys made attributes of an object
// and written back) or a text settings file (1: evaluated as the MIDI
// settings files are, only messages to "#SM" and "#MD" taken; nothing is
// bound to them here); the rest is the file. A file that cannot be read is
// kept under another name, as at start-up. Nothing may read outside its
// input or crash. Run as
//   build/fuzz/settings_fuzz -max_len=65536 corpus_dir
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_start.h"
#include "kernel/settingsfile.h"
#include "kernel/textprefs_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/json_internal.h"
#include "settings/preferences_internal.h"

namespace {

struct t_thing {
    t_object ob;  // header
    void *obex;   // attributes added at run time
};

std::string s_root;         // the private folder standing for the user's one
std::string s_folder;       // its application folder, where settings files live
t_class *s_thing = nullptr;  // "settings_fuzz_thing"

void start()
{
    kro_fuzz::start_kernel();
    if (!std::freopen("/dev/null", "w", stdout))  // the JSON reader prints its parse errors there
        std::abort();
    jsonreader_initclass();
    jsonwriter_initclass();
    char name[] = "/tmp/kro_settings_fuzz_XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    s_root = name;
    std::atexit([] { std::filesystem::remove_all(s_root); });
    textpreferences_setfolder(s_root.c_str());
    int16_t path = 0;
    preferences_path("", 1, &path);
    s_folder = s_root + "/" TEXTPREFS_APPFOLDER;
    s_thing = class_new("settings_fuzz_thing", nullptr, nullptr, sizeof(t_thing), nullptr, 0);
    class_obexoffset_set(s_thing, kro_int(offsetof(t_thing, obex)));
    class_register(_common_symbols->s_nobox, s_thing);
}

bool midi_like(kro_int ac, const t_atom *av)
{
    return ac > 0 && av[0].a_type == A_SYM && (av[0].a_w.w_sym == gensym("#SM") || av[0].a_w.w_sym == gensym("#MD"));
}

void read_json(int16_t path)
{
    auto *x = static_cast<t_object *>(object_alloc(s_thing));
    if (!x)
        return;
    t_dictionary *whole = nullptr, *entry = nullptr;
    if (preferences_restore(x, "fuzz.kropref", _common_symbols->s_preferences, path, &whole, &entry) != 0)
        settingsfile_keep((s_folder + "/fuzz.kropref").c_str(), "fuzz.kropref");
    t_handle text = nullptr;
    preferences_savetohandle(x, _common_symbols->s_preferences, &text, 1);
    sysmem_freehandle(text);
    object_free(whole);
    object_free(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = (start(), true);
    (void)started;
    if (size < 1 || size > 1 << 20)
        return 0;
    const bool json = data[0] % 2 == 0;
    const std::string name = json ? "fuzz.kropref" : "midi@fuzz.txt";
    std::ofstream(s_folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char *>(data + 1),
                                                                   std::streamsize(size - 1));
    int16_t path = 0;
    preferences_path("", 0, &path);
    if (json)
        read_json(path);
    else
        textpreferences_readsome(name.c_str(), midi_like);
    for (const auto &item : std::filesystem::directory_iterator(s_folder))
        std::filesystem::remove_all(item.path());
    kro_fuzz::drop_console();
    return 0;
}
