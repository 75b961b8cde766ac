// autoopened.cpp - the documents and the windows opened by documents'
// automatic work that are still open, and their limits.
//
// Each is kept by the registered name of its object (the document's patcher,
// the window's view), which no other object takes, so a closed one is told
// by its name finding nothing, and no freed memory is read.
#include "files/autoopened.h"

#include <cstdio>
#include <vector>

#include "files/loader.h"
#include "kernel/workorigin.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/obex.h"
#include "kro/symbol.h"

namespace {

// Objects of one kind that automatic work opened. Main thread.
struct Held {
    const char *kind;               // "documents", "windows"
    size_t max;                     // how many may be open at once
    std::vector<t_symbol *> names;  // registered names, oldest first

    size_t count()
    {
        std::erase_if(names, [](t_symbol *name) { return !object_findregistered(_common_symbols->s_nobox, name); });
        return names.size();
    }

    bool allows(void *reporter, const char *who, const char *name)
    {
        if (count() < max)
            return true;
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s: %s: not opened: %d %s opened by documents' automatic work are open already", who, name,
                      int(max), kind);
        if (reporter)
            object_error(static_cast<t_object *>(reporter), "%s", line);
        else
            error("%s", line);
        return false;
    }

    void add(void *object)
    {
        t_symbol *space = nullptr, *name = nullptr;
        if (object && object_findregisteredbyptr(&space, &name, object) == 0 && space == _common_symbols->s_nobox)
            names.push_back(name);
    }
};

Held s_documents{"documents", AUTOOPENED_MAX, {}};
Held s_windows{"windows", AUTOWINDOWS_MAX, {}};

int s_userscopes = 0;  // AutoOpenedUserScope objects alive

}  // namespace

bool autoopened_asked_by_automatic_work(void)
{
    if (loader_automatic_work() != nullptr)
        return true;
    return s_userscopes == 0 && !workorigin_inuserevent();
}

AutoOpenedUserScope::AutoOpenedUserScope() { s_userscopes++; }
AutoOpenedUserScope::~AutoOpenedUserScope() { s_userscopes--; }

bool autoopened_allows(void *reporter, const char *who, const char *name)
{
    return s_documents.allows(reporter, who, name);
}

void autoopened_add(void *patcher) { s_documents.add(patcher); }

bool autoopened_window_allows(void *reporter, const char *who, const char *name)
{
    return s_windows.allows(reporter, who, name);
}

void autoopened_window_add(void *window) { s_windows.add(window); }
