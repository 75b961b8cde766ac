/*
 * krocontrol.h - the application-control object "kro" and the collective
 * file-usage declarations.
 *
 * The one instance of the class "kro" (registered in "nobox") is bound to
 * the symbol "kro". It receives everything addressed to the application as a
 * whole: menu commands, messages of patchers and text preference files, the
 * quit request. Its attributes hold application-wide state ("activewindow",
 * "eventinterval", the font panel's choice, "quitting"); its query messages
 * ("get...", "sendinterval", "checkpreempt") take a symbol and answer by
 * sending the value to the object bound to that symbol.
 *
 * Threads: made at start-up on the main thread and never freed. Messages
 * normally arrive on the main thread; "quit" and "refresh" move their work
 * there through defer, the browser launches through defer_medium.
 */
#ifndef KRO_KROCONTROL_H
#define KRO_KROCONTROL_H

#include "kro/binbuf.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== The object (not exported unless said) ============================== */

/* The tick serial number (exported). */
kro_int serialno(void);

/* ==== Collective file-usage declarations (exported) ======================= */

/* Each appends one message addressed to "#CX" to b (not owned); the texts
 * are interned. Nothing for a null buffer or text. Main thread. */
void fileusage_addfile(t_binbuf *b, kro_int flags, const char *name, kro_int path);
void fileusage_addfilename(t_binbuf *b, kro_int flags, const char *name);
void fileusage_addpathname(t_binbuf *b, kro_int flags, const char *pathname);
void fileusage_copyfolder(t_binbuf *b, const char *name, kro_int recursive);
void fileusage_makefolder(t_binbuf *b, const char *name);

KRO_EXTERN_C_END

#endif /* KRO_KROCONTROL_H */
