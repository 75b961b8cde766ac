// fontpanel_internal.h - the calls of kro/fontpanel.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/fontpanel.h"

KRO_EXTERN_C_BEGIN

/* The one panel, made (with its class) on first use. */
t_fontpanel *fontpanel_getinstance(void);
/* At quit: writes both font lists into the preferences folder (made when
 * missing); nothing when the folder cannot be had. */
void fontpanel_shutdown(void);
/* Adds the font-client attributes ("fonttarget", "fontname", "fontface",
 * "fontsize", "fontcolor", "fontpanel_isclientwindow") and the commands
 * "showfontpanel" and "hidefontpanel" to a window class. */
void fontpanel_clientwindow_initclass(struct mclass *c);
/* Sets a client's "fontname", "fontsize" and "fontface"; when the panel's
 * only target is this client, the platform window shows it. */
void fontpanel_clientwindow_setfontinfo(t_object *client, t_symbol *name, double size, kro_int face);
void fontpanel_clientwindow_getfontinfo(t_object *client, t_symbol **name, double *size, char *face);
/* The font lists (the panel is made when needed). */
struct _dictionary *fontpanel_getrecent(void);
struct _dictionary *fontpanel_getfavorites(void);
/* Appends a font name unless it is empty or present already. */
void fontpanel_addrecent(t_symbol *name);
void fontpanel_addfavorite(t_symbol *name);

/* The targets' font: the first target's name, face, size and colour
 * (opaque black when unreadable), and in *differ the bits 1 (names), 2
 * (faces), 4 (sizes) where further targets differ. 0, or -1 without
 * targets. */
kro_int fontpanel_gettargetfontinfo(t_fontpanel *x, t_symbol **name, kro_int *face, double *size, double *colour,
                                    kro_int *differ);

/* The platform side: shows (non-zero) or hides the font window; shows the
 * targets' font in it while visible; whether it is visible. */
void fontpanel_platform_makevisible(t_fontpanel *x, kro_int show);
kro_int fontpanel_isvisible(void);

KRO_EXTERN_C_END

// Calls of kro/fontpanel.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

void fontpanel_platform_update(t_fontpanel *x);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <string>

/* The platform side's bodies: the "Fonts" window by default; tests install
 * a recorder (null members: the window's). */
struct fontpanel_platform {
    void (*makevisible)(t_fontpanel *x, kro_int show);
    void (*update)(t_fontpanel *x);
    kro_int (*isvisible)(void);
};
void fontpanel_setplatform(const fontpanel_platform *platform);
/* The size as the font window shows it: "%f" without trailing zeros (12.5,
 * 12). */
std::string fontpanel_sizetext(double size);
#endif
