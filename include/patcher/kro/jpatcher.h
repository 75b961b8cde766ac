/*
 * jpatcher.h - the patcher: the document object of class "jpatcher" ("nobox")
 * that owns the boxes of a patch, its patch cords, the list of its views, the
 * table of box scripting names, its editing controller and its attributes.
 *
 * Invariants: a box is in `boxes` exactly while it exists, and its index is
 * its stacking order (0 the back-most box); `lines` holds the newest cord
 * first; `patcherid` ("pat-%ld") is unique among live patchers and is the key
 * of the patcher in the class-wide id table. The patcher owns its lists and
 * everything in `boxes` and `lines`; it does not own its views, its `box`, its
 * `owner` or its `collective`. Everything here runs on the main thread.
 */
#ifndef KRO_JPATCHER_H
#define KRO_JPATCHER_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"
#include "kro/jbox.h"

KRO_EXTERN_C_BEGIN

struct _linklist;
struct _hashtab;
struct _dictionary;
struct _jpatchline;
struct _patcherview;
struct _jundo_commandgroup;

/* The font of legacy boxes while a legacy document is read; owned by its patcher. */
typedef struct _jpatcher_setfont {
    t_symbol *fontname; /* font name; the empty symbol when none */
    int16_t fontnum;    /* font number: -1 none pending, -100 not found, -200 taken from the font map */
    double fontsize;    /* size in points; 0 when none */
    kro_int reserved;   /* always 0 */
} t_jpatcher_setfont;

/*
 * The patcher record. Every field belongs to the main thread. Fields that
 * back an attribute bear the attribute's name. Flags are 0 or 1 unless said.
 */
