/*
 * dbquery.h - queries to a database object, with every value bound.
 *
 * A query is SQL text in which each value is a "?" placeholder, plus the
 * values, in order, as atoms (a symbol binds its text, a long an integer, a
 * float a real). The text is always the caller's own constant; what comes
 * from outside (a file name, text the user typed) travels only as a bound
 * value, which the database never reads as SQL.
 *
 * A database object serves queries with the code-only message "execparams"
 * (query text, atom count, atoms, pointer to the result object it hands
 * over), answering 0 on success. The system has no database class of its
 * own yet: without one every query answers nothing.
 */
#ifndef KRO_DBQUERY_H
#define KRO_DBQUERY_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

KRO_EXTERN_C_END

#endif /* KRO_DBQUERY_H */
