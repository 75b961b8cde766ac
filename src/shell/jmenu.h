// jmenu.h - commands, menus, the menu bar and toolbars made from the
// interface definition "krointerface.json", and their run-time side: choosing
// an item, enabling and checking before a menu opens, enumerated and folder
// menus.
//
// Records: a command (class "command") names a message and its target; a
// menu (class "menu") holds items, each a command item, a submenu item or the
// shared separator, and owns one platform menu (shell/sysmenu.h). Numeric
// command ids run from 1 and are never reused; platform menu ids start at 256
// and are reused once their menu is freed. A later definition under a name
// replaces the earlier record in its table; the earlier one stays alive,
// marked replaced, because items and id tables still reach it. Menus are
// judged alive only through the registry of live menus (jmenu_isvalid).
//
// Commands are named by their message symbol in the calls that other rooms
// use (jmenu_add, jmenu_addenum, jmenu_clearenums, ...); enumerators are
// sent (menu, command message).
//
// Main thread only; no lock.
#pragma once

#include "kro/kro_types.h"
#include "kro/jmenu.h"
#include "shell/sysmenu.h"

typedef struct _jcommand t_jcommand;
typedef struct _jmenuitem t_jmenuitem;
typedef struct _jtoolbar t_jtoolbar;
typedef struct _jtoolbaritem t_jtoolbaritem;

/* A shortcut: key (9 the delete key), kind (0 none, 1 a character key),
 * reserved, modifiers (bit 0 shift, bit 1 Alt, bit 2 control), glyph (23 for
 * the delete key). */
typedef struct _jshortcut {
    int32_t key;
    int16_t kind;
    int16_t reserved;
    int16_t modifiers;
    int16_t glyph;
} t_jshortcut;

/* Command flags. */
enum {
    JCOMMAND_TOGGLE = 1,        /* sends 1/0, the inverse of the item's check mark */
    JCOMMAND_NODIRTY = 2,       /* a toggle sends no "optionsdirty" */
    JCOMMAND_SUBMENU = 8,       /* enumerated items go into "%s_submenu" */
    JCOMMAND_CHECKED = 16,      /* starts checked */
    JCOMMAND_DROPCAPTION = 64,  /* a toolbar button drops its caption when clicked */
};

/* Menu item kinds. */
enum { JMENUITEM_COMMAND = 1, JMENUITEM_SUBMENU = 2, JMENUITEM_SEPARATOR = 3 };

KRO_EXTERN_C_BEGIN

/* ---- Loading ---------------------------------------------------------------- */

/* Start-up: finds "interfaces" (else the line "no interfaces folder, you are
 * in serious trouble!"), reads "krointerface.json", binds 'quit', 'abou',
 * 'pref'. */
void interface_init(void);
/* Classes and tables, once. */
void jmenu_init(void);
/* -1 when the file cannot be found; files of other types than JSON/TEXT are
 * ignored (0). */
kro_int jmenu_interface_fromfile(const char *name, int16_t path);
kro_int jmenu_interface_fromjsonfile(const char *name, int16_t path);
/* The kept "interface" dictionary, or null. */
t_object *jmenu_interface_getdictionary(void);

t_jcommand *jcommand_fromdictionary(t_object *d);
t_jcommand *jcommand_new(t_symbol *message, t_symbol *label, t_symbol *target, t_symbol *enumtarget,
                         t_symbol *enummsg, t_symbol *invmsg, t_symbol *invlabel, const char *shortcut,
                         kro_int flags, kro_int navkey, t_symbol *icon, t_symbol *downicon, t_symbol *caption,
                         t_symbol *downcaption, t_symbol *cluename, kro_int attrcount, t_object **attrs);
t_object *jmenu_fromdictionary(t_object *d);
t_object *jmenu_new(t_symbol *id, t_symbol *label, t_symbol *enabler, t_symbol *icon, t_symbol *downicon,
                    t_symbol *caption, t_symbol *downcaption, t_symbol *defaultcommand, kro_int navkey,
                    kro_int count, t_atom *entries);
/* Adds an item for the command (enumerated commands fill their items): the
 * new item, or null. */
