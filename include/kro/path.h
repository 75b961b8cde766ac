/*
 * path.h - folders by path id, and files by (name, path id).
 *
 * A path id names a folder. Negative ids name folders of the path table,
 * which is made on demand: path_frompathname registers a folder the first
 * time it meets it and hands out the same id afterwards. Path id 0 is the
 * current working directory, where a name may also be a full path name.
 * Positive ids (collectives) are not known yet: every call refuses them.
 * The search path is not built yet: locatefile_extended finds nothing.
 *
 * Full path names are Linux names, "/" separated; a full name fits in
 * KRO_PATH_MAX bytes with its zero, a file name in KRO_FILENAME_MAX.
 *
 * Results: 0 for success, -1 for a bad argument, an unknown path id or a
 * name that does not fit, otherwise the platform's errno value.
 *
 * Threads: any thread; the path table is locked while it is read or grown.
 */
#ifndef KRO_PATH_H
#define KRO_PATH_H

#include "kro/kro_types.h"
#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

/* Buffer sizes callers give for a full path name and for a file name. */
#define KRO_PATH_MAX 2048
#define KRO_FILENAME_MAX 512

/* File type of folders. */
#define PATH_TYPE_FOLDER KRO_FOURCC('f', 'o', 'l', 'd')

/* Flags of t_fileinfo. */
enum {
    PATH_FILEINFO_ALIAS = 1,  /* the item is an alias (a symbolic link) */
    PATH_FILEINFO_FOLDER = 2, /* the item is a folder */
    PATH_FILEINFO_PACKAGE = 4 /* the item is a bundle folder */
};

/* What path_fileinfo tells of an item. */
typedef struct _fileinfo {
    t_fourcc fi_type;    /* 'fold' for folders; 0 for files (Linux keeps no file types) */
    t_fourcc fi_creator; /* 0 on Linux */
    kro_int fi_reserved; /* never written */
    kro_int fi_flags;    /* PATH_FILEINFO_ bits; a folder has exactly 2 */
} t_fileinfo;

/* ==== Names and path ids (exported) ====================================== */

/* Splits a full path name (or one relative to the working directory) into a
 * path id and a file name: an existing folder gives its own id and an empty
 * name; anything else its parent folder's id (the folder must exist; the
 * file need not) and its last component. name: at least KRO_FILENAME_MAX
 * bytes. 0, -1 for a null or empty text or a name that does not fit, or the
 * errno of the folder look-up. */
int16_t path_frompathname(const char *pathname, int16_t *path, char *name);
/* The full path name of name in the folder path ("folder/name"; the folder
 * alone for a null or empty name; name itself when path is 0 and name is a
 * full path name) into out (at least KRO_PATH_MAX bytes). The file need not
 * exist. 0, or -1 and an empty out for an unknown id or a name that does not
 * fit. */
int16_t path_topathname(int16_t path, const char *name, char *out);

/* ==== Files (exported) =================================================== */

/* Opens an existing file: permission 1 read, 2 write, 3 both (0 read). *f
 * receives a new record (caller closes with sysfile_close), null on failure.
 * 0, -1 for bad arguments or a folder, or the errno of the open. */
int16_t path_opensysfile(const char *name, int16_t path, t_filehandle *f, int16_t perm);
/* Creates the file when missing, or opens an existing one without emptying
 * it, for reading and writing (callers empty it with sysfile_seteof). type is
 * not stored (Linux keeps no file types). With path 0 the name may be a full
 * path name (its folder must exist). 0, -1 or the errno; *f null on failure. */
int16_t path_createsysfile(const char *name, int16_t path, t_fourcc type, t_filehandle *f);
/* 0 and the item's information when name exists in path (type, creator,
 * flags); -1 or the errno (ENOENT when missing) otherwise. */
int16_t path_fileinfo(const char *name, int16_t path, t_fileinfo *info);
/* Deletes the file (or the empty folder): 0, -1 or the errno. */
int16_t path_deletefile(const char *name, int16_t path);

/* ==== The search path (exported) ========================================= */

/* Finds a file by name among the given types (count 0: any) in the search
 * path: 0 when found, with the path id and type set (the name may be replaced
 * by the name of the file found); non-zero when not found. */
int16_t locatefile_extended(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count);

KRO_EXTERN_C_END

#endif /* KRO_PATH_H */
