/*
 * kro.h - the whole C interface of kroplay, for externals and for the system.
 *
 * Include this one header; each include/kro/<module>.h declares one family.
 *
 * Two names are shared with the C library and mapped here by macros: error(...)
 * is kro_error(...) (kro/console.h), and clock_gettime() without arguments is
 * kro_clock_gettime(), the logical time, while clock_gettime(id, &ts) stays the
 * C library's (kro/clock.h).
 */
#ifndef KRO_H
#define KRO_H

/* An external's entry point is int main(void *) (the library handle): not the
 * program's main, so the compiler's checks of main's arguments do not apply. */
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmain"
#endif

#include "kro/kro_types.h"

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/atombuf.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/binbuf.h"
#include "kro/binfile.h"
#include "kro/bitwrap.h"
#include "kro/builtins.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/connection.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/defaults.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/eval.h"
#include "kro/expr.h"
#include "kro/external.h"
#include "kro/fileformat.h"
#include "kro/finder.h"
#include "kro/hashtab.h"
#include "kro/inlet.h"
#include "kro/iobox.h"
#include "kro/jbox.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/jsvg.h"
#include "kro/json.h"
#include "kro/jundo.h"
#include "kro/krocontrol.h"
#include "kro/kstring.h"
#include "kro/kutils.h"
#include "kro/legacy.h"
#include "kro/legacypatcher.h"
#include "kro/linklist.h"
#include "kro/loadbang.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/msgdebug.h"
#include "kro/obex.h"
#include "kro/object.h"
#include "kro/objectbox.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/patchertext.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/preferences.h"
#include "kro/proxy.h"
#include "kro/pvar.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/standalone.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysexception.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kro/sysmidi.h"
#include "kro/sysqelem.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "kro/textfield.h"
#include "kro/textprefs.h"
#include "kro/thispatcher.h"
#include "kro/tick.h"
#include "kro/toolfile.h"
#include "kro/xmltree.h"
#include "kro/xpcoll.h"

#endif /* KRO_H */
