// jmenu_internal.h - the records and tables behind shell/jmenu.h, shared by
// jmenu.cpp (records, the file) and jmenurun.cpp (dispatch, enabling,
// enumerations). Main thread only.
#pragma once

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kro/object.h"
#include "shell/jmenu.h"

// Calls of kro/jmenu.h the program keeps for itself: its rooms and tests call
// them, externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Builds the commands, menus, menu bar and toolbars of the interface
 * definition under "interface" in the dictionary d (not owned; the entry is
 * taken out of it and kept). 0, or -1 when d holds no "interface". */
kro_int jmenu_interface_fromdictionary(t_object *d);

KRO_EXTERN_C_END

// A command (class "command").
struct _jcommand {
    t_object ob;
    t_object *obex;                 // extension table (its own attributes)
    t_symbol *message;              // key and selector
    t_symbol *label;                // item text
    t_symbol *target;               // "window", "owner" or a bound name
    t_symbol *invmsg, *invlabel;    // "" for none
    t_symbol *enummsg;              // "": not enumerated
    t_symbol *enumtarget;           // or null
    t_symbol *icon, *downicon, *downcaption, *caption;  // or null
    t_symbol *cluename;             // "": the message
    kro_int flags;                  // JCOMMAND_*
    t_jshortcut shortcut;
    kro_int checked;                // 0 or 1
    kro_int navkey;                 // character, 0 none
    kro_int id;                     // current numeric id
    std::vector<struct _jmenu *> *refs;  // menus holding its items (each once); owned
    std::vector<std::pair<t_symbol *, kro_int>> *attrmodes;  // check-mark attributes: 1 name, 2 number, 3 index; owned
    kro_int replaced;               // a later definition took its name
};

// A menu (class "menu").
struct _jmenu {
    t_object ob;
    t_symbol *id;
    t_symbol *label;
    t_symbol *enabler;              // "" none
    t_symbol *icon, *downicon, *downcaption, *caption;  // or null
    t_symbol *defaultcommand;       // or null
    kro_int navkey;
    std::vector<t_jmenuitem *> *items;  // owned (but the shared separator)
    kro_int flags;                  // 1 holds enumerated items, 2 a folder submenu
    t_sysmenu *sysmenu;             // owned
    int16_t menuid;                 // its platform menu id (0 when none was free)
    kro_int replaced;               // a later definition took its id
};
typedef struct _jmenu t_jmenu;

// A menu bar (class "jmenubar").
struct _jmenubar {
    t_object ob;
    t_symbol *id;
    std::vector<t_jmenu *> *menus;  // not owned
};
typedef struct _jmenubar t_jmenubar;

// Every table of the layer.
struct t_jmenustate {
    std::unordered_map<t_symbol *, t_jcommand *> commands;  // by message
    std::unordered_map<t_symbol *, t_jmenu *> menus;        // by id
    std::unordered_map<t_symbol *, t_jtoolbar *> toolbars;  // by id
    std::unordered_map<kro_int, t_jcommand *> id_commands;  // by numeric id
    std::unordered_map<kro_int, t_jmenuitem *> id_items;    // by numeric id
    std::unordered_set<t_jmenu *> live_menus;               // every menu not freed
    std::vector<t_jcommand *> replaced_commands;            // kept alive
    std::vector<t_jmenubar *> bars;                         // kept until the end
    std::vector<t_jtoolbar *> all_toolbars;                 // kept until the end
    std::set<int16_t> free_menuids;                         // ids of freed menus, reused first
    kro_int next_cmdid = 0;                                 // last numeric id given
    int16_t next_menuid = SYSMENU_FIRSTID;                  // next new platform menu id
    t_object *interface = nullptr;                          // the "interface" dictionary; owned
    std::vector<t_object *> old_interfaces;                 // earlier ones; owned
};

t_jmenustate &jmenu_state();

// jmenu.cpp
int16_t jmenu_newmenuid();
t_jmenu *jmenu_make(t_symbol *id, t_symbol *label, kro_int navkey);
void jmenu_dropmenu(t_jmenu *m);
void jmenu_appenditem(t_jmenu *m, t_jmenuitem *item, const char *text);
t_jmenuitem *jmenu_newitem(kro_int kind, t_jcommand *c);
void jmenu_addref(t_jcommand *c, t_jmenu *m);

// jmenurun.cpp
void jmenu_command_markvalue(t_jcommand *c, kro_int mode, const t_atom &value, kro_int on);
void jmenu_interface_cachesymbols();
void jmenu_runreset();
