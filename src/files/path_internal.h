// path_internal.h - what the path modules (path.cpp: the table and ids;
// pathname.cpp: names and styles; pathfile.cpp: files and folders) share, and
// the hooks their tests use. Not exported; nothing outside src/files/ and the
// path tests includes it.
//
// Native names here are the system's full names ("/a/b" on Linux, "C:\a\b"
// on Windows: platform/fsprims.h), UTF-8; a folder's native name in the table
// is canonical (links resolved, no trailing separator but a root's own).
#pragma once

#include <string>

#include "kro/path.h"
// Calls of kro/path.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Makes the table, or grows it, to count slots (never shrinks). 0, or -1 when
 * memory runs out or count is beyond the id range (the old table stays). */
int16_t path_allocate(kro_int count);
/* The table's path object for an id (0: that of path_workdefault), or null. A
 * negative id whose slot is empty writes "path_indexlookup: NULL pointer at
 * %d" to standard output. The object is the table's: not owned, never freed;
 * read its name only. */
t_pathobject *path_indexlookup(int16_t path);
/* Copies the table's object for an id into po. 0, or -1 when the id resolves
 * to nothing. */
int16_t pathobject_frompath(t_pathobject *po, int16_t path);
/* The id of the table's entry for the same folder (also written into po), or
 * 0 when the folder is not in the table. */
int16_t pathobject_lookup(t_pathobject *po);
/* Enters a copy of po into the lowest free slot (the table grows by 512 when
 * full) and gives its id (also written into po); 0 when no id is left. */
int16_t path_newfrompathobject(t_pathobject *po);
/* The folder's id, entering it when needed: po's own id when non-zero, else
 * the id of the same folder in the table, else a new id. 0 when none is left. */
int16_t pathobject_genpath(t_pathobject *po);
/* The same; the package flag changes nothing. */
int16_t pathobject_genpath_pack(t_pathobject *po, kro_int pack);
/* The same. */
int16_t pathobject_genpath_dir(t_pathobject *po);
/* Fills po (id 0) from a folder's native name. 0, or -1 when the name names
 * no existing folder (a file, nothing) or does not fit. */
int16_t pathobject_fromnative(t_pathobject *po, const char *nativename);

/* The same; the package flag changes nothing. */
int16_t path_getpath_pack(int16_t path, const char *name, int16_t *outpath, kro_int pack);

/* The parent folder of po into out (id 0), without touching the table. -1
 * for the root. */
int16_t pathobject_getparent(const t_pathobject *po, t_pathobject *out);
/* The same, in place. */
int16_t pathobject_getparent_inplace(t_pathobject *po);
/* The subfolder name of po into out (id 0), without touching the table. -1
 * when it is missing or not a folder. */
int16_t pathobject_subfolder(const t_pathobject *po, const char *name, t_pathobject *out);
/* The same, in place. */
int16_t pathobject_subfolder_inplace(t_pathobject *po, const char *name);
/* Non-zero when the folder is the root "/" or cannot be read; else 0. */
kro_int path_isroot(int16_t path);

/* Not exported. Sets the maker's base folder (0: none); main thread, start-up
 * (the path lists' start-up finds it). */
void path_setsupportpath(int16_t path);
/* The contents folder (two levels above the executable; only for a bundled
 * application, never on Linux): 0. */
int16_t path_contentspath(void);
/* Records the application file (the running executable). Start-up, first of
 * all, before path_init; main thread. */
void path_getappfileref(void);

/* Start-up, once, main thread: "<none>", the table (1024 slots), the
 * application folder as -1, the path lists, and their publication under
 * "__pathlist_search__", "__pathlist_startup__", "__pathlist_help__",
 * "__pathlist_default__" and "__pref_resfile__". */
void path_init(void);
/* Fixed results kept for externals. */
int16_t path_getlibraryspec(void *spec);  /* -1 */
int16_t path_setactionpath(t_symbol *s);  /* 0 */
void path_getprefpaths(void);             /* nothing */
void path_saveprefpaths(void);            /* nothing (run at quit) */
void path_getapp(void *spec);             /* nothing */
kro_int path_verbose(void);               /* 0 */

/* path_frompathname (mustexist non-zero) or path_frompotentialpathname of a
 * zero-terminated UTF-16 name. */
