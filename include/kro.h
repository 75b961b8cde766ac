/*
 * kro.h - the whole C interface of kroplay, for externals and for the system.
 *
 * Include this one header; each include/kro/<module>.h declares one family.
 */
#ifndef KRO_H
#define KRO_H

#include "kro/kro_types.h"

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/atombuf.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/binfile.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/connection.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/eval.h"
#include "kro/fileformat.h"
#include "kro/hashtab.h"
#include "kro/inlet.h"
#include "kro/json.h"
#include "kro/kstring.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/object.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/patchertext.h"
#include "kro/path.h"
#include "kro/proxy.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysexception.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "kro/textprefs.h"
#include "kro/tick.h"
#include "kro/toolfile.h"
#include "kro/xmltree.h"

#endif /* KRO_H */
