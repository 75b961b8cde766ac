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

/* Makes the class table and reads "kroelements.json" from the "interfaces"
 * folder when that folder is in the search path; nothing otherwise. */
void localize_init(void);
/* Reads a localization file found in path (name cut to 511 bytes): -1 when it
 * does not exist there, else localize_interface_fromjsonfile's result. */
kro_int localize_interface_fromfile(const char *name, int16_t path);
/* Reads the JSON file and adds every class entry of its "kroelements" array.
 * A file that cannot be read or parsed adds nothing. Returns 0. */
kro_int localize_interface_fromjsonfile(const char *name, int16_t path);
/* Adds one class entry ({"class", "elements"}); an entry without "class" is
 * skipped. */
void localize_class_fromdictionary(struct _dictionary *d);

/* ==== Exported ============================================================= */

/* The label of key in the class's table and 0; otherwise the key's own text
 * and -1. The text is not owned (it lives as long as the process). */
kro_int localize_lookupstring(t_symbol *classname, t_symbol *key, const char **text);

KRO_EXTERN_C_END

#endif /* KRO_LOCALIZE_H */
