// filecopy.h - copying one file into a folder, the file manager's way: the
// file's forks, then its dates and lock.
//
// Linux files have one fork, the data; a resource fork is always empty, so
// the steps and arguments that concern it do nothing. There is one volume:
// volume references are ignored, and folder ids are path ids. Names are
// length-prefixed texts (byte 0 the length, at most 255 bytes after it).
// Results: 0; the module's own -34 (no room), -37 (a name that is empty, too
// long, "." or "..", or holds a '/': names never reach outside their
// folder), -120 (the destination is not a folder), -108 (no memory for a
// buffer) or -50 (no buffer, or a size of 0, for CopyFork); otherwise the
// platform's errno. Nothing is posted.
//
// Nothing in the system calls this module; it is kept with its file-copy
// steps for code written against them. Threads: any; no shared state but
// the free-space seam of the tests.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Statuses of the module itself. */
enum {
    FILECOPY_ERR_NO_ROOM = -34,
    FILECOPY_ERR_BAD_NAME = -37,
    FILECOPY_ERR_PARAM = -50,
    FILECOPY_ERR_NO_MEMORY = -108,
    FILECOPY_ERR_NOT_FOLDER = -120
};

/* A file by volume, folder id (a path id) and length-prefixed name. */
typedef struct _fsspec {
    int16_t vRefNum;        /* volume reference: ignored (one volume) */
    int32_t parID;          /* the folder's path id */
    unsigned char name[64]; /* length-prefixed name (byte 0 the length, at most 63) */
} t_fsspec;

/*
 * Copies the file srcName of folder srcDirID into the folder dstDirID (or,
 * when dstPathname is a non-empty name, its subfolder of that name), named
 * copyName or, when that is null or empty, like the source. An existing
 * file of that name is replaced. The copy takes the source's dates, and its
 * lock (no write permission) when the source is locked. copyBuffer (not
 * owned) of copyBufferSize bytes carries the bytes; without one a buffer of
 * 16,384 bytes is allocated. With preflight, -34 when the destination's
 * volume lacks the room. A copy that fails after it was created is deleted.
 */
int16_t FileCopy(int16_t srcVRefNum, int32_t srcDirID, const unsigned char *srcName, int16_t dstVRefNum,
                 int32_t dstDirID, const unsigned char *dstPathname, const unsigned char *copyName,
                 void *copyBuffer, int32_t copyBufferSize, uint8_t preflight);
/* FileCopy from specifications: the source file, and the destination folder
 * (its folder id and name name the folder itself; an empty name: the folder
 * of that id). */
int16_t FSpFileCopy(const t_fsspec *srcSpec, const t_fsspec *dstSpec, const unsigned char *copyName, void *copyBuffer,
                    int32_t copyBufferSize, uint8_t preflight);
/*
 * Copies the whole of the open file srcRef into dstRef (file descriptors),
 * which first gets the source's length: -50 without a buffer or with a size
 * of 0. A buffer of 512 bytes or more is used up to its largest multiple of
 * 512. The bytes pass through the kernel (copy_file_range) where the file
 * systems allow it, else through the buffer; neither is kept in the cache.
 */
int16_t CopyFork(int srcRef, int dstRef, void *copyBuffer, int32_t copyBufferSize);

/* The room check: -34 when the destination folder's volume has fewer free
 * allocation blocks than the source's forks need (each counted in whole
 * 512-byte sectors, then whole blocks), else 0 or the errno of the look-up.
 * Native names. */
int16_t PreflightFileCopySpace(const char *source, const char *destinationFolder);
/* Which forks of the file (native name) are not empty: the data fork's
 * length decides *hasDataFork; *hasResourceFork is always 0. */
int16_t CheckForForks(const char *file, uint8_t *hasDataFork, uint8_t *hasResourceFork);
/* The source's dates onto the destination (native names); with copyLock and
 * a locked source, the destination is locked too. 0 or the errno. */
int16_t CopyFileMgrAttributes(const char *source, const char *destination, uint8_t copyLock);
/* BlockMoveData, the memory copy of these steps, lives in kro/sysmem.h. */

KRO_EXTERN_C_END

// Tests: the free bytes that the room check sees for a folder (null goes
// back to the file system's answer). Not thread-safe; set before copying.
void filecopy_setfreespace(int64_t (*freespace)(const char *folder, int64_t *blocksize));