typedef struct _jpatcher {
    t_object p_ob;                          /* object header */
    void *obex;                             /* extension table, right after the header */
    struct _linklist *boxes;                /* boxes in stacking order, 0 = back-most; owned with the boxes */
    struct _linklist *lines;                /* patch cords, newest first; owned with the cords */
    struct _linklist *views;                /* views in the order they were made; the list is owned, the views not */
    struct _jbox *box;                      /* box holding this patcher, null at top level; not owned */
    kro_int loadbangserial;                 /* tick serial of the last loadbang pass */
    t_object *nextloadbang;                 /* next patcher in the loadbang queue; not owned */
    t_rect defrect;                         /* window rectangle used while no view exists */
    t_symbol *title;                        /* window title */
    t_symbol *name;                         /* patcher name (file name without suffix, or subpatcher name) */
    t_symbol *filename;                     /* file name with suffix */
    kro_int pathid;                         /* path id of the file's folder or collective */
    kro_int nextboxid;                      /* number tried first for the next box id ("obj-%ld") */
    t_jrgba bgcolor;                        /* locked background colour */
    t_object *controller;                   /* editing controller ("jpatchercontroller"), owned; may be null */
    t_object *redrawqelem;                  /* "sysqelem" that redraws the views, owned */
    struct _hashtab *boxnames;              /* scripting name -> box; the table is owned, the boxes not */
    struct _dictionary *namechanges;        /* during a paste: old box id -> new box id; owned; else null */
    struct _linklist *newobjects;           /* while logging: boxes made since logging began; owned list; else null */
    t_object *savedpthing;                  /* what "#P" was bound to before this patcher took it; not owned */
    t_object *savedbthing;                  /* what "#B" was bound to at creation; not owned */
    struct _jbox *newestbox;                /* box most recently made here; not owned */
    t_jpatcher_setfont *setfont;            /* legacy box font, owned (sysmem) */
    struct _jpatchline *newestline;         /* cord most recently made by a legacy connect; not owned */
    kro_int hidenext;                       /* while non-zero, new boxes and cords are hidden on lock */
    kro_int linecount;                      /* line count of a legacy text window */
    t_pt pasteoffset;                       /* added to the position of every box made from a document */
    struct _jundo_commandgroup *vismessages; /* window messages received before any view; owned; or null */
    char freeing;                           /* set while boxes and cords are freed; unlinking is skipped */
    char locked;                            /* locked state while no view exists; always 1 (no editing) */
    char dirty;                             /* unsaved changes; always 0 (nothing is saved) */
    char noedit;                            /* editing not allowed */
    char cansave;                           /* the document may be saved */
    char bglocked;                          /* background layer locked */
    char compiled;                          /* "getcompiledflag" / "setcompiledflag" flag */
    char freed;                             /* set for good when freeing starts */
    t_object *owner;                        /* object owning the patcher ("getassoc"/"setassoc"); not owned */
    t_pt gridsize;                          /* grid spacing x, y */
    double boxscale;                        /* scale last applied by "scale" */
    double fontscale;                       /* scale last applied by "scalefonts" */
    double inlettargetwidth;                /* inlet and outlet width */
    double inletscaleratio;                 /* inlet and outlet scale ratio */
    double boxcorner;                       /* corner size of box frames */
    t_jrgba locked_iocolor;                 /* inlet/outlet colour when locked */
    t_jrgba unlocked_iocolor;               /* inlet/outlet colour when unlocked */
    t_jboxdrawparams drawparams;            /* box drawing defaults of this patcher */
    kro_int boxanimatetime;                 /* box animation time, milliseconds */
    char presentation;                      /* presentation state while no view exists */
    char freebangdone;                      /* "freebang" has been sent */
    char inwindowexec;                      /* a "window exec" message is being passed to the first view */
    char windowexecsaved;                   /* flag saved with inwindowexec, restored after the message */
    char enablehscroll;                     /* horizontal scroll bar shown */
    char enablevscroll;                     /* vertical scroll bar shown */
    char openinpresentation;                /* open in presentation */
    char toolbarvisible;                    /* toolbar shown on open */
    kro_int toolbarheight;                  /* toolbar height, pixels */
    t_symbol *toolbarid;                    /* toolbar to show */
    t_symbol *default_fontname;             /* default font of new boxes */
    double default_fontsize;                /* default font size of new boxes, points */
    kro_int default_fontface;               /* 0 regular, 1 bold, 2 italic, 3 bold italic */
    char dragging;                          /* between a view's "startdrag" and "enddrag" */
    t_symbol *globalpatchername;            /* name in the global-name table; the empty symbol when none */
    t_symbol *patcherid;                    /* unique id "pat-%ld"; key in the class id table */
    t_object *collective;                   /* collective the patcher was loaded from; not owned */
    struct _linklist *pvars;                /* named-value links; the list is owned, the pvars not */
    t_symbol *defaultfocusbox;              /* scripting name of the box focused on open */
    char allowmod;                          /* set by "allowmod" */
    t_jrgba editing_bgcolor;                /* unlocked background colour */
    t_jrgba default_plcolor;                /* colour of plain patch cords */
    char gridonopen;                        /* 0 default, 1 off, 2 on */
    char gridsnaponopen;                    /* 0 default, 1 off, 2 on */
    char imprint;                           /* save attributes that have their default value */
    char importing;                         /* a legacy patcher is being built */
    char oldformat;                         /* came from a legacy document, not saved since */
    char savingdefault;                     /* saving writes attributes only */
    char visited;                           /* traversal mark */
    double inletinset;                      /* inset of inlets and outlets from the box edge */
    t_jrgba default_sigplcolor;             /* colour of signal cords */
    t_jrgba default_matrixplcolor;          /* colour of matrix cords */
    t_symbol *legacyfilename;               /* file name of the legacy document read */
    t_object *obtrusiveerrors;              /* list of obtrusive errors; owned; or null */
    struct _patcherview *saveview;          /* view whose rectangle the next save writes; not owned */
    t_jrgba edit_framecolor;                /* frame colour of a box being edited */
    t_rect openrect;                        /* fixed initial window rectangle; all 0 when none */
    struct _linklist *boxlisteners;         /* objects told about box changes; owned list; or null */
    kro_int fileversion;                    /* document format version */
    char save_frozen_text;                  /* saved with the boxes' frozen text */
    kro_int boxnamecount;                   /* entries in boxnames (the table grows with it) */
} t_jpatcher;

