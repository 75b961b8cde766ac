/*
 * openedhooks.h - what the document loader asks of the "opened" objects,
 * which live in the objects room above it: a document that no loader opened
 * (a drop of a file of another kind) is reported to them.
 *
 * The "opened" class fills kro_openedhooks when it is built (with its first
 * object); see kernel/upcall.h. Until then no "opened" object exists and
 * nothing takes the document (0). Main thread.
 */
#ifndef KRO_FILES_OPENEDHOOKS_H
#define KRO_FILES_OPENEDHOOKS_H

#include "kernel/upcall.h"
#include "kro/kro_types.h"
#include "kernel/loadbang_internal.h"

struct t_openedhooks {
    /* Reports a document (file name, path id, four-character type) to every
     * "opened" object that accepts its type: non-zero when one took it. */
    kro_int (*opened_load)(const char *name, int16_t path, t_fourcc type);
};

extern t_openedhooks kro_openedhooks;

#endif
