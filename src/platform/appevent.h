// appevent.h - the operating system's document events, held in memory: an
// event carries a document list (its direct object) and keyed parameters;
// the handler walks the list and puts an error number and text, or a text,
// into the reply. Also the loader of system frameworks by name and the
// plug-in update notice.
//
// On Linux the documents come from the command line and from another
// instance's start (the toolkit's anotherInstanceStarted); an event is made
// here, handed to a handler, and read back by its sender. A file reference
// is the file's full name. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kro/kro_types.h"
#include "kro/sysmem.h"

// An event or a reply: a document list and parameters by keyword.
struct appevent;
typedef struct appevent t_appevent;

// Keywords and types of parameters (four-character codes).
enum : uint32_t {
    APPEVENT_KEY_DIRECT = KRO_FOURCC('-', '-', '-', '-'),  // the direct object
    APPEVENT_KEY_ERRTEXT = KRO_FOURCC('e', 'r', 'r', 's'), // error text
    APPEVENT_KEY_ERRNUM = KRO_FOURCC('e', 'r', 'r', 'n'),  // error number
    APPEVENT_TYPE_TEXT = KRO_FOURCC('T', 'E', 'X', 'T'),
    APPEVENT_TYPE_SHORT = KRO_FOURCC('s', 'h', 'o', 'r'),
};

// Platform results of the event functions.
enum {
    APPEVENT_ERR_NOTFOUND = -1728,  // the event has no document list / no such item
    APPEVENT_ERR_MEMORY = -108,     // out of memory
    APPEVENT_ERR_FRAMEWORK = -4960, // a framework could not be found or loaded
    APPEVENT_ERR_PARAM = -50,       // a null argument
};

// A new empty event (no document list). Caller frees with appevent_free.
t_appevent *appevent_new(void);
void appevent_free(t_appevent *x);
// Appends a file to the event's document list (made on first use); name copied.
void appevent_adddocument(t_appevent *x, const char *fullname);
// A parameter's type and bytes: 0, or APPEVENT_ERR_NOTFOUND. *size is the
// capacity of out and becomes the bytes copied (out may be null to ask the size).
kro_int appevent_getparam(const t_appevent *x, uint32_t keyword, uint32_t *type, void *out, size_t *size);
// How many parameters were put under keyword (a reply may get several).
kro_int appevent_countparam(const t_appevent *x, uint32_t keyword);

KRO_EXTERN_C_BEGIN

// A handler of one file of a document list: non-zero to go on.
typedef kro_int (*t_sysiac_fn)(const char *fileref);

// Keeps event, reply and refcon as the current context and calls fn for each
// file of the event's document list, in order. 0 when every file was
// visited; -1 when fn answered 0 (the rest are not visited);
// APPEVENT_ERR_NOTFOUND when the event has no document list.
kro_int sysiac_iterate(t_appevent *event, t_appevent *reply, kro_word refcon, t_sysiac_fn fn);
// Puts the error text (a counted string: length byte, then the characters)
// and then the error number into the current reply. 1 when both were put,
// else 0 (no number without the text).
kro_int sysiac_returnerror(int16_t err, const unsigned char *ptext);
// Puts the text (not owned; a handle) as the reply's direct object: 1, or 0.
kro_int sysiac_returntext(t_handle text);
// Puts a counted string under keyword into the current target: 1, or 0.
kro_int sysiac_pushstringparam(const unsigned char *ptext, uint32_t keyword);
// A new handle holding the counted string's characters (without the length
// byte) in *out (caller frees with sysmem_freehandle): 1, or 0 when it
// cannot be made.
kro_int sysiac_stringtotext(const unsigned char *ptext, t_handle *out);
// Puts the handle's bytes under keyword as "TEXT" into the current target and
// frees the handle in every case: 1 when put.
kro_int sysiac_pushtextparam(t_handle text, uint32_t keyword);
// Puts a 16-bit value under keyword as "shor" into the current target: 1, or 0.
kro_int sysiac_pushshortparam(int16_t value, uint32_t keyword);

// Loads a framework (here: a shared library) by name: 0 and the handle in
// *bundle, or APPEVENT_ERR_FRAMEWORK and null. A null bundle pointer gives
// APPEVENT_ERR_PARAM.
kro_int LoadFrameworkBundle(const char *name, void **bundle);

// The platform's library loader under LoadFrameworkBundle: the handle of the
// library of that name (never empty), or null.
void *appevent_openlibrary(const char *name);

// The plug-in update notice: an alert "The plug-in <name> needs to be
// updated for Tasmel 3.0"; the name is the counted file name when it is not
// empty, else name. Null x: nothing. 0.
kro_int vstplug_load(void *x, const char *name, void *unused, const unsigned char *filename);

KRO_EXTERN_C_END