int16_t path_fromunicodepathname(const uint16_t *pathname, int16_t *path, char *name, int16_t mustexist);
/* The native name of name in path (need not exist) as a new zero-terminated
 * UTF-16 text (caller frees with sysmem_freeptr) and its length in code units. */
int16_t path_topotentialunicodename(int16_t path, const char *name, uint16_t **out, kro_int *length);

/* "file://" and the native name of the file found by name (any type, no
 * suffix retries), percent-encoded (a space is "%20"), into url (KRO_PATH_MAX
 * bytes). 0; -1 when the file is not found (url untouched) or the URL does
 * not fit. */
int16_t path_tourl(const char *name, char *url);

/* 1 when name is relative or holds a separator (':', '/', '\'), else 0;
 * *relative (may be null) is path_nameisrelative's answer. */
int16_t path_namehasseparators(const char *name, int16_t *relative);

/* Appends the style's separator (name: KRO_PATH_MAX bytes) unless name ends
 * in one. */
void path_finalseparator(char *name, int16_t style);
/* out (KRO_PATH_MAX bytes) = folder + separator + file, without doubling a
 * separator that ends folder. 0, or -1 (out empty) when it does not fit. */
int16_t path_concat(char *out, const char *folder, const char *file, char separator);
/* The last component of name, without a trailing separator (out: size of name). */
void path_lastname(const char *name, char *out);

/* Everything after the last separator (empty when name ends in one); a name
 * whose only separator is its first character is given whole. */
void path_namefrompathname(const char *name, char *out);
/* Reads the boot volume's name (PATH_BOOT_VOLUME on Linux). */
void path_getboot(void);

/* "pathtest" (symbol, integer): posts "result is %d" with path_topathname's
 * result for the name in the default path, and on success "filename is %s and
 * vol is %d" with the full name and 0. */
void path_test(void *x, t_symbol *s, kro_int n);
/* "sendapppath" (symbol): sends the application folder's full name with a
 * final separator, as a selector without arguments, to the object bound to s;
 * nothing when none is bound. */
void path_sendapppath(void *x, t_symbol *s);

/* The type of a legacy patcher ('krob' or 'TEXT', contents examined). 0 and
 * the type, or -1. */
int16_t path_getkrofiletype(const char *name, int16_t path, t_fourcc *type);
/* 0 and *binary (1 for 'krob') for a legacy patcher, else -1. */
int16_t iskrofile(const char *name, int16_t path, int16_t *binary);
/* The type registered for the name's suffix: 0 when one was found, else 1. */
int16_t getfiletype(const char *name, int16_t path, t_fourcc *type);
/* 1 when the item is a folder (packages never occur on Linux), else 0. */
int16_t path_namesfolder(int16_t path, const char *name, int16_t notpackage);
/* 1 when the item exists, else 0; path 0 takes name as a full path name. */
int16_t path_exists(int16_t path, const char *name);

int16_t path_setfilemoddate(const char *name, int16_t path, uint32_t date);
/* The file's length in bytes; -1 (low 32 bits still written) when it does
 * not fit in 32 bits. */
int16_t path_getfilesize(const char *name, int16_t path, uint32_t *size);

/* Copies the contents of file src over dst in the same folder (dst created
 * when missing); posts its failures. */
int16_t path_overwritefile(const char *src, int16_t path, const char *dst, t_fourcc type);
/* Presets the file whose dates the next created file takes (empty or null
 * name: none). Main thread. */
void path_setexistingfile(const char *name, int16_t path);
/* Linux has no custom-icon or alias flags: -1. */
int16_t path_setcustomiconbit(const char *name, int16_t path, kro_int flag);
int16_t path_setfilealias(const char *name, int16_t path, kro_int flag);

/* The same, but an existing item of that name is deleted with its contents
 * first. */
int16_t path_createnewfolder(int16_t path, const char *name, int16_t *newpath);
/* Deletes the subfolder name (null: the folder itself) with all its contents,
 * directly (no shell); symbolic links inside are removed, not followed.
 * Refuses the root and the application folder. */
int16_t path_deletefolder(int16_t path, const char *name);

/* Sets the item's permission bits (mode & 07777). */
int16_t path_setpermissions(int16_t path, const char *name, kro_int mode);

/* The id of the program's private temporary folder (made on first use with
 * mode 0700); 0 on failure. */
