/*
 * sysmenu.h - the native menus as plug-ins reach them: menus, items by
 * position or by command id, marks, shortcuts and pop-ups.
 *
 * Items are addressed by 1-based position; texts are UTF-8. Menus made here
 * belong to the menu layer until sysmenu_dispose. Main thread only.
 */
#ifndef KRO_SYSMENU_H
#define KRO_SYSMENU_H

#include "kro/kro_types.h"

typedef struct _sysmenu t_sysmenu; /* a menu (owned by the menu layer) */

KRO_EXTERN_C_BEGIN

/* ==== Menus ================================================================ */

/* A new menu with the id and title (null: ""). */
t_sysmenu *sysmenu_new(int16_t id, const char *title);
/* Frees the menu: it leaves every bar and every item it hangs from. */
void sysmenu_dispose(t_sysmenu *menu);
/* Inserts the menu into the current bar before the menu of id before (0: at
 * the end). */
void sysmenu_insert(t_sysmenu *menu, int16_t before);
/* Marks the menu as a submenu of the menu list. */
void sysmenu_insertsubmenu(t_sysmenu *menu);
/* Removes the menu of the id (or the menu) from the current bar. */
void sysmenu_delete(int16_t id);
void sysmenu_deletemh(t_sysmenu *menu);
int16_t sysmenu_getid(t_sysmenu *menu);
/* The live menu of the id, or null. */
t_sysmenu *sysmenu_menufromid(int16_t id);
/* The Help menu of the bar (made on first use); 0. */
kro_int sysmenu_gethelp(t_sysmenu **menu);
/* Sets the menu's font and size; gives back the previous ones. */
void sysmenu_setfont(t_sysmenu *menu, int16_t *font, int16_t *size);

/* ==== Items by position ==================================================== */

void sysmenu_appenditem(t_sysmenu *menu, const char *text);
void sysmenu_appendrawitem(t_sysmenu *menu, const char *text);
void sysmenu_appendseparator(t_sysmenu *menu);
void sysmenu_settext(t_sysmenu *menu, int16_t position, const char *text);
/* Copies the text into buffer (256 bytes, terminated; "" when there is no
 * item). */
void sysmenu_gettext(t_sysmenu *menu, int16_t position, char *buffer);
void sysmenu_gettitle(t_sysmenu *menu, char *buffer);
uint16_t sysmenu_itemcount(t_sysmenu *menu);
void sysmenu_setitem(t_sysmenu *menu, int16_t position, kro_int state);
void sysmenu_checkitem(t_sysmenu *menu, int16_t position, kro_int state);
/* Whether the item is checked (any mark counts): 1 or 0, stored in *state
 * (when not null) and returned. */
kro_int sysmenu_getcheck(t_sysmenu *menu, int16_t position, kro_int *state);
void sysmenu_setcmd(t_sysmenu *menu, int16_t position, kro_int key);
/* Only kind 1 does anything: the glyph when not 0, else the key; then the
 * modifiers (bit 0 shift, bit 1 Alt, bit 2 control) when not 0. */
void sysmenu_setshortcut(t_sysmenu *menu, int16_t position, kro_int kind, kro_int key, kro_int modifiers,
                         kro_int reserved, kro_int glyph);
void sysmenu_deleteitem(t_sysmenu *menu, int16_t position);
void sysmenu_deleteallitems(t_sysmenu *menu);
void sysmenu_assignsubmenu(t_sysmenu *menu, int16_t position, t_sysmenu *submenu);
void sysmenu_copyitems(t_sysmenu *source, int16_t first, int16_t count, t_sysmenu *dest, int16_t after);

/* ==== Items by command id (the first item in any menu that carries it) ===== */

void sysmenu_cmdid_set(t_sysmenu *menu, int16_t position, uint32_t id);
void sysmenu_cmdid_settext(uint32_t id, const char *text);
void sysmenu_cmdid_check(uint32_t id, kro_int state);
kro_int sysmenu_cmdid_getcheck(uint32_t id);

/* ==== Pop-ups and references =============================================== */

/* Shows the menu at (left, top): (menu id << 16) | chosen position, 0 when
 * nothing is chosen. */
kro_int sysmenu_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int position);
/* The same, answering the chosen item's command id (0: none). */
uint32_t sysmenu_cmdid_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int position);
void sysmenu_setreference(t_sysmenu *menu, t_fourcc tag, kro_word value);
kro_word sysmenu_getreference(t_sysmenu *menu, t_fourcc tag);

KRO_EXTERN_C_END

#endif /* KRO_SYSMENU_H */
