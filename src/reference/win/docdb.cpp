// docdb.cpp - the documentation database on Windows: this build has no
// SQLite, so there is no "sqlite" class, the database cannot be built and
// every query fails (the documentation search finds nothing).
#include "reference/docdb.h"

#include <cstdio>

int docdb_build(const char *docsfolder, const char *dbfile)
{
    std::fprintf(stderr, "docs-tool: this build has no database engine; %s not built\n", dbfile ? dbfile : "");
    return -1;
}

void sqlite_initclass(void) {}

kro_int sqlite_execstring_safe(t_object *x, const char *sql, t_object **result, kro_int ac, const t_atom *av)
{
    if (result)
        *result = nullptr;
    return -1;
}

kro_int sqlresult_numrecords(t_object *r) { return 0; }

const char *const *sqlresult_nextrecord(t_object *r) { return nullptr; }
