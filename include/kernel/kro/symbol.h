/*
 * symbol.h - interned names: the symbol table, gensym and the selector symbols.
 *
 * Every name in the system is a t_symbol (kro_types.h): one record per distinct
 * text, found or made by gensym, compared by pointer and never freed. A text is
 * at most 32,767 bytes; a longer text stands for its first 32,767 bytes, so one
 * text always gives one symbol. The table is built by mess_init at start-up;
 * gensym may then be called from any thread.
 *
 * The 532 built-in symbols (the ps_ globals point at some of them) live in a
 * compiled-in array; symbols made at run time live in the table's own blocks.
 */
#ifndef KRO_SYMBOL_H
#define KRO_SYMBOL_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Number of compiled-in symbols ("kro" ... the empty symbol). */
#define KRO_BUILTIN_SYMBOL_COUNT 532

/* ==== Interning ========================================================== */

/*
 * The symbol of a text: the same record for the same text, made on first use.
 * Any thread; takes the symbol-table lock. With the local-name context on, a
 * text "---rest" (fourth byte not '-') stands for the three context digits
 * followed by "rest". A null text posts an error and gives the empty symbol.
 * Returns null only when memory for a new symbol cannot be had (the reason
 * goes to the debugger output). The text is copied; the caller keeps it.
 */
t_symbol *gensym(const char *s);

/*
 * Sets the three context digits to n mod 1000 (0..999, zero-padded; a
 * negative n counts down from 1000). The first argument is not used. Any thread.
 */
void utils_setcontext(void *ignored, kro_int n);

/* Switches the context rule on (flag non-zero) or off; returns the previous state, 0 or 1. */
kro_int utils_usecontext(kro_int flag);

/* ==== Selector symbols =================================================== */
/* Set by symbols_init; point into the built-in array; never change afterwards. */

extern t_symbol *ps_int;       /* "int" */
extern t_symbol *ps_bang;      /* "bang" */
extern t_symbol *ps_float;     /* "float" */
extern t_symbol *ps_list;      /* "list" */
extern t_symbol *ps_set;       /* "set" */
extern t_symbol *ps_in1;       /* "in1" */
extern t_symbol *ps_in2;       /* "in2" */
extern t_symbol *ps_ft1;       /* "ft1" */
extern t_symbol *ps_ft2;       /* "ft2" */
extern t_symbol *ps_assist;    /* "assist" */
extern t_symbol *ps_anything;  /* "anything" */
extern t_symbol *ps_dblclick;  /* "dblclick" */
extern t_symbol *ps_click;     /* "click" */
extern t_symbol *ps_enable;    /* "enable" */
extern t_symbol *ps_update;    /* "update" */
extern t_symbol *ps_;          /* "" (the empty symbol) */
extern t_symbol *ps_symbol;    /* "symbol" */
extern t_symbol *ps_monitor;   /* "monitor" */

/* The MIDI port letters "a" to "f" (built-in symbols); set when the table is built. */
extern t_symbol *g_kro_ports[6];

KRO_EXTERN_C_END

#endif /* KRO_SYMBOL_H */
