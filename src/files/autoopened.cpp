// autoopened.cpp - the documents opened by documents' automatic work that are
// still open, and their limit.
//
// Each is kept by its registered name, which no other object takes, so a
// closed one is told by its name finding nothing, and no freed memory is
// read.
#include "files/autoopened.h"

#include <cstdio>
#include <vector>

#include "files/loader.h"
#include "kernel/workorigin.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/obex.h"
#include "kro/symbol.h"

// Registered names of the documents counted, oldest first. Main thread.
static std::vector<t_symbol *> s_autoopened;

bool autoopened_asked_by_automatic_work(void)
{
    return loader_automatic_work() != nullptr || !workorigin_inuserevent();
}

static size_t autoopened_count(void)
{
    std::erase_if(s_autoopened, [](t_symbol *name) { return !object_findregistered(_common_symbols->s_nobox, name); });
    return s_autoopened.size();
}

bool autoopened_allows(void *reporter, const char *who, const char *name)
{
    if (autoopened_count() < AUTOOPENED_MAX)
        return true;
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s: not opened: %d documents opened by documents' automatic work are open already",
                  who, name, int(AUTOOPENED_MAX));
    if (reporter)
        object_error(static_cast<t_object *>(reporter), "%s", line);
    else
        error("%s", line);
    return false;
}

void autoopened_add(void *patcher)
{
    t_symbol *space = nullptr, *name = nullptr;
    if (patcher && object_findregisteredbyptr(&space, &name, patcher) == 0 && space == _common_symbols->s_nobox)
        s_autoopened.push_back(name);
}
