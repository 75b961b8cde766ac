// dbquery_internal.h - the calls of kro/dbquery.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/dbquery.h"

KRO_EXTERN_C_BEGIN

/* Runs the query on db: 0 with *result the result object as the database
 * hands it over (the writer of documents frees its result; completion keeps
 * the query object's), or -1 (*result null) when an argument is missing, db
 * serves no queries, or the database refused it. Main thread. */
kro_int dbquery_exec(t_object *db, const char *sql, kro_int ac, const t_atom *av, t_object **result);

KRO_EXTERN_C_END
