// graphicsclasses.cpp - the graphics room's steps of the patcher library's class
// set-up, run in the library's fixed order (kernel/classsteps.h).
#include "graphics/graphicsclasses.h"

#include <iterator>

#include "kro/jdraw.h"
#include "kro/jqd.h"
#include "kro/mgraphics.h"
#include "graphics/mgraphics_internal.h"
#include "graphics/jdraw_internal.h"
#include "graphics/jqd_internal.h"

namespace {

const t_classstep s_steps[] = {
    KRO_CLASSSTEP(jgraphics_init),
    KRO_CLASSSTEP(mgraphics_initclass),
    KRO_CLASSSTEP(qd_initclass),
};

}  // namespace

const t_classsteps graphics_classsteps = {nullptr, s_steps, std::size(s_steps)};
