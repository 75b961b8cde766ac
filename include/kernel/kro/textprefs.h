/*
 * textprefs.h - the preferences folder, text preference files and the
 * recent-files list.
 *
 * A text preference file is a 'TEXT' file in the user's preferences folder
 * whose lines are messages in message text, one per line, each ended by ";"
 * and "\n". Lines written by textpreferences_add begin with the symbol "kro",
 * so that reading the file back (evaluating it) sends each message to the
 * application-control object bound to that symbol. Writing goes through a
 * message buffer: textpreferences_open, the add functions, then
 * textpreferences_close (or _closetohandle), which frees the buffer.
 *
 * The user's preferences folder is ~/.config ($XDG_CONFIG_HOME when set);
 * the application's own folder in it is "kroplay", and the folder of another
 * name is "<name> Folder". Tests point the whole thing at a folder of their
 * own with textpreferences_setfolder.
 *
 * The recent-files list fills a menu with recently opened documents; in the
 * player edition nothing is ever stored in it, so the menu stays empty.
 *
 * Threads: main thread only.
 */
#ifndef KRO_TEXTPREFS_H
#define KRO_TEXTPREFS_H

#include "kro/binbuf.h"
#include "kro/linklist.h"
#include "kro/object.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* Name of the application's own preferences folder. */
#define TEXTPREFS_APPFOLDER "kroplay"
/* The file the recent-files list is read from. */
#define TEXTPREFS_RECENTFILE "recentitems.txt"

/* ==== The preferences folder (exported unless said) ======================= */

/* The path id of the preferences folder of name (null or "": the
 * application's own) into *path; when missing and create is non-zero it is
 * made (with the user's application-data folder, when that is missing too).
 * On Windows it sits in the maker's folder "Borvane", which is made whenever
 * it is missing, even without create. 0, or the status of the failed look-up
 * or creation. */
int16_t preferences_path(const char *name, kro_int create, int16_t *path);
/* The path id of the subfolder name of the folder parent: 0 when it exists;
 * when missing, -1 unless create is non-zero, in which case it is made and
 * the creation's status returned. */
int16_t preferences_subpath(const char *name, int16_t parent, kro_int create, int16_t *path);

/* ==== Text preference files (exported unless said) ======================== */

/* A new message buffer for the lines of a file, or null when memory runs
 * out. Ended by textpreferences_close or _closetohandle, which free it. */
t_binbuf *textpreferences_open(void);
/* Appends one line: "kro", then one atom per format letter ('l' a long
 * (int), 'f' a float given as a double, 's' a symbol, 'o' an object; other
 * letters are skipped and take no value; at most 32 atoms), then ";". */
void textpreferences_add(t_binbuf *b, const char *format, ...);
/* The same without the leading "kro". */
void textpreferences_addraw(t_binbuf *b, const char *format, ...);
/* The same with the leading "kro" "setoption". */
void textpreferences_addoption(t_binbuf *b, const char *format, ...);
/* Appends the line "kro" name a b c d (the values as longs, in that order). */
void textpreferences_addrect(t_binbuf *b, const char *name, int16_t a, int16_t bb, int16_t c, int16_t d);
/* Writes the buffer's text to the 'TEXT' file name in the folder path; the
 * buffer is freed. The new text replaces an existing file whole, and only
 * once it is completely written. 0, or the creation's or write's status (an
 * existing file is then as it was). */
int16_t textpreferences_close(t_binbuf *b, const char *name, int16_t path);
/* Evaluates the file name of the preferences folder (each line a message to
 * the object bound to its first symbol, read with the current syntax). 0
 * when read (also, without reading, for a non-zero path id); the status of
 * finding the folder, or -1 when the file is missing; with non-zero flags a
 * failure gives textpreferences_default's result instead. */
int16_t textpreferences_read(const char *name, int16_t path, kro_int flags);
/* Posts the bug line "textprefernces_default: not longer supported" -> -1. */
int16_t textpreferences_default(void);

/* ==== Recent files ========================================================= */

/* One entry of the list. */
typedef struct _recentfile {
    t_symbol *r_name;   /* file name */
    int16_t r_path;     /* path id */
    t_fourcc r_type;    /* file type */
    kro_int r_time;     /* seconds since 1970-01-01 UTC */
    kro_int r_item;     /* the menu item number the entry got, 0 before */
} t_recentfile;

/* Notes that a file was opened (the time is taken now); the player edition
 * stores nothing. Returns 0. Exported. */
int16_t recent_add(const char *name, int16_t path, t_fourcc type, int16_t flag);

/* Not exported; the list operations of editions that store entries. */

KRO_EXTERN_C_END

#endif /* KRO_TEXTPREFS_H */
