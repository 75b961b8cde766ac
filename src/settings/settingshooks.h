// settingshooks.h - the services of higher rooms that the settings room
// (preferences, object defaults, file kinds, the search-path slots) calls:
// one table per service, each installed by the room that owns its functions
// (app/settingsinstall.h runs them at start-up) and by test programs the same
// way.
//
//   settings_filehooks     the files room: path ids and the names in them,
//                          folder listings, file look-up, the path cache's
//                          file types, the search-path slots, JSON files
//   settings_drawhooks     the drawing layer's font names and text switches
//   settings_patcherhooks  the patcher model's default grid
//   settings_windowhooks   windows and menus: redraws, command states, the
//                          text dialog
//
// Until a table is installed, and for each null member of an installed one,
// its default does the least that is sound: look-ups fail (a non-zero error,
// a null result), getters answer 0, setters and redraws do nothing and the
// dialog is cancelled. The accessors never answer a null member.
//
// Thread: install on the main thread before other threads use settings; the
// members keep the thread rules of the functions installed.
#pragma once

#include "kro/kro_types.h"

struct _dictionary;
struct _folderstate;

// The sizes of the buffers that the members fill (as kro/path.h defines them).
#ifndef KRO_PATH_MAX
#define KRO_PATH_MAX 2048
#endif
#ifndef KRO_FILENAME_MAX
#define KRO_FILENAME_MAX 512
#endif

//==============================================================================
// The files room's services (see kro/path.h, kro/pathlist.h, kro/locatefile.h).

struct settings_filehooks {
    // The native file name of name in folder path into out (KRO_PATH_MAX bytes): 0 or an error.
    int16_t (*tonativename)(int16_t path, const char *name, char *out);
    // The folder of the search list named name into *path: 0 or an error.
    int16_t (*sysnameinpath)(const char *name, int16_t *path);
    // The folder id of name inside path into *outpath: 0 or an error.
    int16_t (*getpath)(int16_t path, const char *name, int16_t *outpath);
    // The last component of path into name, its parent into *parent: 0 or an error.
    int16_t (*getname)(int16_t path, char *name, int16_t *parent);
    // A listing of the folder (closed with closefolder), or null.
    struct _folderstate *(*openfolder)(int16_t path);
    // The next file of a listing into type and name: non-zero while there is one.
    int16_t (*foldernextfile)(struct _folderstate *state, t_fourcc *type, char *name, int16_t flags);
    void (*closefolder)(struct _folderstate *state);
    // Finds the file name (in and out, KRO_FILENAME_MAX bytes): 0 or an error.
    int16_t (*locatefile_extended)(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                                   int16_t count);
    // Registers a type, suffix and folder with the path cache: the mapping key.
    kro_int (*pathcache_gettypekey)(t_symbol *type, t_symbol *suffix, t_symbol *folder);
    // Announces a file kind's name and show-extension flag to the path cache.
    kro_int (*pathcache_role_define)(t_symbol *kind, kro_int showextension);
    // A slot of a preference list: its folder (0 or an error), label and flags.
    kro_int (*getprefstring)(kro_int listnum, kro_int slot, t_symbol **out);
    void (*getpreflabel)(kro_int listnum, kro_int slot, t_symbol **out);
    void (*getprefflags)(kro_int listnum, kro_int slot, kro_int *out);
    // Stores a slot's folder, flags and label.
    void (*setprefstring)(kro_int listnum, kro_int slot, t_symbol *name, kro_int flags, t_symbol *label);
    // Adds a folder to a list of the search path, or takes one out of it.
    void (*addnamed)(kro_int listnum, const char *pathname, kro_int recursive);
    void (*removenamed)(const char *pathname);
    // Reads a JSON file of folder path into a new dictionary (*d, caller frees): 0 or an error.
    kro_int (*dictionary_read)(const char *filename, int16_t path, struct _dictionary **d);
};

// Installs the table (copied); null restores the defaults.
void settings_filehooks_install(const settings_filehooks *table);
// The installed table, every member set.
const settings_filehooks &settings_files(void);

//==============================================================================
// The drawing layer's services (see kro/jgraphics.h).

struct settings_drawhooks {
    // The toolkit's default and fallback font names.
    void (*set_default_fontname)(const char *name);
    void (*set_fallback_fontname)(const char *name);
    // Native text rendering, and the same into transparent images: 0 or 1.
    kro_int (*getnativetextrendering)(void);
    void (*setnativetextrendering)(kro_int on);
    kro_int (*getnativetextrenderingtotransparentimages)(void);
    void (*setnativetextrenderingtotransparentimages)(kro_int on);
    // The largest font size drawn with sub-pixel antialiasing.
    float (*getmaxcharheight)(void);
    void (*setmaxcharheight)(float height);
};

void settings_drawhooks_install(const settings_drawhooks *table);
const settings_drawhooks &settings_draw(void);

//==============================================================================
// The patcher model's services (see kro/jpatcher.h).

struct settings_patcherhooks {
    // The grid size of new patchers.
    void (*getdefaultgridsize)(double *x, double *y);
    void (*setdefaultgridsize)(double x, double y);
};

void settings_patcherhooks_install(const settings_patcherhooks *table);
const settings_patcherhooks &settings_patcher(void);

//==============================================================================
// The windows' and menus' services (see kro/jwind.h, kro/jmenu.h, kro/jdialog.h).

struct settings_windowhooks {
    // Redraws every window.
    void (*refreshall)(void);
    // Sets a command's check mark (0 or 1); invalidates a command's menu item.
    kro_int (*command_setstate)(t_symbol *command, kro_int state);
    void (*command_invalidate)(t_symbol *command, t_object *menu, t_object *owner);
    // Asks for a line of text: 1 and *result (not owned) when confirmed.
    kro_int (*showtext)(const char *message, const char *initial, void *unused, const char **result);
    // Every window's active lock, the "allwindowsactive" preference: while on,
    // a click does not bring a window to the front.
    void (*setactivelock)(kro_int on);
};

void settings_windowhooks_install(const settings_windowhooks *table);
const settings_windowhooks &settings_window(void);
