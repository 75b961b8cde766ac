// pending_steps.h - start-up and shutdown steps whose modules are not built yet.
//
// Each function here has its final name and signature and does nothing for
// now. The issue that builds a module declares the function in that module's
// own header, gives it its real body there, and deletes its line here and in
// pending_steps.cpp; callers do not change.
#pragma once

#include "kro/kro_types.h"
// The message debugger's calls and switches moved to their own module; its
// header stays reachable from here for the callers that include only this.
#include "kro/msgdebug.h"
// Preferences, object defaults and the patcher accessors were built in their
// own modules; their headers stay reachable from here for the callers that
// include only this.
#include "kro/defaults.h"
#include "kro/jpatcher_accessors.h"
#include "kro/preferences.h"
// The watchpoints were built in the inspector room; their header stays
// reachable from here for the callers that include only this.
#include "kro/wiretap.h"
// The file dialogs, their remembered folders and the Open command were built
// in their own modules; their headers stay reachable from here for the
// callers that include only this.
#include "files/filedialog.h"
#include "kro/loader.h"
// The collectives, the class finder and standalone mode were built in their
// own modules; their headers stay reachable from here for the callers that
// include only this.
#include "kro/xpcoll.h"
#include "kro/finder.h"
#include "kro/standalone.h"
// Monikers and the update of boxes showing a changed file were built with
// the scripting and services modules; their headers stay reachable from here for the callers that include only this.
#include "kro/jpatcherscript.h"
#include "kro/jpatcherservices.h"
// The clipboard class was built in the editor room; its set-up stays
// reachable from here for the patcher library's start-up order.
#include "editor/clipboard.h"
// The editing controller was built; its set-up stays reachable from here.
#include "kro/jpatchercontroller.h"
// The text editor object was built in the reference room; its header stays
// reachable from here for the callers that include only this.
#include "reference/jed.h"
// The font map and the extras menu were built in the shell room.
#include "kro/fontmap.h"
#include "shell/extras.h"
// The menubar object was built with the objects.
#include "objects/menubar.h"

KRO_EXTERN_C_BEGIN

void boxcolor_init(void);
void key_initclass(void);
void keyup_initclass(void);
void sysmenu_init(void);
void interface_init(void);
void prototype_init5(void);
void EventStartHack(void);
void app_setup(void);
void swatches_shutdown(void);
void fontpanel_shutdown(void);
void jwind_close_temporaries(void);
void clipboard_unload(void);
extern kro_int g_clue_startupwind;

// Least forms of calls into modules that are not built yet: each does nothing
// (or answers "none") until its module replaces it.

// inspector: attribute defaults: non-zero when obj has the attribute and it
// declares a default value (its attribute-attribute "default" or "defaultname")
kro_int object_attr_hasdefault(t_object *obj, t_symbol *attrname);
// inspector: parameters
void parameter_init(void);
void parameter_free(void);
// application shell: string lists (-1 and an empty out: none), overdrive, menu commands
kro_int sysres_getstring(kro_int id, kro_int n, char *out);
kro_int kro_overdrive(t_object *x, kro_int flag);
kro_int jmenu_command_invert(t_symbol *command, kro_int on);
kro_int jmenu_command_enable(t_symbol *command, kro_int enable);
// application shell (windows): the quit sequence. Refused with an alert while
// the message debugger holds a message; else "quitting" 1 on "kro", "closeall"
// 0 to the window class "jwind" (a non-zero answer: "quitting" back to 0, no
// quit), then g_kro_quit and "quit" 1 to "kroapplication". A nested call
// returns at once. Main thread.
void wind_quit(void);
// application shell: file kinds (a suffix and type recorded under the kind
// name) and the enumerated items of a menu command (menu may be null: every
// menu; jmenu_addenum gives the new item's number, 0 here)
kro_int filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description);
void jmenu_clearenums(t_object *menu, t_symbol *command);
kro_int jmenu_addenum(t_object *menu, t_symbol *command, const char *text);
// application shell: the kind name of a file ("file" for now); the Command
// and Shift keys (never held for now)
void filekind_getname(const char *name, int16_t path, t_symbol **kind);
kro_int CmdKeyDown(void);
kro_int ShiftKeyDown(void);
// reference documents: text editor windows (none yet: nothing)
struct binbuf;
void jed_binbuf(struct binbuf *b);
void jed_openfile(const char *name, int16_t path);
// application shell (console window and platform helpers): the name under
// which the console shows x's lines (its "postname" answer, else its class
// name; null x gives the empty symbol), and the tick count in sixtieths of a
// second, strictly increasing from call to call (any thread)
t_symbol *postrow_refname(t_object *x);
kro_int UniqueTickCount(void);

