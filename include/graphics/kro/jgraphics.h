/*
 * jgraphics.h - the drawing layer's value types, fonts, text layout, image
 * surfaces, and the pure helpers for matrices, colours and rectangles.
 *
 * Value types (t_rect, t_pt, t_size, t_jrgba, t_jmatrix) are plain structs of
 * doubles that callers own. Drawing objects (t_jfont, t_jtextlayout,
 * t_jsurface) are opaque and, except the layout, reference counted: a maker
 * returns count 1 owned by the caller, *_reference adds one, *_destroy removes
 * one and frees at zero; whoever stores one holds its own reference.
 *
 * Coordinates: y grows downward; angles are radians from the positive x axis
 * towards the positive y axis. Colours are four doubles nominally 0..1; they
 * are limited to 0..1, scaled by 255 and rounded (halves upward) only where an
 * 8-bit toolkit colour is made.
 *
 * Threads: main thread only, except the pure helpers of the "Matrices",
 * "Colours" and "Rectangles" sections, which keep no state.
 *
 * Drawing contexts (t_jgraphics), patterns and paths are declared here as
 * opaque types; their operations are in kro/jdraw.h, SVG drawings in
 * kro/jsvg.h.
 */
#ifndef KRO_JGRAPHICS_H
#define KRO_JGRAPHICS_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* ==== Value types ========================================================= */

/* A rectangle: top-left corner and size, in the caller's units. */
typedef struct _rect {
    double x;      /* left edge */
    double y;      /* top edge */
    double width;  /* extent to the right */
    double height; /* extent downward */
} t_rect;

/* A point. */
typedef struct _pt {
    double x; /* horizontal position */
    double y; /* vertical position, growing downward */
} t_pt;

/* A size. */
typedef struct _size {
    double width;  /* horizontal extent */
    double height; /* vertical extent */
} t_size;

/* A colour: four components, nominally 0..1. */
typedef struct _jrgba {
    double red;   /* 0..1 */
    double green; /* 0..1 */
    double blue;  /* 0..1 */
    double alpha; /* 0 transparent .. 1 opaque */
} t_jrgba;

/* A 16-bit colour: each component 0..65535. */
struct _rgbcolor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};
#ifndef KRO_TYPEDEF_T_RGBCOLOR
#define KRO_TYPEDEF_T_RGBCOLOR
typedef struct _rgbcolor t_rgbcolor;
#endif

/* A rectangle of the older drawing calls: top, left, bottom, right. */
typedef struct _qdrect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} t_qdrect;

/* Index 1..16: box colour table entry index - 1; any other index: entry 0 (white). */
void set_jrgba_from_boxcolor_index(kro_int index, t_jrgba *out);
/* The colour palette's entry, each component / 65535, alpha 1. */
void set_jrgba_from_palette_index(kro_int index, t_jrgba *out);
/* The box colour table index (0..15) of an equal colour, or -1. */
kro_int get_boxcolor_index_from_jrgba(const t_jrgba *c);

/* An affine matrix mapping (x, y) to (xx*x + xy*y + x0, yx*x + yy*y + y0). */
typedef struct _jmatrix {
    double xx; /* x scale / rotation part */
    double yx; /* y shear / rotation part */
    double xy; /* x shear / rotation part */
    double yy; /* y scale / rotation part */
    double x0; /* x translation */
    double y0; /* y translation */
} t_jmatrix;

/* Font extents: ascent, descent and full height of a font; the last two
 * fields are always 0. */
typedef struct _jgraphics_font_extents {
    double ascent;        /* above the baseline */
    double descent;       /* below the baseline */
    double height;        /* ascent + descent: the full height */
    double max_x_advance; /* always 0 */
    double max_y_advance; /* always 0 */
} t_jgraphics_font_extents;

/* Opaque drawing objects. */
typedef struct _jfont t_jfont;             /* font: count and toolkit font */
typedef struct _jtextlayout t_jtextlayout; /* laid-out block of text */
typedef struct _jsurface t_jsurface;       /* image surface, reference counted */
/* The drawing context, reference counted. */
#ifndef KRO_TYPEDEF_T_JGRAPHICS
#define KRO_TYPEDEF_T_JGRAPHICS
typedef struct _jgraphics t_jgraphics;
#endif
typedef struct _jpattern t_jpattern;       /* source pattern, reference counted */
typedef struct _jpath t_jpath;             /* free-standing path, caller frees */
typedef struct _jpopupmenu t_jpopupmenu;   /* popup menu, caller frees */

