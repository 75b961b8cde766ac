/*
 * kro.h - the whole C interface of kroplay, for externals and for the system.
 *
 * Include this one header; each kro/<module>.h declares one family (in the source tree: include/<room>/kro/).
 *
 * Two names are shared with the C library and mapped here by macros: error(...)
 * is kro_error(...) (kro/console.h), and clock_gettime() without arguments is
 * kro_clock_gettime(), the logical time, while clock_gettime(id, &ts) stays the
 * C library's (kro/clock.h).
 */
#ifndef KRO_H
#define KRO_H

/* An external's entry point is the function the loader finds by the name
 * "main", called once with the library handle while the file loads. Write it
 * with KRO_EXT_MAIN:
 *
 *     KRO_EXT_MAIN(bundle)
 *     {
 *         ...define the classes...
 *         return 0;
 *     }
 *
 * which defines int kro_ext_main(void *bundle) with C linkage and gives it the
 * symbol "main" by an assembler label, so no compiler takes it for a program's
 * main: gcc and clang build it as C or C++ without a warning. The symbol is
 * exported also when the external is built with -fvisibility=hidden. A plain
 * int main(void *) loads too, but only gcc accepts that shape (clang refuses a
 * main whose first parameter is not an int), and under -Wall gcc warns about
 * it (-Wmain). */
#if defined(__cplusplus) && __cplusplus < 201703L
#error "kro.h needs C++17 or later (-std=c++17)"
#endif
#ifdef __cplusplus
#define KRO_EXT_MAIN_LINKAGE extern "C"
#else
#define KRO_EXT_MAIN_LINKAGE
#endif
#if defined(__GNUC__) && !defined(_WIN32)
#define KRO_EXT_MAIN_EXPORT __attribute__((visibility("default")))
#else
#define KRO_EXT_MAIN_EXPORT
#endif
#if defined(__GNUC__)
#define KRO_EXT_MAIN(handle)                                                                   \
    KRO_EXT_MAIN_LINKAGE KRO_EXT_MAIN_EXPORT int kro_ext_main(void *handle) __asm__("main");   \
    KRO_EXT_MAIN_LINKAGE KRO_EXT_MAIN_EXPORT int kro_ext_main(void *handle)
#else
#define KRO_EXT_MAIN(handle) KRO_EXT_MAIN_LINKAGE int main(void *handle)
#endif

#include "kro/kro_types.h"

#include "kro/alerts.h"
#include "kro/astar.h"
#include "kro/asyncfile.h"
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
#include "kro/dbquery.h"
#include "kro/defaults.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/eval.h"
#include "kro/expr.h"
#include "kro/external.h"
#include "kro/filedialog.h"
#include "kro/fileformat.h"
#include "kro/filekind.h"
#include "kro/filepreferences.h"
#include "kro/filewatcher.h"
#include "kro/finder.h"
#include "kro/fontinfo.h"
#include "kro/fontmap.h"
#include "kro/fontpanel.h"
#include "kro/globalsymbol.h"
#include "kro/hashtab.h"
#include "kro/ieee80.h"
#include "kro/indexmap.h"
#include "kro/inlet.h"
#include "kro/iobox.h"
#include "kro/itm.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jdataview.h"
#include "kro/jdialog.h"
#include "kro/jdrag.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jgraphicsutils.h"
#include "kro/jmenu.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherquery.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatcherservices.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/jqd.h"
#include "kro/json.h"
#include "kro/jsvg.h"
#include "kro/jundo.h"
#include "kro/jwind.h"
#include "kro/krocontrol.h"
#include "kro/krodebug.h"
#include "kro/krowindow.h"
#include "kro/kstring.h"
#include "kro/kutils.h"
#include "kro/legacy.h"
#include "kro/legacydict.h"
#include "kro/legacypatcher.h"
#include "kro/linklist.h"
#include "kro/loadbang.h"
#include "kro/loader.h"
#include "kro/localize.h"
#include "kro/locatefile.h"
#include "kro/mgraphics.h"
#include "kro/msgdebug.h"
#include "kro/obex.h"
#include "kro/obextester.h"
#include "kro/obfile.h"
#include "kro/object.h"
#include "kro/objectbox.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/objutils.h"
#include "kro/onecopy.h"
#include "kro/outlet.h"
#include "kro/patcherdefault.h"
#include "kro/patchertext.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/plughost.h"
#include "kro/postsym.h"
#include "kro/preferences.h"
#include "kro/preset.h"
#include "kro/proxy.h"
#include "kro/pvar.h"
#include "kro/qelem.h"
#include "kro/qtimage.h"
#include "kro/quickmap.h"
#include "kro/quickref.h"
#include "kro/refpage.h"
#include "kro/refpagegen.h"
#include "kro/refpagelist.h"
#include "kro/sched.h"
#include "kro/setclock.h"
#include "kro/sndfile.h"
#include "kro/spawn.h"
#include "kro/standalone.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/symobject.h"
#include "kro/sysdateformat.h"
#include "kro/sysexception.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kro/sysmenu.h"
#include "kro/sysmidi.h"
#include "kro/sysparallel.h"
#include "kro/sysqelem.h"
#include "kro/sysres.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "kro/textfield.h"
#include "kro/textprefs.h"
#include "kro/thispatcher.h"
#include "kro/tick.h"
#include "kro/timeobject.h"
#include "kro/toolfile.h"
#include "kro/uishims.h"
#include "kro/undo.h"
#include "kro/wiretap.h"
#include "kro/xmltree.h"
#include "kro/xpcoll.h"

#endif /* KRO_H */
