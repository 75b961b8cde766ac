/* json.h - JSON text to dictionaries and back.
 *
 * The reader (class "jsonreader") turns one JSON object or array into a
 * dictionary or atom array, validating each byte with a state machine while it
 * builds; the writer (class "jsonwriter") turns a dictionary into the fixed,
 * tab-indented text that every saved file has. Invariant: a failed parse
 * leaves nothing built behind and returns -1; the writer always produces valid
 * JSON (a value it cannot represent is written as null).
 *
 * Threads: a reader or a writer is used by one thread at a time; distinct
 * readers and writers may run on different threads at once.
 */
#ifndef KRO_JSON_H
#define KRO_JSON_H

#include "kro/kro_types.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;
struct _atomarray;

typedef struct _jsonreader t_jsonreader;
typedef struct _jsonwriter t_jsonwriter;

/* Nesting of objects and arrays deeper than this is refused by the reader, so
 * that nothing built from text is deeper than the writer and the containers'
 * freeing can walk. */
#define JSONREADER_MAXDEPTH 1000

/* jsonreader_errorstring never writes more than this many bytes, the 0 byte
 * included. */
#define JSONREADER_ERRORSTRING_SIZE 512

/*==============================================================================
 * Reader
 */

/*==============================================================================
 * Writer
 */

KRO_EXTERN_C_END

#endif /* KRO_JSON_H */