/* Called while a popup menu is open, at each change of its highlighted item:
 * the callback's argument, the item's text (UTF-8; valid during the call), its
 * id, enabled, checked and separator. Id 0, an empty text and zeros when the
 * highlight leaves all items. */
typedef void (*t_jpopupmenu_itemcallback)(void *arg, const char *text, kro_int id, kro_int enabled,
                                          kro_int checked, kro_int separator);

/* Pixel formats of image surfaces. Any value other than 0 and 1 is taken as
 * 2. */
typedef enum _jgraphics_format {
    JGRAPHICS_FORMAT_ARGB32 = 0, /* premultiplied; bytes blue, green, red, alpha */
    JGRAPHICS_FORMAT_RGB24 = 1,  /* colour only, 3 bytes per pixel */
    JGRAPHICS_FORMAT_A8 = 2      /* alpha only, 1 byte per pixel */
} t_jgraphics_format;

/* Text justification bits (jtextlayout_set). */
enum {
    JGRAPHICS_TEXT_JUSTIFICATION_LEFT = 1,
    JGRAPHICS_TEXT_JUSTIFICATION_RIGHT = 2,
    JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED = 4,
    JGRAPHICS_TEXT_JUSTIFICATION_TOP = 8,
    JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM = 16,
    JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED = 32,
    JGRAPHICS_TEXT_JUSTIFICATION_HJUSTIFIED = 64,
    JGRAPHICS_TEXT_JUSTIFICATION_CENTERED = 4 | 32
};

/* Text layout flags (jtextlayout_set). */
enum {
    JGRAPHICS_TEXTLAYOUT_NOWRAP = 1,      /* one line only, cut off at the width */
    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS = 3  /* one line, cut-off line ends with an ellipsis */
};

/* Free function of wrapped pixel memory: called once with its argument when
 * the surface's image goes. */
typedef void (*t_jsurface_freefunc)(void *arg);

/* ==== Fonts (exported) ==================================================== */

/* A new font of the family (UTF-8), italic when slant is nonzero, bold when
 * weight is nonzero. size is the character height: the toolkit font's full
 * height is size x global font scale x the typeface's height-to-character-
 * height ratio, limited to 0.1..10000. A family the system lacks gives the
 * toolkit's substitute. Count 1, caller owns. */
t_jfont *jfont_create(const char *family, kro_int slant, kro_int weight, double size);
/* A plain font of an old numbered font (its name from fontinfo_getname;
 * "Courier" when that is empty) at size. Count 1, caller owns. */
t_jfont *jfont_create_from_krofont(int16_t fontnumber, int16_t size);
/* Adds one reference and returns font (null stays null). */
t_jfont *jfont_reference(t_jfont *font);
/* Removes one reference, freeing at zero; the count left (0 for null). */
kro_int jfont_destroy(t_jfont *font);
/* Sets the size as jfont_create does; null is ignored. */
void jfont_set_font_size(t_jfont *font, double size);
/* Underlined when nonzero; null is ignored. */
void jfont_set_underline(t_jfont *font, char underline);
/* The typeface's ratio of full height to character height; 1.0 for null or
 * a font without typeface. */
double jfont_get_heighttocharheightratio(t_jfont *font);
/* Ascent, descent and full height, then two zeros. Null arguments ignored. */
void jfont_extents(t_jfont *font, t_jgraphics_font_extents *extents);
/* When height is given, the font's full height; when width and text are
 * given, the unrounded width of the text on one line. */
void jfont_text_measure(t_jfont *font, const char *utf8, double *width, double *height);
/* Lays the text out wrapped at wrapwidth (left justified, at 0 0) and gives
 * the bounding box of its glyphs and its number of lines. includewhitespace
 * has no effect. Any output may be null. */
void jfont_text_measure_wrapped(t_jfont *font, const char *utf8, double wrapwidth,
                                kro_int includewhitespace, double *width, double *height,
                                kro_int *numlines);
/* The installed font family names as a new sysmem_newptr block of count
 * symbols; the caller frees the block. Style variants ("Name Bold" when
 * "Name" is installed) are dropped. Returns 0; -1 for null outputs. */
kro_int jfont_getfontlist(kro_int *count, t_symbol ***list);

/* ==== Box fonts (exported) =============================================== */

/* From the box's "fontface" attribute (0 regular, 1 bold, 2 italic, 3 bold
 * italic): weight 1 for faces 1 and 3, slant 1 for faces 2 and 3, else 0.
 * Either output may be null. */
