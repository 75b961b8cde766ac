// pending_steps.cpp - empty bodies of the steps listed in pending_steps.h.
#include "app/pending_steps.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/jpatcher.h"
#include "kro/jwind.h"
#include "kro/path.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/objmethod.h"
#include "kernel/shellhooks.h"
#include "kernel/kroglobals.h"

// the about window
void sysabout_show(void) {}

