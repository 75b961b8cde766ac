/*
 * jclue.h - clues: a headline and a short text about what is under the
 * mouse. Any code writes one with jclue_writetext, or looks one up in the
 * clue table (read at start-up from "kroclues.json" in the folder
 * "interfaces") with jclue_getmessage / jclue_writemessage. The last clue is
 * always recorded, so a clue window shown later starts with it. Main thread.
 */
#ifndef KRO_JCLUE_H
#define KRO_JCLUE_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Show the clue window at start-up (the "cluewindow_startup" preference). */
extern char g_clue_startupwind;

/* Class set-up: the empty last clue, the clue table read from the clue file,
 * and the clue window's preferences of the "kro" object. */
void jclue_initclass(void);
/* Records copies of headline and text (null: empty) as the last clue; kind
 * 0 is system text, a positive kind user text, a negative kind keeps the
 * kind recorded before. */
void jclue_writetext(kro_int kind, const char *headline, const char *text);
/* jclue_writetext with a negative kind and two empty texts. */
void jclue_clear(void);
/* The clue element of the table's class and id: *headline and *text (either
 * pointer may be null) receive its texts (owned by the table); untouched when
 * the table has no such element. */
void jclue_getmessage(const char *classname, const char *id, const char **headline, const char **text);
/* The element of the table written as system text; nothing when missing. */
void jclue_writemessage(const char *classname, const char *id);
/* Does nothing. */
void jclue_writesym(void);
/* Makes the clue window when there is none and shows it with the last clue
 * (nothing in the program calls it); turns "cluewindow_startup" on. */
void jclue_show(void);

/* Reading the clue table (at class set-up): the clue file of the folder
 * "interfaces" of the search path; a file of a folder (its name bounded to
 * 511 bytes: -1 when longer or missing); a read file's dictionary; one class
 * dictionary of the file's "clues" array. */
void jclue_parsejsonstrings(void);
kro_int jclue_interface_fromfile(const char *name, int16_t path);
kro_int jclue_interface_fromjsonfile(const char *name, int16_t path);
struct _dictionary;
void jclue_class_fromdictionary(struct _dictionary *d);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include "kro/symbol.h"
// The same look-ups by symbol.
inline void jclue_getmessage(t_symbol *classname, t_symbol *id, const char **headline, const char **text)
{
    jclue_getmessage(classname ? classname->s_name : "", id ? id->s_name : "", headline, text);
}
inline void jclue_writemessage(t_symbol *classname, t_symbol *id)
{
    jclue_writemessage(classname ? classname->s_name : "", id ? id->s_name : "");
}
#endif

#endif /* KRO_JCLUE_H */
