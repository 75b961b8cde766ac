// xpcoll_internal.h - what the collective modules share: the chunk being
// read, the writer's building blocks and the record's life. The format is
// xpcollformat.cpp; the volumes, entries and loading are xpcoll.cpp; the
// public part is include/files/kro/xpcoll.h. Main thread only.
#pragma once

#include <string>

#include "kro/linklist.h"
#include "kro/xpcoll.h"

// A chunk being read: from the file (its data owned) or inside its parent's
// data (borrowed).
struct t_xpcchunk {
    t_xpcchunk *parent;   // the chunk it was read from, or null for a file chunk
    unsigned char *data;  // its size - 8 data bytes
    uint32_t size;        // the whole chunk, its 8-byte header included
    t_fourcc id;          // its four-character id
    t_filepos filepos;    // file chunks: where the data begins in the file
    uint32_t pos;         // read position in data
    int8_t owned;         // data was read from the file and is freed with the chunk
};

// Reading chunks: 0, -1 at the end or for a malformed chunk, or the file's
// status. A chunk read from a parent moves the parent's read position past it.
int16_t xpcoll_getchunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **out);
int16_t xpcoll_getchunk32bit(t_xpcchunk *c, uint32_t *value);
int16_t xpcoll_getchunk64bit(t_xpcchunk *c, uint64_t *value);
int16_t xpcoll_getchunkstring(t_xpcchunk *c, std::string &text);
uint32_t xpcoll_chunkdatasize(const t_xpcchunk *c);
t_fourcc xpcoll_chunktype(const t_xpcchunk *c);
void xpcoll_freechunk(t_xpcchunk *c);
int16_t xpcoll_seekto(t_xpcoll *x, t_filepos position);
int16_t xpcoll_seek(t_xpcoll *x, t_filepos distance);
// The resource-collective directory: no resource files here (-1).
int16_t xpcoll_resdirectory(t_xpcoll *x);
int16_t xpcoll_restypedirectory(t_xpcoll *x, t_fourcc type);

// Writing: content writers write a chunk's data at the current position.
typedef int16_t (*t_xpcoll_writer)(t_xpcoll *x, void *arg);
int16_t xpcoll_writechunkheader(t_xpcoll *x, t_fourcc id, uint32_t size);
int16_t xpcoll_write64bit(t_xpcoll *x, int64_t value);
int16_t xpcoll_writeheader(t_xpcoll *x, int32_t offset);
int16_t xpcoll_writechunk(t_xpcoll *x, t_fourcc id, t_xpcoll_writer content, void *arg);
int16_t xpcoll_write32bitchunk(t_xpcoll *x, t_fourcc id, uint32_t value);
int16_t xpcoll_writechunkstring(t_xpcoll *x, t_fourcc id, const char *text);

// The lookup key of a name: lower-cased, at most 511 bytes.
t_symbol *xpcoll_key(const char *name);
// The debug flag of xpcoll_setdebug.
kro_int xpcoll_getdebug(void);
// Takes the record out of the list and frees it with its entries and file
// at once (the writer's records, and records that never opened).
void xpcoll_free(t_xpcoll *x);

// Calls f with each entry of x in list order until f answers true.
template <typename F>
void xpcoll_foreach(t_xpcoll *x, F f)
{
    void *item = linklist_getindex(x->c_entries, 0);
    while (item) {
        if (f(static_cast<t_xpcentry *>(item)))
            return;
        void *next = nullptr;
        linklist_next(x->c_entries, item, &next);
        item = next;
    }
}

// Test access: the records in the list, the next volume id, and the
// temporary folder's id.
kro_int xpcoll_count_for_tests(void);
void xpcoll_setvolcount_for_tests(int next);
int16_t xpcoll_temppath_for_tests(void);
