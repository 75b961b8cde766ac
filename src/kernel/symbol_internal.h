// symbol_internal.h - the calls of kro/symbol.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/symbol.h"

KRO_EXTERN_C_BEGIN

/*
 * Builds the symbol table and the common symbols (commonsyms.h). Main thread,
 * once at start-up, before anything calls gensym; a second call does nothing.
 * When memory for the table cannot be had, a line goes to the debugger output
 * and gensym tries again on its next call.
 */
void mess_init(void);

/*
 * Frees everything the table allocated, including the common symbols table.
 * Every symbol made at run time becomes invalid (the built-in ones stay);
 * a later gensym or mess_init builds a new table. Shutdown only.
 */
void mess_free(void);

/* Points the ps_ globals at their built-in symbols; uses no table function. */
void symbols_init(void);

/*
 * Posts "532 static symbols" and returns 532 plus the number of symbols made
 * at run time so far. Any thread.
 */
kro_int symtab_total(void);

/*
 * Writes chain statistics of the run-time table to standard output (cpost).
 * small: chains shorter than this are small (0 means 16); medium: chains up
 * to this length are medium (0 means 256; raised to small + 1 when below
 * small); listSlots non-zero: also one line per chain. Any thread.
 */
void sym_hash_stats(kro_int small, kro_int medium, kro_int listSlots);

/*
 * Binds a value that is not an object (a flag, the address of a record or a
 * variable, a function) to s, for the engines and plug-ins that read it from
 * s_thing, and marks it as such: symbol_boundobject never gives it, so no
 * message sent by name reaches it. At most 64 such names. Main thread, at
 * start-up, before anything sends to the name.
 */
void symbol_bindvalue(t_symbol *s, void *value);

/* 1 when s is bound to a value bound with symbol_bindvalue, else 0. Any thread. */
kro_int symbol_hasvalue(const t_symbol *s);

/*
 * The object bound to s, to send it messages: s_thing, or null when nothing
 * is bound or the thing is a value bound with symbol_bindvalue. Reads nothing
 * through the pointer. Any thread.
 */
t_object *symbol_boundobject(const t_symbol *s);

/*
 * 1 once gensym found no memory for a new name (it then said so and gave the
 * empty symbol in place of the name), else 0. The start-up reads it after
 * each step: a step that lost a name cannot be built on. Any thread.
 */
kro_int symbol_starved(void);

KRO_EXTERN_C_END