t_jmenuitem *jmenu_add(t_object *menu, t_symbol *command);
t_jmenuitem *jmenu_addsubmenu(t_object *menu, t_object *submenu, t_symbol *command);
void jmenu_addseparator(t_object *menu);
void jmenu_addsymarray(t_object *menu, kro_int count, t_atom *entries);
/* d: the menu-bar dictionary, or the interface dictionary holding "menubar";
 * key: the base key of the menus list. */
t_object *jmenubar_fromdictionary(t_object *d, t_symbol *id, t_symbol *key);
t_object *jmenubar_new(t_symbol *id, kro_int count, t_atom *menuids);
void jmenubar_addmenu(t_object *bar, t_object *menu);
t_jtoolbar *jtoolbar_fromdictionary(t_object *d);
t_jtoolbar *jtoolbar_new(t_symbol *id, kro_int count, t_atom *names);
kro_int jtoolbar_appendcommand(t_jtoolbar *toolbar, t_symbol *name);
t_jtoolbar *jtoolbar_lookup(t_symbol *id);
void jtoolbar_funall(t_jtoolbar *toolbar, method fn, void *arg);

t_jcommand *jcommand_lookup(t_symbol *message);
t_object *jmenu_lookup(t_symbol *id);
t_jcommand *jcommand_fromid(kro_int id);
t_jmenuitem *jmenuitem_fromid(kro_int id);
void jmenu_command_setid(t_symbol *message, kro_int id);
void jmenu_delete(t_object *menu);
void jcommand_setshortcut(t_jcommand *command, const char *text);
/* Parses a shortcut text ("" gives kind 0). */
void jmenu_parseshortcut(const char *text, t_jshortcut *out);
/* 1 when menu is a live menu record. */
kro_int jmenu_isvalid(t_object *menu);

/* ---- Dispatch ------------------------------------------------------------- */

kro_int jmenu_process(kro_int id, t_object *wind);
int16_t interface_process(kro_int id, t_object *wind);
kro_int jmenu_popup(t_object *menu, t_object *wind, kro_int x, kro_int y, t_symbol *selected);
kro_int jtoolbaritem_processclick(t_jtoolbaritem *item, t_object *wind, kro_int popup, kro_int x, kro_int y);
kro_int jtoolbaritem_getstatus(t_jtoolbaritem *item, t_object *owner, kro_int *checked, kro_int *enabled);
t_object *jmenu_gettargetwind(void);
void jmenu_cleartargetwind(t_object *wind);
void jmenu_showcmdclue(kro_int id);
void jcommand_showclue(t_jcommand *command, const char *title);
/* The command id of the shortcut (key as typed, modifiers bit 0 shift, bit 1
 * Alt), 0 when none. */
kro_int jmenu_shortcut_find(kro_int key, kro_int modifiers);

/* ---- State changes by message ------------------------------------------- */

kro_int jmenu_command_enable(t_symbol *command, kro_int state);
kro_int jmenu_command_setstate(t_symbol *command, kro_int state);
kro_int jmenu_command_getstate(t_symbol *command, kro_int *state);
kro_int jmenu_command_settext(t_symbol *command, const char *text);
kro_int jmenu_command_invert(t_symbol *command, kro_int inverted);
void jmenu_command_enableall_fortarget(t_symbol *target, kro_int state);
void jmenu_command_invalidate(t_symbol *command, t_object *menu, t_object *owner);
void jcommand_enable(t_jcommand *command, kro_int state);
void jmenuitem_enable(t_jmenuitem *item, kro_int state);
kro_int jmenuitem_getid(t_jmenuitem *item);
void jmenu_checkitem(t_object *menu, kro_int position, kro_int value);
void jmenu_enableitem(t_object *menu, kro_int position, kro_int value);
void jmenu_markitem(t_object *menu, kro_int position, kro_int value);
kro_int jmenu_getitemformenuindex(kro_int packed, t_jmenuitem **item);
/* The command's label (null: no such command). */
t_symbol *jmenu_command_gettext(t_symbol *command);
/* A command sent to target when chosen, label, shortcut character (0 none):
 * 0, or -1 when it cannot be made. */
kro_int jmenu_command_define(t_symbol *command, const char *label, t_symbol *target, kro_int shortcut);
/* Takes a command out of the command table (its record stays, replaced). */
void jmenu_command_undefine(t_symbol *command);

