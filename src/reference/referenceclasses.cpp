// referenceclasses.cpp - the reference room's steps of the patcher library's class
// set-up, run in the library's fixed order (kernel/classsteps.h).
#include "reference/referenceclasses.h"

#include <iterator>

#include "reference/docwindow.h"
#include "reference/jclue_internal.h"
#include "reference/jed.h"
#include "reference/jweb.h"

namespace {

// The clue window follows the clues.
void reference_classhooks(void) { cluewindow_install(); }

const t_classstep s_steps[] = {
    KRO_CLASSSTEP(jweb_initclass),
    KRO_CLASSSTEP(docwindow_initclass),
    KRO_CLASSSTEP(jed_initclass),
};

}  // namespace

const t_classsteps reference_classsteps = {reference_classhooks, s_steps, std::size(s_steps)};
