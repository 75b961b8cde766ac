// dialogpaths.cpp - the remembered folders of the file dialogs: one record
// per dialog key, read from "krodialogpaths.txt" at start-up (through the
// "kro" object's "setdialogpath") and written back at quit.
//
// Invariant: s_dialogpath_list holds at most one record per key, in the
// order keys were first recorded; a record's folder may have gone since,
// in which case it is not written. Main thread; no lock.
#include "files/dialogpaths.h"

#include <vector>

#include "kernel/textprefs_internal.h"
#include "kro/filedialog.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "files/filedialog_internal.h"

namespace {

const char kFileName[] = "krodialogpaths.txt";

// One remembered folder.
struct t_dialogpath {
    t_fourcc key;   // the dialog key
    int16_t path;   // its last folder
};

std::vector<t_dialogpath> s_dialogpath_list;

// The key of a symbol: its first four characters, padded with spaces.
t_fourcc key_of(t_symbol *s)
{
    const char *text = s && s->s_name ? s->s_name : "";
    t_fourcc key = 0;
    for (int i = 0; i < 4; i++)
        key = key << 8 | uint8_t(*text ? *text++ : ' ');
    return key;
}

// The symbol of a key: its characters up to the first space (or zero byte).
t_symbol *symbol_of(t_fourcc key)
{
    char text[5] = {};
    for (int i = 0; i < 4; i++) {
        char c = char(key >> (24 - 8 * i));
        if (c == ' ' || c == 0)
            break;
        text[i] = c;
    }
    return gensym(text);
}

void bind_setkey()
{
    gensym("dialog_setkey")->s_thing = reinterpret_cast<t_object *>(&dialog_setkey);
}

}  // namespace

void dialogpath_record(t_fourcc key, int16_t path)
{
    if (!key || !path)
        return;
    for (t_dialogpath &d : s_dialogpath_list) {
        if (d.key == key) {
            d.path = path;
            return;
        }
    }
    s_dialogpath_list.push_back({key, path});
}

void fileutils_setdialogpath(t_symbol *key, t_symbol *folder)
{
    int16_t path = 0;
    char name[KRO_FILENAME_MAX];
    if (!folder || path_frompathname(folder->s_name, &path, name) != 0 || name[0])
        return;  // not a folder
    dialogpath_record(key_of(key), path);
}

int16_t fileutils_getdialogpath(t_fourcc key, int16_t *path)
{
    for (const t_dialogpath &d : s_dialogpath_list) {
        if (d.key == key) {
            if (path)
                *path = d.path;
            return 0;
        }
    }
    return -1;
}

// Whether a message of the file is one of its lines: "kro setdialogpath".
static bool is_dialogpath_line(kro_int ac, const t_atom *av)
{
    return ac >= 2 && av[0].a_type == A_SYM && av[0].a_w.w_sym == gensym("kro") && av[1].a_type == A_SYM &&
           av[1].a_w.w_sym == gensym("setdialogpath");
}

void fileutils_init(void)
{
    bind_setkey();
    s_dialogpath_list.clear();
    textpreferences_readsome(kFileName, is_dialogpath_line);
}

void fileutils_saveprefs(void)
{
    int16_t folder = 0;
    if (preferences_path(nullptr, 1, &folder) != 0)
        return;
    t_binbuf *b = textpreferences_open();
    if (!b)
        return;
    t_symbol *selector = gensym("setdialogpath");
    for (const t_dialogpath &d : s_dialogpath_list) {  // a folder that went is not written
        char native[KRO_PATH_MAX], full[KRO_PATH_MAX];
        if (path_tofsref(d.path, nullptr, native) == 0 && path_topathname(d.path, nullptr, full) == 0)
            textpreferences_add(b, "sss", selector, symbol_of(d.key), gensym(full));
    }
    textpreferences_close(b, kFileName, folder);
}
