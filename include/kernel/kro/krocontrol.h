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

/*
 * Called by m_obj_init at start-up (main thread, once; later calls do
 * nothing): builds the class (kro_initclass), makes the instance, binds
 * "kro" to it, registers it in "nobox" under a unique name so that others
 * can attach to it, and sets the preferences' built-in defaults.
 */
void krocontrol_init(void);
/* Builds and registers the class "kro" (once). */
void kro_initclass(void);
/* A new instance: "activewindow" null, "eventinterval" 2; null when the
 * class is missing or memory runs out. Not freed by anyone. */
t_object *kro_new(void);
/* Setter of "activewindow": the object of the first atom, or null (no atoms,
 * or not an object). 0. */
kro_int kro_attr_setactivewindow(t_object *x, t_object *attr, kro_int ac, t_atom *av);
/* The tick serial number (exported). */
kro_int serialno(void);
/* The quit sequence on the calling thread (wind_quit). 0. */
kro_int kro_doquit(void);
/* Sets the patcher name-path separator to "/" for the symbol "osc", else
 * (null too) to "::"; the address of the separator's text pointer. */
const char **kro_pattr_separator(t_object *x, t_symbol *s);
/* Documents opened by name: saves the patcher bound to name to file (null:
 * its own file). 0, or -1 with an error line when no patcher is bound. */
kro_int kro_savefileas(t_object *x, t_symbol *name, t_symbol *file);
kro_int kro_savefile(t_object *x, t_symbol *name);
/* Does nothing. 0. */
kro_int kro_buildplugin(void);

/* ==== URL text (exported) ================================================= */

/* Copies text into out with every character below 32 or above 126, the
 * space and each of < > # { } | \ ^ ~ [ ] % ( ) written as "%XX" (upper-case
 * hexadecimal). out holds at least 3 * strlen(text) + 1 bytes. 0; -1 for a
 * null argument. */
kro_int kro_urlencode(const char *text, char *out);
/* "file:///" then the path: ':' becomes '/', '/' becomes "%2F", other
 * characters as kro_urlencode. out holds at least 3 * strlen(path) + 9
 * bytes. 0; -1 for a null argument. */
kro_int kro_localpath2url(const char *path, char *out);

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
