/*
 * pathhooks.h - the path layer (search path, folders by id, file kinds on
 * disk), as the ground floor reaches it: its file reading and writing by
 * folder id and name, and the loading of a class's external.
 *
 * Provided by the file layer through kro_pathhooks (files/filehooks.h fills
 * it); see upcall.h. Every call answers -1 while the table is empty (no
 * folder, no file): callers use kro_upcall_or(-1, ...), since 0 means
 * success.
 */
#ifndef KRO_KERNEL_PATHHOOKS_H
#define KRO_KERNEL_PATHHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"
#include "kro/sysfile.h"

/* The buffer sizes callers give for a full path name and for a file name,
 * the same as the path layer's (kro/path.h). */
#define KRO_PATH_MAX 2048
#define KRO_FILENAME_MAX 512

struct t_pathhooks {
    /* Opens an existing file of folder path: 0 and *f, else non-zero. */
    int16_t (*path_opensysfile)(const char *name, int16_t path, t_filehandle *f, int16_t perm);
    /* Creates (or empties) a file of folder path with the type: 0 and *f. */
    int16_t (*path_createsysfile)(const char *name, int16_t path, t_fourcc type, t_filehandle *f);
    /* The native name (KRO_PATH_MAX bytes) path_createsysfile would use. */
    int16_t (*path_createsysfilename)(const char *name, int16_t path, char *out);
    /* The native full name (KRO_PATH_MAX bytes) of name in folder path. */
    int16_t (*path_tonativename)(int16_t path, const char *name, char *out);
    /* The full name in the path layer's form (KRO_PATH_MAX bytes). */
    int16_t (*path_topathname)(int16_t path, const char *name, char *out);
    /* The folder id and the leaf name of a full name. */
    int16_t (*path_frompathname)(const char *pathname, int16_t *path, char *name);
    /* The same; an item that does not exist gives its folder. */
    int16_t (*path_frompotentialpathname)(const char *pathname, int16_t *path, char *name);
    /* What name in folder path is: 0 a file, 1 a folder, -1 nothing. */
    int16_t (*path_itemkind)(const char *name, int16_t path);
    /* Finds a file on the search path among the types (count 0: any): 0,
     * the folder and the type; name may be rewritten with a suffix. */
    int16_t (*locatefile_extended)(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                                   int16_t count);
    /* Loads the external file name of folder path, defining objectname. */
    int16_t (*external_load)(const char *name, int16_t path, t_symbol *objectname);
};

extern t_pathhooks kro_pathhooks;

#endif