// patcher library set-up (called by jpatcher_api_init in its fixed order):
// set-up functions of classes and services not built yet
void jpatcher_api_initkeycodes(void);
void mgraphics_initclass(void);
void jwind_initclass(void);
void hostwind_initclass(void);
void jkrowindow_initclass(void);
void jweb_initclass(void);
void qd_initclass(void);
void jbpatcher_initclass(void);
void jpatcherholder_initclass(void);
void jgraphics_tester_initclass(void);
void jdatatest_initclass(void);
void jdataview_initclass(void);
void jinspector_initclass(void);
void jdrag_initclass(void);
void jclue_initclass(void);
void docwindow_initclass(void);
void jed_initclass(void);
void jpreset_initclass(void);
void objectpalette_definepreferences(void);
struct _jpatcher;
struct _dictionary;
struct _jrgba;
struct mclass;
// application shell: debug values (nothing stored, not enabled), the colour
// palette (black) and the box colour index (-1: none)
struct _rgbcolor;
void krodebug_setformat(t_symbol *name, const char *format, ...);
kro_int krodebug_isenabled(void);
void palette_getcolor(t_object *ignored, kro_int index, struct _rgbcolor *out);
kro_int boxcolor_rgb2index(const struct _rgbcolor *c);

// application-control object "kro": calls into rooms not built yet, each
// doing nothing (or answering "none") until its module replaces it.
struct mclass;
struct _rgbcolor;
// application shell (windows): every window's patcher marked not modified;
// "refresh" to every window object, last to first
void wind_allclean(void);
void kro_refreshall(void);
// application shell: the box colour table (index 1..15; save non-zero writes
// the box colour file; kept in memory only here) and its read-out (0..15)
void boxcolor_setcolor(kro_int index, const struct _rgbcolor *color, kro_int save);
void box_getcolor(void *unused, kro_int index, struct _rgbcolor *out);
// application shell: menu bar shown (non-zero) or hidden, mouse cursor hidden
// and shown once each, pointer moved to the global position (x high 16 bits,
// y low 16 bits), the modifier keys now (command 1, shift 2, control 4,
// option 8; 0 here)
void ToggleMenuBar(kro_int show);
void cursor_hide(void);
void cursor_show(void);
void movecursor(kro_int packed);
kro_int jkeyboard_getcurrentmodifiers_realtime(void);
// application shell: file kinds defined by message and posted
void filekind_define(void *x, t_symbol *s, kro_int ac, t_atom *av);
void filekind_dump(void);
// fonts: the font panel's favourites
void fontpanel_addfavorite(t_symbol *name);
// application shell: shortcuts, command definitions (the lookup answers the
// empty symbol in rv; menu options live in kro/preferences.h)
void shortcut_addentry(t_atom *first, kro_int ac, t_atom *av);
kro_int kro_definecommand(void *x, t_symbol *s, kro_int ac, t_atom *av);
kro_int kro_lookupcommand(void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv);
// window layer: boxes revealed (window shown first) or tinted when visible
void object_show(kro_int count, t_object **boxes);
void object_show_ifvisible(kro_int count, t_object **boxes);
// panels: the clue window's text (two empty texts clear it), the modal text
// dialog (0 Cancel, 1 OK; *out the text on OK, kept by the dialog module),
// the about window, the text editor (null here), the next untitled name
void jclue_writetext(kro_int id, const char *title, const char *text);
kro_int jdialog_showtext(const char *message, const char *initial, void *unused, const char **out);
void sysabout_show(void);
void jed_open(void);
t_symbol *jwind_nextuntitled(void);
// application shell: extras, the window menu, hiding subpatcher windows (the
// Open command, menuload, lives in kro/loader.h; the preference editors in
// kro/preferences.h)
void interface_selectwindow_fromcmd(kro_int n);
void windowlist_hidesubwindows(void);

// object prototypes: a prototype's dictionary (a ".kroproto" file) or
// message buffer (an old file) of a class and name; none yet (-1, null)
struct binbuf;
kro_int prototype_getdictionary(t_symbol *classname, t_symbol *name, struct _dictionary **d);
kro_int prototype_getbinbuf(t_symbol *classname, t_symbol *name, struct binbuf **b);
// reference documents: the clue text of a key of a class (no clue file is
// read yet: the empty text, and -1)
kro_int jclue_getmessage(t_symbol *classname, t_symbol *key, const char **text);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>

namespace juce {
class ModifierKeys;
class KeyPress;
}
// keyboard and mouse (application shell): the system's modifier bits
// (command 1, shift 2, control 4, option 8, left button 16, right button 32)
// of toolkit modifier keys, and the system's key character of a key press
kro_int kro_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &mods);
kro_int kro_character_from_juce_keypress(const juce::KeyPress &key);

// application-control object: the overdrive setting asked for (0 or 1)
extern std::atomic<int8_t> g_kro_wantpreempt;
#endif
