// inspectorclasses.cpp - the inspector room's steps of the patcher library's class
// set-up, run in the library's fixed order (kernel/classsteps.h).
#include "inspector/inspectorclasses.h"

#include <iterator>

#include "inspector/inspectorwindow.h"
#include "inspector/parameter.h"
#include "kro/wiretap.h"
#include "inspector/wiretap_internal.h"

namespace {

const t_classstep s_steps[] = {
    KRO_CLASSSTEP(jdatatest_initclass),
    KRO_CLASSSTEP(jinspector_initclass),
    KRO_CLASSSTEP(wiretap_initclass),
};

}  // namespace

const t_classsteps inspector_classsteps = {nullptr, s_steps, std::size(s_steps)};