void jbox_fontface_to_weight_slant(t_object *box, kro_int *weight, kro_int *slant);
kro_int jbox_get_font_weight(t_object *box);
kro_int jbox_get_font_slant(t_object *box);

/* The global font scale (1.0 at start) that every new font size is
 * multiplied by. jgraphics_setfontscale is the system's own. */
double jgraphics_getfontscale(void);

/* ==== Font settings (the system's own) ==================================== */

/* Whether text can be antialiased onto a transparent background: 1 (exported). */
kro_int jgraphics_system_canantialiastexttotransparentbg(void);

/* ==== Text layout (exported) ============================================== */

/* A layout with no context and no background colour. Caller owns; free with
 * jtextlayout_destroy. */
t_jtextlayout *jtextlayout_create(void);
/* A layout meant for drawing into g over bgcolor; either may be null. */
t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, const t_jrgba *bgcolor);
/* Frees the layout; null is ignored. */
void jtextlayout_destroy(t_jtextlayout *layout);
/* Replaces the layout's text (UTF-8; font not retained) laid out in the
 * rectangle (x, y, width, height) with the justification bits and layout
 * flags above. Null layout, text or font leaves the layout empty. */
void jtextlayout_set(t_jtextlayout *layout, const char *utf8, t_jfont *font, double x, double y,
                     double width, double height, kro_int justification, kro_int flags);
/* Sets the colour the layout is drawn in (opaque black at creation). */
void jtextlayout_settextcolor(t_jtextlayout *layout, const t_jrgba *color);
/* Width and height of the bounding box of all glyphs, and the number of
 * lines with different baselines. start, count and includewhitespace have no
 * effect; any output may be null. */
void jtextlayout_measure(t_jtextlayout *layout, kro_int start, kro_int count,
                         kro_int includewhitespace, double *width, double *height,
                         kro_int *numlines);
/* The number of glyphs (0 for null). */
kro_int jtextlayout_getnumchars(t_jtextlayout *layout);
/* The box of glyph index; -1 when layout or rect is null or index is out of
 * range, else 0. */
kro_int jtextlayout_getcharbox(t_jtextlayout *layout, kro_int index, t_rect *rect);
/* The character of glyph index; -1 when layout or ch is null or index is out
 * of range, else 0. */
kro_int jtextlayout_getchar(t_jtextlayout *layout, kro_int index, kro_int *ch);
/* Draws the layout into g in its text colour (through g's colour transform),
 * through g's user matrix; g's state is left as it was. */
void jtextlayout_draw(t_jtextlayout *layout, t_jgraphics *g);

/* ==== Popup menus (exported, except where marked) ========================= */

/* An empty menu with the one hover listener. Caller frees with
 * jpopupmenu_destroy. */
t_jpopupmenu *jpopupmenu_create(void);
/* Frees the menu, then its own look-and-feel; null is ignored. */
void jpopupmenu_destroy(t_jpopupmenu *menu);
/* The menu's item text, background, highlighted text and highlighted
 * background colours (the menu gets a look-and-feel of its own first). */
void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg);
/* The same for the menu's font (copied); a null font is ignored. */
void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font);
/* Removes every item. */
void jpopupmenu_clear(t_jpopupmenu *menu);
/* Adds an item (id must not be 0); textcolor null: the menu's colour;
 * icon null: none. Enabled unless disabled, ticked when checked. */
void jpopupmenu_additem(t_jpopupmenu *menu, kro_int id, const char *utf8, t_jrgba *textcolor, kro_int checked,
                        kro_int disabled, t_jsurface *icon);
/* Adds a submenu item holding a copy of sub (the caller still frees sub). */
void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *utf8, t_jpopupmenu *sub, kro_int disabled);
void jpopupmenu_addseperator(t_jpopupmenu *menu);
/* Does nothing. */
void jpopupmenu_addownerdrawitem(t_jpopupmenu *menu, kro_int id, t_object *owner);
/* Shows the menu with its top-left at the screen point, keeping defitemid in
 * view; the chosen id, or 0 when dismissed (also without a display). Modal. */
kro_int jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, kro_int defitemid);
/* Shows the menu against the box's area on screen (below, else above). */
kro_int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view, kro_int defitemid);

/* ==== Image surfaces (exported) =========================================== */

/* A new image of the format, cleared to zero; a width or height below 1 is
 * taken as 1. Count 1, caller owns. Null when the size is absurd (over
 * 32767 on a side) or memory runs out. */
