/*
 * localize.h - texts of the user interface looked up by a class name and a
 * key, read once from "kroelements.json" in the folder "interfaces".
 *
 * The file holds {"kroelements": [{"class": name, "elements": [{"id": key,
 * "label": text}, ...]}, ...]}; entries that are not dictionaries are
 * skipped. A later class entry of the same name replaces the earlier one; a
 * later element of the same key replaces the earlier label. A key without a
 * label shows as itself, so the interface works without the file.
 *
 * Main thread.
 */
#ifndef KRO_LOCALIZE_H
#define KRO_LOCALIZE_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;

/* ==== Exported ============================================================= */

/* The label of key in the class's table and 0; otherwise the key's own text
 * and -1. The text is not owned (it lives as long as the process). */
kro_int localize_lookupstring(t_symbol *classname, t_symbol *key, const char **text);

KRO_EXTERN_C_END

#endif /* KRO_LOCALIZE_H */
