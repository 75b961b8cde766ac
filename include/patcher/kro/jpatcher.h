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
    char locked;                            /* locked state while no view exists; 1 in this edition */
    char dirty;                             /* unsaved changes; 0 in this edition */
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

/* ==== Class and life cycle ================================================== */

/* Registers the class "jpatcher" in "nobox" and makes the id table. Once, at start-up. */
void jpatcher_initclass(void);
/*
 * The constructor (through object_new of "jpatcher"). No arguments: an empty
 * patcher. One dictionary atom: the "patcher" sub-dictionary of a document,
 * read and popped at once. Otherwise the legacy form x, y, width, height,
 * locked, visible. Returns null when the patcher cannot be registered.
 */
void *jpatcher_new(t_symbol *s, kro_int argc, t_atom *argv);
/* Writes every default value and gives the patcher a new id in the id table. */
void jpatcher_initdefaults(t_jpatcher *p);
/* The destructor (through object_free): boxes back to front after the cords. */
void jpatcher_free(t_jpatcher *p);
/* "pat-%ld" with the class counter, then raises the counter. */
t_symbol *jpatcher_newpatcherid(void);
/* Ends construction: "#P" and "#B" get their saved things back, the patcher
 * joins the loadbang queue and, when show is non-zero (and subpatchers may
 * be shown), it is shown; it becomes the newest object. The message "pop". Returns p. */
t_jpatcher *jpatcher_pop(t_jpatcher *p, kro_int show);
/* The live patcher whose id is id, or null. */
t_jpatcher *jpatcher_frompatcherid(t_symbol *id);
/* The class default grid: set replaces each axis whose value is above 1. */
void jpatcher_setdefaultgridsize(double x, double y);
void jpatcher_getdefaultgridsize(double *x, double *y);

/* ==== List links (box base, cords, views) =================================== */

void jpatcher_linkbox(t_jpatcher *p, t_object *box);     /* at index 0, the back */
void jpatcher_linkline(t_jpatcher *p, t_object *line);   /* at index 0, newest first */
void jpatcher_linkview(t_jpatcher *p, t_object *view);   /* appended */
/* Remove without freeing; nothing while the patcher is freeing or when absent. */
void jpatcher_unlinkbox(t_jpatcher *p, t_object *box);
void jpatcher_unlinkline(t_jpatcher *p, t_object *line);
void jpatcher_unlinkview(t_jpatcher *p, t_object *view);

/* ==== Lookups =============================================================== */

/* The box with that scripting name, or null. */
t_object *jpatcher_getnamedbox(t_jpatcher *p, t_symbol *name);
/* The first box (searched from the back) whose id is id, or null. */
t_object *jpatcher_getboxfromid(t_jpatcher *p, t_symbol *id);
/* A box id no box of the patcher bears: "obj-%ld" from nextboxid, raising it each try. */
t_symbol *jpatcher_newobjid(t_jpatcher *p);
/* The newest cord from outlet of box1 to inlet of box2, or null. */
t_object *jpatcher_getpatchline(t_jpatcher *p, t_object *box1, kro_int outlet, t_object *box2, kro_int inlet);
/* The newest cord from outlet of object1's box to object2's box (inlet not compared), or null. */
t_object *jpatcher_linefromobjects(t_jpatcher *p, t_object *object1, t_object *object2, kro_int outlet,
                                   kro_int inlet);
t_object *jpatcher_getnthobject(t_jpatcher *p, kro_int n);  /* 0 = back; null past the end */
t_object *jpatcher_getfirstobject(t_jpatcher *p);           /* the back-most box, or null */
t_object *jpatcher_getlastobject(t_jpatcher *p);            /* the front-most box, or null */
t_object *jpatcher_getfirstline(t_jpatcher *p);             /* the newest cord, or null */
t_object *jpatcher_getfirstview(t_jpatcher *p);             /* view 0, or null */
t_object *jpatcher_getnthview(t_jpatcher *p, kro_int n);    /* view n, or null */
/* Appends box to newobjects while logging is on, unless it is already last. */
void jpatcher_appendnewobject(t_jpatcher *p, t_object *box);
/* 1 when line runs from the box in av[0], outlet av[1], to the box in av[2], inlet av[3]. */
kro_int jpatcher_findline(t_object *line, t_atom *av);

/* ==== Callbacks run over patchers and boxes ================================= */

/* Calls the object's "freebang" method when it has one; ignored is not looked at. */
void jpatcher_freebang_iterfun2(void *ignored, t_object *obj);
/* Sets the patcher's noedit flag. */
void jpatcher_noedit_fun(t_jpatcher *p);

/* ==== Collectives ========================================================= */

/* "frontcoll" (code only): p was loaded from the collective (an open
 * collective, kro/xpcoll.h): p keeps it in `collective` with one
 * reference, is made visible and may no longer be edited. noclose asks that
 * its window cannot be closed (no effect until patchers have windows). */
void jpatcher_frontcoll(t_jpatcher *p, t_object *collective, kro_int noclose);
/* Gives back p's reference to its collective, if any; called when p is freed. */
void jpatcher_freecoll(t_jpatcher *p);

/* ==== The holding box and the tree of patchers ============================== */

/* "imbed" (code only): box becomes the box that holds p. The inlet and outlet
 * boxes of p register their records with it, in the order of their x
 * positions; views hear "imbed". Refused with a console error when p already
 * has a box and "allowmod" was not sent. */
