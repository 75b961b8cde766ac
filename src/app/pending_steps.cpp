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


// inspector: parameters
void parameter_init(void) {}
void parameter_free(void) {}
// application shell
// reference documents
void jed_binbuf(struct binbuf *b) {}
void jed_openfile(const char *name, int16_t path) {}
// patcher library set-up: classes and services not built yet
void jpatcherholder_initclass(void) {}
void jdatatest_initclass(void) {}
void jed_initclass(void) {}
// application shell: debug values, colours
// application-control object "kro": calls into rooms not built yet
void sysabout_show(void) {}
void jed_open(void) {}

