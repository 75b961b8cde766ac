// sysmenu.h - the native menu layer: menus, items, command ids, marks,
// shortcuts, the menu bar, pop-ups and the hook that asks the application to
// update a menu before it opens.
//
// On Linux the "platform" menus are our own in-memory model (sysmenu.cpp);
// they are drawn only when shown: a window's bar is a juce::MenuBarModel over
// the current bar and pop-ups run juce::PopupMenu behind an injectable
// chooser (sysmenujuce.cpp). Items are addressed by 1-based position; texts
// are UTF-8. Every menu made here is kept in a registry of live menus, so a
// menu handle can be checked before it is used (sysmenu_isvalid).
//
// Main thread only; no lock.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/sysmenu.h"

#ifdef __cplusplus
#include <functional>
#include <string>
#include <vector>
#endif

typedef struct _sysmenu t_sysmenu;        // a menu (owned by this layer)
typedef struct _sysmenubar t_sysmenubar;  // a menu bar: an ordered list of menus

/* Platform menu ids below this are never handed out by the interface layer. */
#define SYSMENU_FIRSTID 256
/* Item texts and titles are read back in buffers of this many bytes. */
#define SYSMENU_TEXTMAX 256

KRO_EXTERN_C_BEGIN

/* ---- Menus and the menu bar ---------------------------------------------- */

/* A new menu with the id and title (null: ""); the layer owns it until
 * sysmenu_dispose. */
t_sysmenu *sysmenu_new(int16_t id, const char *title);
/* Frees the menu: it leaves every bar and every item it hangs from. */
void sysmenu_dispose(t_sysmenu *menu);
/* 1 when menu is a live menu of this layer. */
kro_int sysmenu_isvalid(t_sysmenu *menu);
/* No menu resources on Linux: null. */
t_sysmenu *sysmenu_getnew(int16_t resid);
/* Inserts the menu into the current bar before the menu of id before (0: at
 * the end); a menu already in the bar is not added twice. */
void sysmenu_insert(t_sysmenu *menu, int16_t before);
/* Marks the menu as a submenu of the menu list. */
void sysmenu_insertsubmenu(t_sysmenu *menu);
/* Removes the menu of the id (or the menu) from the current bar. */
void sysmenu_delete(int16_t id);
void sysmenu_deletemh(t_sysmenu *menu);
int16_t sysmenu_getid(t_sysmenu *menu);
/* The live menu of the id, or null. */
t_sysmenu *sysmenu_menufromid(int16_t id);
/* The current bar becomes a new empty one (the old one stays with whoever
 * kept it through sysmenu_getbar). */
void sysmenu_clearbar(void);
/* Tells the windows that show the bar to show it again. */
void sysmenu_drawbar(void);
/* The current bar (a handle; null: none). */
void *sysmenu_getbar(void);
/* bar (a handle from sysmenu_getbar, not owned) becomes current. */
void sysmenu_setbar(void *bar);
void *sysmenu_getnewbar(int16_t resid);
void sysmenu_destroybar(void *bar);
void sysmenu_hilite(int16_t id);
/* The Help menu of the bar (made on first use, title "Help"); 0. */
kro_int sysmenu_gethelp(t_sysmenu **menu);
/* Sets the menu's font and size; gives back the previous ones. */
void sysmenu_setfont(t_sysmenu *menu, int16_t *font, int16_t *size);
void sysmenu_appendaccessories(t_sysmenu *menu);
void sysmenu_init(void);
void sysmenu_accessory(void);
kro_int sysmenu_systemedit(void);
kro_int sysmenu_sethook(void);
void sysmenu_restorehook(void);

/* ---- Items by position ---------------------------------------------------- */

/* Appends an item: a text whose next-to-last character is "/" and whose first
 * is not a digit stays as it is; else "" becomes " " and a text beginning
 * with "-" (longer than one character) gets a space in front. */
void sysmenu_appenditem(t_sysmenu *menu, const char *text);
void sysmenu_appendrawitem(t_sysmenu *menu, const char *text);
void sysmenu_appendseparator(t_sysmenu *menu);
/* Inserts an item after the position (0: first), text by the rules above. */
void sysmenu_insertitem(t_sysmenu *menu, int16_t position, const char *text);
void sysmenu_settext(t_sysmenu *menu, int16_t position, const char *text);
void sysmenu_setrawtext(t_sysmenu *menu, int16_t position, const char *text);
void sysmenu_processitemtext(t_sysmenu *menu, int16_t position, const char *text);
/* Copies the text into buffer (SYSMENU_TEXTMAX bytes, terminated; "" when
 * there is no item). */
void sysmenu_gettext(t_sysmenu *menu, int16_t position, char *buffer);
void sysmenu_gettitle(t_sysmenu *menu, char *buffer);
uint16_t sysmenu_itemcount(t_sysmenu *menu);
kro_int sysmenu_itemsubcount(t_sysmenu *menu);
void sysmenu_setitem(t_sysmenu *menu, int16_t position, kro_int state);
kro_int sysmenu_getitem(t_sysmenu *menu, int16_t position);
void sysmenu_checkitem(t_sysmenu *menu, int16_t position, kro_int state);
void sysmenu_setmark(t_sysmenu *menu, int16_t position, kro_int mark);
void sysmenu_getmark(t_sysmenu *menu, int16_t position, kro_int *mark);
void sysmenu_setcmd(t_sysmenu *menu, int16_t position, kro_int key);
/* Bit 0 shift, bit 1 option (Alt), bit 2 control; other bits dropped. */
void sysmenu_setcmdmod(t_sysmenu *menu, int16_t position, kro_int modifiers);
/* Only kind 1 does anything: the glyph when not 0, else the key; then the
 * modifiers when not 0. */
