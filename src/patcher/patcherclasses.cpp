// patcherclasses.cpp - the patcher room's steps of the patcher library's class
// set-up, run in the library's fixed order (kernel/classsteps.h).
#include "patcher/patcherclasses.h"

#include <iterator>

#include "kro/iobox.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jdrag.h"
#include "kro/jpatcher.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatchline.h"
#include "kro/jundo.h"
#include "kro/localize.h"
#include "kro/objectbox.h"
#include "kro/textfield.h"
#include "patcher/jbpatcher.h"
#include "patcher/jgraphicstester.h"
#include "patcher/jpreset.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/objectbox_internal.h"
#include "patcher/iobox_internal.h"
#include "patcher/jdrag_internal.h"
#include "patcher/localize_internal.h"

namespace {

// Lays out the library's class set-up as a table of plain functions, which `patcher_classsteps` at
// the end hands over as one object. Position in the array is the order of the steps, so a new
// entry belongs after whatever it relies on. `jpatcher_syms_init` stands first, and
// `jpatcher_registerfileformats` stands last: it sends a message to the object bound to the
// `s_kro` symbol and returns silently when there is none.
const t_classstep s_steps[] = {
    KRO_CLASSSTEP(jpatcher_syms_init),
    KRO_CLASSSTEP(jpatcher_initclass),
    KRO_CLASSSTEP(jpatchline_initclass),
    KRO_CLASSSTEP(jpatchercontroller_initclass),
    KRO_CLASSSTEP(jundo_initclass),
    KRO_CLASSSTEP(localize_init),
    KRO_CLASSSTEP(jnewobj_initclass),
    KRO_CLASSSTEP(textfield_initclass),
    KRO_CLASSSTEP(jinlet_initclass),
    KRO_CLASSSTEP(joutlet_initclass),
    KRO_CLASSSTEP(jbpatcher_initclass),
    KRO_CLASSSTEP(jgraphics_tester_initclass),
    KRO_CLASSSTEP(jdrag_initclass),
    KRO_CLASSSTEP(jbogus_initclass),
    KRO_CLASSSTEP(jclue_initclass),
    KRO_CLASSSTEP(jpreset_initclass),
    KRO_CLASSSTEP(boxlayer_initclass),
    KRO_CLASSSTEP(jpatcher_registerfileformats),
};

}  // namespace

// The `extern` in the header gives this const external linkage. The count is taken from the array,
// 18 now, so adding a step needs no second edit.
const t_classsteps patcher_classsteps = {nullptr, s_steps, std::size(s_steps)};