t_jsurface *jgraphics_image_surface_create(t_jgraphics_format format, kro_int width, kro_int height);
/* Wraps pixel memory that the caller keeps (not copied; stride = bytes from
 * one row to the next, at least width x bytes per pixel). When the surface
 * goes, freefunc (if given) is called with freearg. Null for null data, a
 * size below 1 or a stride too short (freefunc is then not called). */
t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_jgraphics_format format,
                                                     kro_int width, kro_int height, kro_int stride,
                                                     t_jsurface_freefunc freefunc, void *freearg);
/* Adds one reference and returns s (null stays null). */
t_jsurface *jgraphics_surface_reference(t_jsurface *s);
/* Removes one reference; at zero frees the image (running a wrapped
 * memory's free function) and the record. Null is ignored. */
void jgraphics_surface_destroy(t_jsurface *s);
/* The image's size; 0 for a null surface or one without image. */
kro_int jgraphics_image_surface_get_width(t_jsurface *s);
kro_int jgraphics_image_surface_get_height(t_jsurface *s);

/* Pixel access needs a surface with an image; a point outside the image
 * reads transparent black and writes nothing. get_pixel gives each 8-bit
 * component (colour not premultiplied) divided by 255; set_pixel stores the
 * colour limited to 0..1, times 255, rounded. */
void jgraphics_image_surface_get_pixel(t_jsurface *s, kro_int x, kro_int y, t_jrgba *color);
void jgraphics_image_surface_set_pixel(t_jsurface *s, kro_int x, kro_int y, t_jrgba color);
/* Sets the rectangle (clipped to the image) to transparent black. */
void jgraphics_image_surface_clear(t_jsurface *s, kro_int x, kro_int y, kro_int width, kro_int height);
/* Moves the pixels of the rectangle by (dx, dy) inside the image. When
 * invalid is given it receives a new path (caller frees it with
 * jgraphics_path_destroy) of the part of the rectangle that the moved one no
 * longer covers: the area to redraw. */
void jgraphics_image_surface_scroll(t_jsurface *s, kro_int x, kro_int y, kro_int width, kro_int height,
                                    kro_int dx, kro_int dy, t_jpath **invalid);
/* Direct access to the pixel at (x, y) of a width x height rectangle that
 * must lie inside the image, with the bytes from row to row and from pixel
 * to pixel; null (strides 0) otherwise. Release with the matching unlock
 * call and the pointer returned. */
unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, kro_int x, kro_int y, kro_int width,
                                                  kro_int height, kro_int *linestride, kro_int *pixelstride);
void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *data);
unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, kro_int x, kro_int y, kro_int width,
                                                           kro_int height, kro_int *linestride,
                                                           kro_int *pixelstride);
void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, unsigned char *data);
/* The device offset (0 0 at first); setting it moves the origin of the
 * surface's toolkit Graphics by the change, truncated to whole pixels. */
void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y);
void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y);
/* Draws the src rectangle of the image into dst (user coordinates, both
 * rounded to whole output pixels), scaled, at the opacity of the state's
 * solid colour. */
void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect src, t_rect dst);

/* ==== Image files (exported) ============================================== */

/* A surface read from the image file (PNG, JPEG or GIF) name in folder path;
 * an image without alpha comes back as ARGB32 at full opacity. Null when it
 * cannot be read (a console line says why where the name cannot be made). */
t_jsurface *jgraphics_image_surface_create_from_file(const char *name, int16_t path);
/* The same through the program's table of file images: the same name and
 * path give the same surface, with one more reference, for as long as
 * anyone holds it; after its last destroy the file is read anew. */
t_jsurface *jgraphics_image_surface_create_referenced(const char *name, int16_t path);
/* A surface decoded from image file bytes in memory (PNG, JPEG or GIF), in
 * the format the decoder gives; null for null data, size 0 or other bytes. */
t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, kro_int size);
/* A surface read from a resource of the shared object that holds the address
 * module: the file "<name>.png", else "<name>.jpg", else "<name>" in the
 * folder "<module file name>.resources" beside it. Null when none is found. */
t_jsurface *jgraphics_image_surface_create_from_resource(const void *module, const char *name);
/* Encodes the image as type 0 PNG or type 1 JPEG into a new sysmem_newptr
 * block in *data (caller frees) with its size in *size; any other type, or a
 * surface without image, gives a block of size 0. */