void jpatcher_imbed(t_jpatcher *p, struct _jbox *box);
/* Sends "freebang" once to every object of p's tree that has the method, the
 * deepest first; later calls do nothing. Called when p is about to be freed. */
void jpatcher_freebang(t_jpatcher *p);
/* "subpatcher" (code only): p itself for index 0, else null. */
void *jpatcher_subpatcher(t_jpatcher *p, kro_word index, void *data);

/* Walk callbacks answer a 16-bit value; non-zero stops the walk. */
typedef int16_t (*t_jpatcher_iteratefn)(void *data, t_object *item);
typedef int16_t (*t_jpatcher_traversefn)(t_jpatcher *p, void *data);

/* Flags of jpatcher_iterate. */
enum {
    JPATCHER_ITERATE_DESCEND = 1,     /* into the subpatchers of every object */
    JPATCHER_ITERATE_OBJECTSONLY = 2, /* skip boxes without an object */
    JPATCHER_ITERATE_BOXES = 4        /* hand the callback the box, not its object */
};
/* "iterate" (code only): fn(data, item) for each box of p, back to front
 * (with DESCEND, each object's subpatchers right after its box). A non-zero
 * answer stops everything; *stopbox (may be null) gets the box of p where it
 * stopped (the box holding the subpatcher for a stop below), else null. 0. */
kro_int jpatcher_iterate(t_jpatcher *p, t_jpatcher_iteratefn fn, void *data, kro_int flags,
                         struct _jbox **stopbox);
/* "traverse" (code only): *result (may be null) = fn(p, data); when 0, fn for
 * every patcher below, depth first, whatever they answer. 0. */
kro_int jpatcher_traverse(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, kro_word *result);
/* "traverseunique" (code only): as traverse, each patcher at most once: the
 * table (keyed by patcher id, values not owned) records the visited ones. 0. */
kro_int jpatcher_traverseunique(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, struct _hashtab *table,
                                kro_word *result);
/* The walk below p of a traversal (table may be null). */
void jpatcher_subtraverse(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, struct _hashtab *table);
/* "traverseclear" (code only): clears the visited flag of p and below. 0. */
kro_int jpatcher_traverseclear(t_jpatcher *p);
kro_int jpatcher_clearvisited(t_jpatcher *p);
/* "dumpboxes": "dump" to every box, in box-list order. */
void jpatcher_dumpboxes(t_jpatcher *p);

/* ==== Small messages and accessors ========================================== */

/* "selectbox" [atom naming a box]: the first view starts editing its text
 * with all of it selected; without a view, the first view made does. */
void jpatcher_selectbox(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
/* The paste origin: added to the positions of pasted boxes. */
void jpatcher_setoffset(t_jpatcher *p, double x, double y);
void jpatcher_getoffset(t_jpatcher *p, t_pt *pt);
/* The object default of a colour attribute (its first four numbers, single
 * precision) into *c; *c unchanged when there is none. */
void jpatcher_getdefaultcolor(t_jpatcher *p, t_symbol *name, t_jrgba *c);
/* "lcolor" n: the newest cord grey (1), the default cord colour (0 or less)
 * or box colour n (2 and more); nothing without a newest cord. */
void jpatcher_lcolor(t_jpatcher *p, kro_int n);
/* "setrock" (code only): "enable" value to every object (deep: and below). */
void jpatcher_setrock(t_jpatcher *p, kro_int value, kro_int deep);
/* "extension" (code only): ".kropat" into text when size is at least 8, else "". */
void jpatcher_extension(t_jpatcher *p, char *text, kro_int size);
/* Interns the library's symbols once, first in the patcher classes' set-up. */
void jpatcher_syms_init(void);

/* ==== Library start-up ====================================================== */

/* Interns the library's symbols and registers every class of the patcher
 * library in its fixed order; later calls return at once. */
void jpatcher_api_init(void);
/* Sends "fileformat" ".json" "JSON" to the object bound to "kro", if any. */
void jpatcher_registerfileformats(void);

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

/* Bits of the data types on the clipboard: 1 text, 2 old patcher text, 4 patcher
 * JSON, 8 picture, 16 JSON with "attributes". */
kro_int jclipboard_datatypes(void);
/* Reads a JSON file into a new dictionary (*d, caller frees; null unless the top
 * level is an object). Returns 0, a path error code, or the parser's result. */
kro_int dictionary_read(const char *filename, int16_t path, struct _dictionary **d);
/* Writes d as a JSON file of type "JSON", replacing an existing file only
 * once completely written. Returns 0 or an error code (posted). */
kro_int dictionary_write(struct _dictionary *d, const char *filename, int16_t path);
/* Asks "kro" for a file browser on a class-name query ("newfilebrowser"). */
void classname_openquery(const char *text);
/* Help and reference pages: accepted without effect in this edition. */
void object_gethelpfilename(t_object *x, char *out);
void openhelp(t_object *x);
void object_openhelp(t_object *x);
void object_getrefpagefilename(t_object *x, char *out);
void openrefpage(t_object *x);
void object_openrefpage(t_object *x);
void object_openquery(t_object *x);
void classname_openhelp(const char *classname);
void classname_openrefpage(const char *classname);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHER_H */
