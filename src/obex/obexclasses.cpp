// obexclasses.cpp - the obex room's steps of the patcher library's class
// set-up, run in the library's fixed order (kernel/classsteps.h).
#include "obex/obexclasses.h"

#include <iterator>

#include "kro/indexmap.h"
#include "kro/json.h"
#include "obex/json_internal.h"
#include "obex/indexmap_internal.h"

namespace {

const t_classstep s_steps[] = {
    KRO_CLASSSTEP(jsonreader_initclass),
    KRO_CLASSSTEP(jsonwriter_initclass),
    KRO_CLASSSTEP(indexmap_initclass),
};

}  // namespace

const t_classsteps obex_classsteps = {nullptr, s_steps, std::size(s_steps)};