void jgraphics_write_image_surface_to_filedata(t_jsurface *s, kro_int type, void **data, kro_int *size);
/* The file types that image dialogs accept: 34 four-character codes in a
 * static list (*alloc 0: the caller must not free it). */
void jgraphics_getfiletypes(void *dummy, kro_int *count, t_fourcc **types, char *alloc);

/* ==== Mouse (exported) ==================================================== */

/* The mouse position in global screen coordinates; 0 0 without a display.
 * Either output may be null. */
void jmouse_getposition_global(kro_int *x, kro_int *y);
/* Moves the pointer to the global point (nothing without a display). */
void jmouse_setposition_global(kro_int x, kro_int y);
/* Moves it to a canvas point of the view ("canvastoscreen"); null view: nothing. */
void jmouse_setposition_view(t_object *view, double x, double y);
/* Moves it to a point relative to the box's top-left in the view. */
void jmouse_setposition_box(t_object *view, t_object *box, double x, double y);
/* The cursor of the box's component in the view (null view: every view of
 * the box's patcher) becomes type (0..18; others: the arrow). 0. */
kro_int jmouse_setcursor(t_object *view, t_object *box, kro_int type);
/* The same with a cursor made from the surface and its hot spot. */
void jmouse_setcursor_surface(t_object *view, t_object *box, t_jsurface *s, kro_int xhotspot, kro_int yhotspot);

/* ==== Keyboard (exported, except where marked) ============================= */

/* Modifier bits: command 1, shift 2, control 4, option 8, left button 16,
 * right button 32, middle button 64, popup click 128, caps lock 256. */
/* The modifiers as of the latest mouse or key event. */
kro_int jkeyboard_getcurrentmodifiers(void);

/* ==== Displays (exported) ================================================= */

kro_int jmonitor_getnumdisplays(void);
/* Display index's area, or its work area when workarea is non-zero; an index
 * out of range gives all zeros. */
void jmonitor_getdisplayrect(kro_int workarea, kro_int index, t_rect *rect);
/* The bounds of all displays' areas (or work areas). */
void jmonitor_getdisplayrect_foralldisplays(kro_int workarea, t_rect *rect);
/* The area (or work area) of the display holding pt, after refreshing the list. */
void jmonitor_getdisplayrect_forpoint(kro_int workarea, t_pt pt, t_rect *rect);

/* ==== Matrices (exported) ================================================= */

void jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy, double x0,
                           double y0);
void jgraphics_matrix_init_identity(t_jmatrix *m);
void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty);
void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy);
/* (cos a, sin a, -sin a, cos a, 0, 0). */
void jgraphics_matrix_init_rotate(t_jmatrix *m, double angle);
/* The operations below apply the new transform after m and round through
 * single precision (the toolkit's transform). */
void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty);
void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy);
void jgraphics_matrix_rotate(t_jmatrix *m, double angle);
void jgraphics_matrix_invert(t_jmatrix *m);
/* result = a followed by b (points go through a first). result may be a or
 * b. */
void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b);
/* Maps the point in place. */
void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y);

/* ==== Colours ============================================================= */

/* Limits each component to 0..1 in place (exported). */
void jgraphics_clip_rgba(t_jrgba *c);
/* The setter that colour attributes install (exported): writes four doubles
 * at the attribute's storage offset in o (alpha 1 and missing components 0
 * when fewer atoms come). Returns 0. */
kro_int jgraphics_attr_setrgba(t_object *o, t_object *attr, kro_int argc, t_atom *argv);
/* The setter of 0..255 colour aliases (exported): components divided by 255
 * and limited to 0..1, alpha 1, set on the attribute the alias names (or
 * stored on this attribute when it names none). */
kro_int jgraphics_attr_setrgb_alias(t_object *o, t_object *attr, kro_int argc, t_atom *argv);

/* ==== Rectangles and numbers ============================================== */

/* 1 when r.x <= pt.x < r.x + r.width and r.y <= pt.y < r.y + r.height. */
kro_int jgraphics_ptinrect(t_pt pt, t_rect r);
/* Point in a rectangle with corner radii ovalwidth (horizontal) and
 * ovalheight (vertical), each limited to half its side. */
kro_int jgraphics_ptinroundedrect(t_pt pt, t_rect r, double ovalwidth, double ovalheight);
/* The nearest integer, halves upward (exported). */
kro_int jgraphics_round(double d);

KRO_EXTERN_C_END

#endif /* KRO_JGRAPHICS_H */
