// dbquery.cpp - queries to a database object, with every value bound: the
// query text never holds outside text (see kro/dbquery.h).
#include "kro/dbquery.h"

#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "obex/dbquery_internal.h"

kro_int dbquery_exec(t_object *db, const char *sql, kro_int ac, const t_atom *av, t_object **result)
{
    if (result)
        *result = nullptr;
    if (!db || !sql || !result || ac < 0 || (ac > 0 && !av))
        return -1;
    t_symbol *execparams = gensym("execparams");
    if (!zgetfn(db, execparams))
        return -1;  // no database that binds values: nothing is asked
    if (object_method(db, execparams, sql, kro_word(ac), av, result) == nullptr)
        return 0;
    *result = nullptr;
    return -1;
}
