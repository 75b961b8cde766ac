// docdb.h - the documentation database and the "sqlite" class.
//
// The database "kro5db.sqlite" in the folder "docs" beside the program is
// built from that folder: reference pages (role 'reffile', their searchable
// text), vignettes ('vignette'), tutorials ('tutorial') and help patchers
// ('helpfile'), in the tables files(file_id, filename),
// objects(object_id, name, file_id_ext), roles(role_id, rolename) and
// docs(doc_id, object_id_ext, role_id_ext, doc_content, VALIDITY).
//
// Class "sqlite" (name space "nobox"), made with "@db" and a database name
// ("__kro5db__" is the documentation database, found in the search path),
// opens it read-only. "execstring_safe" (query, out result, count, atoms)
// runs one statement whose "?" placeholders take the atoms as bound values:
// outside text never becomes part of the statement. A result ("sqlresult")
// answers "numrecords" and "nextrecord" (the record's column texts, owned by
// the result, valid until the next call; null after the last). Main thread.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

// Builds the database file from the docs folder (replacing the file): 0, or
// -1 with a line on stderr.
int docdb_build(const char *docsfolder, const char *dbfile);
void sqlite_initclass(void);
// "execstring_safe": 0 and a new result (caller frees), else -1 and null.
kro_int sqlite_execstring_safe(t_object *x, const char *sql, t_object **result, kro_int ac, const t_atom *av);
// The result's record count, and its next record (null after the last).
kro_int sqlresult_numrecords(t_object *r);
const char *const *sqlresult_nextrecord(t_object *r);

KRO_EXTERN_C_END