/* ==== The holding box and the tree of patchers ============================== */

/* Walk callbacks answer a 16-bit value; non-zero stops the walk. */
typedef int16_t (*t_jpatcher_iteratefn)(void *data, t_object *item);
typedef int16_t (*t_jpatcher_traversefn)(t_jpatcher *p, void *data);

/* Flags of jpatcher_iterate. */
enum {
    JPATCHER_ITERATE_DESCEND = 1,     /* into the subpatchers of every object */
    JPATCHER_ITERATE_OBJECTSONLY = 2, /* skip boxes without an object */
    JPATCHER_ITERATE_BOXES = 4        /* hand the callback the box, not its object */
};

/* ==== Colours, rectangles and points (exported) ============================= */

/* t_rgbcolor and t_qdrect: kro/jgraphics.h. */

/* Colours by number (set_jrgba_from_boxcolor_index and the others): kro/jgraphics.h. */
/* Four float atoms red, green, blue, alpha; out has room for 4. */
void jrgbatoatoms(const t_jrgba *c, t_atom *out);
/* Red, green, blue from av[0..2] (0 when missing), alpha from av[3] (1 when missing). */
void atomstojrgba(kro_int ac, const t_atom *av, t_jrgba *out);
/* flags bit 0: four floats (component / 65535, alpha 1); else three longs (high bytes). */
void rgbtoatoms(const t_rgbcolor *c, t_atom *out, kro_int flags);
/* flags bit 0: three floats * 65535, truncated; else three longs * 257, clamped.
 * Missing atoms (ac below 3, or null av) read as 0. */
void atomstorgb(kro_int ac, const t_atom *av, t_rgbcolor *out, kro_int flags);

/* Dictionary entries: results are the dictionary's own (0 on success). Missing
 * values of a rectangle, point or colour entry read as 0. */
kro_int dictionary_appendjrgba(struct _dictionary *d, t_symbol *key, const t_jrgba *c);
kro_int dictionary_getdefjrgba(struct _dictionary *d, t_symbol *key, t_jrgba *c, const t_jrgba *def);
kro_int dictionary_appendrgbcolor(struct _dictionary *d, t_symbol *key, const t_rgbcolor *c, kro_int flags);
kro_int dictionary_getdefrgbcolor(struct _dictionary *d, t_symbol *key, t_rgbcolor *c,
                                           const t_rgbcolor *def, kro_int flags);
kro_int dictionary_appendtrect(struct _dictionary *d, t_symbol *key, const t_rect *r);
kro_int dictionary_gettrect(struct _dictionary *d, t_symbol *key, t_rect *r);
kro_int dictionary_appendtpt(struct _dictionary *d, t_symbol *key, const t_pt *pt);
kro_int dictionary_gettpt(struct _dictionary *d, t_symbol *key, t_pt *pt);
kro_int dictionary_appendqdrect(struct _dictionary *d, t_symbol *key, const t_qdrect *r);
kro_int dictionary_getqdrect(struct _dictionary *d, t_symbol *key, t_qdrect *r);

/* ==== Clipboard, files, help (exported) ===================================== */

/* Reads a JSON file into a new dictionary (*d, caller frees; null unless the top
 * level is an object). Returns 0, a path error code, or the parser's result. */
kro_int dictionary_read(const char *filename, int16_t path, struct _dictionary **d);
/* Writes d as a JSON file of type "JSON", replacing an existing file only
 * once completely written. Returns 0 or an error code (posted). */
kro_int dictionary_write(struct _dictionary *d, const char *filename, int16_t path);
/* Asks "kro" for a file browser on a class-name query ("newfilebrowser"). */
void classname_openquery(const char *text);
/* Help patchers and reference pages by class name: accepted, and nothing
 * is opened. */
void classname_openhelp(const char *classname);
void classname_openrefpage(const char *classname);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHER_H */
