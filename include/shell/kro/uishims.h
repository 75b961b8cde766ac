/*
 * uishims.h - box colours, the colour palette and the small user-interface
 * services that the kernel, built-in objects and old plug-ins call by name:
 * the key map and its queries, pointer moves, the menu-bar switch, a strictly
 * increasing tick count, and calls kept only so that old plug-ins still link.
 *
 * The box colour table has 16 entries (entry 0 fixed); it is read from
 * "kroboxcolors.txt" in the preferences folder at start-up and written there
 * when a colour is set with save. The key map is 128 bits (key code k is bit
 * k mod 8 of byte k div 8); toolkit key events fill it on the main thread and
 * any thread reads it. Main thread unless said.
 */
#ifndef KRO_UISHIMS_H
#define KRO_UISHIMS_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

struct binbuf;
/* Three 16-bit components, red, green, blue (kro/jpatcher.h). */
#ifndef KRO_TYPEDEF_T_RGBCOLOR
#define KRO_TYPEDEF_T_RGBCOLOR
typedef struct _rgbcolor t_rgbcolor;
#endif

/* ==== Box colours and the palette ========================================= */

/* The name of the box colour file in the preferences folder. */
#define BOXCOLOR_FILENAME "kroboxcolors.txt"

/* Posts a bug line and copies entry index (0..15; others: entry 0) to out. */
void box_getcolor(void *unused, kro_int index, t_rgbcolor *out);
/* The first entry equal to c, or -1. */
kro_int boxcolor_rgb2index(const t_rgbcolor *c);
/* Palette entry index (0..47; others: entry 0) into out. */
void palette_getcolor(t_object *ignored, kro_int index, t_rgbcolor *out);
/* Colour is always in use: 1. */
kro_int usecolor(void);
/* The number of screen devices (1 after boxcolor_init). */
extern int16_t g_kro_devicecount;

/* ==== Keys (any thread) ==================================================== */

/* Key codes of the map that the queries name. */
enum {
    KEYCODE_PERIOD = 47,
    KEYCODE_COMMAND = 55,
    KEYCODE_SHIFT = 56,
    KEYCODE_CAPSLOCK = 57,
    KEYCODE_OPTION = 58,
    KEYCODE_CONTROL = 59
};

/* 1 when key code is held. */
kro_int IsKeyDown(kro_int code);
/* The key's modifier bit when held (0x100, 0x200, 0x400, 0x800, 0x1000), else 0. */
kro_int CmdKeyDown(void);
kro_int ShiftKeyDown(void);
kro_int OptionKeyDown(void);
kro_int CtrlKeyDown(void);
/* The sum of the bits of the modifier keys held. */
kro_int CurrentOptionKeysDown(void);
/* Non-zero when any key is held. */
kro_int AnyKeyDown(void);

/* ==== Pointer, menu bar, ticks ============================================= */

/* Moves the pointer to h (high 16 bits) and v (low 16 bits), each signed. */
void movecursor(kro_int packed);
/* A classic point: v first, then h. */
typedef struct _kpoint {
    int16_t v;
    int16_t h;
} t_kpoint;
/* A classic rectangle. */
typedef struct _krect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} t_krect;
void MoveMouseTo(const t_kpoint *pt);
void MoveToCenter(const t_krect *r);
/* 1..10: the named cursor call (not supported); others: nothing. */
void wind_setcursor(kro_int type);

/* ==== Calls kept for old plug-ins ========================================== */

void box_color(void *box);
void forecolor(kro_int index, kro_int fromwhite);
void backcolor(kro_int index, kro_int fromwhite);
void colorinfo(void *info);
void drawstr(const char *text);
void plug_setloopfun(void *fn);
void inspector_open(t_object *x, void *p, void *unused);
void *CopyFromGWorld(void *gworld);
void *GWorldFromPict(void *pict);
void hilite_clearall(void);
void hilite_settarget(void *x);
void notify_free(void *x);

KRO_EXTERN_C_END

#endif /* KRO_UISHIMS_H */