/* ---- Menu update ---------------------------------------------------------- */

void jmenu_update(t_object *menu, t_object *owner);
void jmenu_updatecommand(t_jmenuitem *item, t_object *owner);
kro_int jcommand_getenable(t_jcommand *command, t_object *owner);
void interface_setmenus_forwindow(t_object *wind, t_sysmenu *menu);
void interface_setmenus_default(void);

/* ---- Enumeration ---------------------------------------------------------- */

void jmenu_enumerate(t_object *menu, t_symbol *command);
kro_int jmenu_addenum(t_object *menu, t_symbol *command, const char *text);
kro_int jmenu_addenum2(t_object *menu, t_symbol *command, const char *text, t_jmenuitem **item);
void jmenu_clearenums(t_object *menu, t_symbol *command);
void jmenu_clearcommands(t_object *menu, t_symbol *command);
/* flags: 1 subfolders as submenus, 2 suffixes stripped, 4 "..." appended.
 * filter (type, name, path) non-zero skips; types: count and list (0: all);
 * result: a hashtab, or null. */
void jmenu_enumerate_path(t_object *menu, t_symbol *command, int16_t path, kro_int flags, method filter,
                          kro_int typecount, const t_fourcc *types, t_object *result);
kro_int jmenu_enumerate_getfile(t_object *result, kro_int id, t_fourcc *type, char *name, int16_t *path,
                                kro_word *extra);
void jmenu_enumerate_symbolarray(t_object *menu, t_symbol *command, kro_int count, t_symbol **symbols,
                                 kro_int *ids);
/* Items from a producer kro_int (*)(index, arg, text (512 bytes), void **value),
 * asked for index 0, 1, ... until it answers 0; a value given is stored in
 * result (a hashtab, or null) under the item's id. The third argument is
 * not read. */
void jmenu_enumerate_data(t_object *menu, t_symbol *command, kro_word unused, method producer, void *arg,
                          t_object *result);
void jcommand_watchpath(t_symbol *command, int16_t path, kro_word extra);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <vector>

// A menu item (owned by its menu; the separator is one shared item).
struct _jmenuitem {
    kro_int kind;           // JMENUITEM_*
    t_object *menu;         // the menu it belongs to; not owned
    t_object *submenu;      // or null; not owned
    t_jcommand *command;    // or null; not owned
    kro_int id;             // numeric command id (0 for submenu items)
    kro_int enabled;        // 1 when made
    t_jshortcut shortcut;   // kind 0 for enumerated items
    int16_t position;       // 1-based in its platform menu
    int16_t textchanged;    // the text was replaced at run time
    kro_int anchor;         // 1: "standin" or the item an enumeration submenu hangs from
    kro_word owner;         // free for the command that made it (the window list: the window)
};

// A toolbar item.
struct _jtoolbaritem {
    t_symbol *name;        // as given
    t_jcommand *command;   // or null; not owned
    t_object *menu;        // or null; not owned
};

// A toolbar: its id and items in order (owned).
struct _jtoolbar {
    t_symbol *id;
    std::vector<t_jtoolbaritem *> *items;
    kro_int replaced;
};

// Read-outs of the records, for the view, the toolbar and tests.
t_symbol *jcommand_message(t_jcommand *c);
t_symbol *jcommand_field(t_jcommand *c, const char *name);  // "label", "target", "icon", "caption", ...
kro_int jcommand_flags(t_jcommand *c);
t_jshortcut jcommand_shortcut(t_jcommand *c);
kro_int jcommand_checked(t_jcommand *c);
kro_int jcommand_replaced(t_jcommand *c);
t_symbol *jmenu_field(t_object *menu, const char *name);  // "id", "label", "enabler", "defaultcommand", "icon", ...
t_sysmenu *jmenu_sysmenu(t_object *menu);
const std::vector<t_jmenuitem *> &jmenu_items(t_object *menu);
kro_int jmenu_flags(t_object *menu);
// The menus of a menu bar, in order.
std::vector<t_object *> jmenubar_menus(t_object *bar);
// Forgets every record and table (tests).
void jmenu_reset();
#endif