void sysmenu_setshortcut(t_sysmenu *menu, int16_t position, kro_int kind, kro_int key, kro_int modifiers,
                         kro_int reserved, kro_int glyph);
void sysmenu_seticon(t_sysmenu *menu, int16_t position, kro_int icon);
void sysmenu_deleteitem(t_sysmenu *menu, int16_t position);
void sysmenu_deleteitemsfrom(t_sysmenu *menu, int16_t position);
void sysmenu_deleteallitems(t_sysmenu *menu);
/* 1 and the submenu when the item opens a live menu, else 0. */
kro_int sysmenu_getsubmenu(t_sysmenu *menu, int16_t position, t_sysmenu **submenu);
void sysmenu_assignsubmenu(t_sysmenu *menu, int16_t position, t_sysmenu *submenu);
void sysmenu_copyitems(t_sysmenu *source, int16_t first, int16_t count, t_sysmenu *dest, int16_t after);

/* ---- Items by command id (the first item in any menu that carries it) ---- */

void sysmenu_cmdid_set(t_sysmenu *menu, int16_t position, uint32_t id);
uint32_t sysmenu_cmdid_get(t_sysmenu *menu, int16_t position);
void sysmenu_cmdid_enable(uint32_t id, kro_int state);
void sysmenu_cmdid_settext(uint32_t id, const char *text);
void sysmenu_cmdid_setcmd(uint32_t id, kro_int key);
void sysmenu_cmdid_check(uint32_t id, kro_int state);
kro_int sysmenu_cmdid_getcheck(uint32_t id);
void sysmenu_cmdid_delete(uint32_t id);
void sysmenu_cmdid_seticonindex(uint32_t id, kro_int icon);

/* ---- Pop-ups, references, tracking --------------------------------------- */

/* Shows the menu at (left, top): (menu id << 16) | chosen position, 0 when
 * nothing is chosen. */
kro_int sysmenu_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int position);
/* The same, answering the chosen item's command id (0: none). */
uint32_t sysmenu_cmdid_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int position);
void sysmenu_setreference(t_sysmenu *menu, t_fourcc tag, kro_word value);
kro_word sysmenu_getreference(t_sysmenu *menu, t_fourcc tag);
void sysmenu_installupdatehandler(t_sysmenu *menu);
/* Sends "updatemenu" with the menu to the object bound to "kro". */
void sysmenu_update(t_sysmenu *menu);
kro_int sysmenu_trackeditem(t_sysmenu *menu);
void sysmenu_track(t_sysmenu *menu, method fn);
void sysmenu_keeptracking(void);
kro_int sysmenu_gettrackitem(void);
kro_int sysmenu_popupitem(void);
/* The Help menu's help item gets the text and is enabled; null: disabled,
 * titled "Kro Help". */
void sysmenu_sethelptext(const char *text);

/* ---- Reads the program keeps for itself (externals do not reach them) ----- */

/* The item's key character (0: none), stored in *key (when not null) and
 * returned. */
kro_int sysmenu_getcmd(t_sysmenu *menu, int16_t position, kro_int *key);
/* Copies the item's text into buffer (256 bytes, terminated; "" when no item
 * carries the id). */
void sysmenu_cmdid_gettext(uint32_t id, char *buffer);

KRO_EXTERN_C_END

#ifdef __cplusplus
// One item as the model keeps it (read by the drawing side and by tests).
struct t_sysmenuitem {
    std::string text;            // UTF-8
    bool separator = false;      // a separator line
    bool enabled = true;
    kro_int mark = 0;            // 0 none; any other mark counts as a check
    kro_int key = 0;             // shortcut character (0: none)
    kro_int modifiers = 0;       // bit 0 shift, bit 1 Alt, bit 2 control
    kro_int glyph = 0;           // 23: the delete key
    kro_int icon = 0;            // platform icon number (0: none)
    uint32_t cmdid = 0;          // command id (0: none)
    t_sysmenu *submenu = nullptr;  // not owned
};

// The items of a live menu (empty for anything else).
const std::vector<t_sysmenuitem> &sysmenu_items(t_sysmenu *menu);
// The title of a live menu.
std::string sysmenu_title(t_sysmenu *menu);
// The menus of the current bar, in order, the Help menu last.
std::vector<t_sysmenu *> sysmenu_barmenus();

// Pop-up chooser: given the menu (already updated) and the position to show
// selected, answers the chosen 1-based position (0: none; a submenu's item
// is answered as {submenu, position}). The default shows a juce::PopupMenu.
struct t_sysmenuchoice {
    t_sysmenu *menu = nullptr;  // the menu that holds the chosen item
    kro_int position = 0;       // 1-based; 0 nothing chosen
};
using t_sysmenu_chooser = std::function<t_sysmenuchoice(t_sysmenu *menu, kro_int x, kro_int y, kro_int selected)>;
// Replaces the chooser (an empty function puts the default back).
void sysmenu_set_chooser(t_sysmenu_chooser chooser);
// Tells every window's bar model that the bar changed (sysmenujuce.cpp).
void sysmenubar_redrawall();
#endif