int16_t path_tempfolder(void);
/* A new unique name in the temporary folder: a unique symbol's text, ".", and
 * suffix without its leading dots. The file is created empty (O_EXCL) so the
 * name stays reserved; it is deleted at quit. name: KRO_FILENAME_MAX bytes. */
int16_t path_tempfilename(const char *suffix, char *name, int16_t *path);

/* Deletes every registered temporary file, then the private folder when it
 * is empty. Shutdown, main thread. */
void path_deletetempfiles(void);

KRO_EXTERN_C_END

// The preference resource file number published under "__pref_resfile__"
// (Linux has no resource files: always 0).
extern int16_t g_kro_prefresfile;

// The canonical native name of the folder of an id (0: that of
// path_workdefault); false for a collective id or an id that resolves to
// nothing. Any thread.
bool path_folder_native(int16_t path, std::string &out);
// The running program's native name, as path_getappfileref recorded it
// (empty before). Any thread after start-up.
std::string path_appfile_native();
// The native name of item name in folder path (null or empty name: the folder
// itself). With path 0 an absolute native name is taken as it is. false
// when the folder resolves to nothing.
bool path_item_native(int16_t path, const char *name, std::string &out);
// A native folder name and an item name joined by the system's separator.
std::string path_native_join(const std::string &folder, const std::string &name);
// The folder part of a native name ("." when it has none; a root stays a
// root) and its last component (empty for a root).
std::string path_native_parent(const std::string &native);
std::string path_native_leaf(const std::string &native);
// The id of the existing folder a native name names (links followed), entered
// when needed: 0 and the status (ENOTDIR for an item that is not a folder,
// ENOENT, -1 when no id is left) in *status when it fails.
int16_t path_native_to_id(const std::string &native, int16_t *status);
// path_native_to_id for a folder name just resolved (links followed, every
// component real) and found to be a folder, or the folder part of such a
// name: the disk is not asked again.
int16_t path_resolved_to_id(const std::string &resolved, int16_t *status);
// A path name in any style and form made native: names beginning with '/' as
// they are, "Boot:/..." by dropping the volume, others through
// path_nameconform. false when the name cannot be made native or is empty.
bool path_to_native(const char *name, std::string &out);
// The system's full name ("Boot:/a/b") of a native name ("/a/b").
std::string path_native_to_full(const std::string &native);
// The errno of the last failed call as a status (EIO when errno is 0).
int16_t path_errno_status();
// Copies text into a buffer of size bytes: false (buffer emptied) when it
// does not fit.
bool path_copyout(const std::string &text, char *out, size_t size);
// Percent-encodes a native name for the path of a "file://" URL: every byte
// but letters, digits, "-._~", "/" and the sub-delimiters "!$&'()*+,;=:@" is
// written as "%XX" (a space as "%20").
std::string path_urlencode(const std::string &native);

// Runs body, turning an escaping exception (no memory) into `failure`.
template <typename R, typename F>
static inline R path_guarded(R failure, F body)
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

//==============================================================================
// Test hooks (main thread, tests only).

// Makes the native folder the application folder: before the table exists it
// becomes the first folder entered (-1); afterwards it is entered and
// g_kro_path takes its id.
void path_setappfolder_for_tests(const char *native);
// Pretends the id range ends at limit slots (new ids up to -limit); 0 gives
// back the real end, 32,767.
void path_setidlimit_for_tests(kro_int limit);
// The table's slot count and highest used slot.
kro_int path_tablesize_for_tests(void);
kro_int path_maxindex_for_tests(void);

// Calls of kro/path.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The native name (KRO_PATH_MAX bytes) of the file path_createsysfile would
 * create or open for name in path, whether or not it exists. 0, or -1. Not
 * exported: the writers that replace a file whole use it (kernel/tempfile.h). */
int16_t path_createsysfilename(const char *name, int16_t path, char *out);

/* Not exported. The native (Linux) full name of name in folder path, or of
 * the folder itself for an empty or null name; the item need not exist. With
 * path 0 a name beginning with '/' is taken as it is. out: KRO_PATH_MAX bytes,
 * empty on failure. 0, or -1 for an id that resolves to nothing or a name
 * that does not fit. For callers that hand the name to the platform. */
int16_t path_tonativename(int16_t path, const char *name, char *out);

/* Not exported. Why the folder of an iteration could not be listed (its
 * errno: path_foldernextfile then gave nothing), or 0. */
int path_foldererror(const t_folderstate *state);

KRO_EXTERN_C_END
