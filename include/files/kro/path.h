/*
 * path.h - folders by path id, files by (name, path id), path names in their
 * styles and forms, and the file and folder operations on them.
 *
 * A path id is a signed 16-bit number naming one folder:
 *   0             the default path: the first folder of the default path list
 *                 (pathlist.h); nothing when that list is empty. While work
 *                 that a document's load, load bangs or close set going runs
 *                 later (its clocks, queue elements...), that document's own
 *                 folder; lookups by name try it before the default list.
 *                 Exception: path_exists and path_resolvefile take a full
 *                 path name with 0.
 *   -1 .. -32767  the folder in slot -id of the path table. The application
 *                 folder is entered first and is always -1.
 *   1 and above   an open collective; every folder operation here refuses them.
 * Ids are never given back: a folder keeps its id until the process ends and
 * the same folder always gets the same id (a deleted folder keeps its id;
 * operations on it then fail). When the 32,767 ids are used up, entering a new
 * folder fails (0 from the entering calls, -1 from the others).
 *
 * Linux: one volume, "/", whose name (the boot volume's name) is fixed,
 * PATH_BOOT_VOLUME. A folder is known by its canonical absolute name
 * (symbolic links resolved); two path objects are the same folder when their
 * canonical names are equal. File names are the bytes on disk; they are passed
 * through unchanged (Linux file systems keep names as given, and the names the
 * system writes are NFC already).
 *
 * The application folder is the folder of the installed executable (the parent
 * of juce::File::currentExecutableFile), recorded by path_getappfileref; the
 * maker's base folder is its subfolder "Borvane" when that exists, else the
 * application folder itself (0 in standalone mode).
 *
 * The system's full name of an item is the volume name, ":/", and the folders
 * joined by "/" ("Boot:/home/me/x.kropat" with a boot volume "Boot"); the
 * native form is the Linux name ("/home/me/x.kropat").
 *
 * Windows: the volumes are the drives. The full name is the drive, ":/" and
 * the folders joined by "/" ("C:/Users/me/x.kropat", and under wine, where
 * the Linux root is drive Z:, "Z:/home/me/x.kropat"); the native form is the
 * Windows name ("C:\Users\me\x.kropat"). The boot volume is the drive of
 * the system folder ("C"); PATH_BOOT_VOLUME is Linux's alone. Names cross the
 * system as UTF-16 and are UTF-8 here.
 *
 * Buffers for full names hold KRO_PATH_MAX bytes, for file names
 * KRO_FILENAME_MAX bytes.
 *
 * Results: 0 for success; -1 for a bad argument, a path id that resolves to
 * nothing, or a name that does not fit; otherwise the platform's errno value.
 * Nothing here posts to the console unless its comment says so.
 *
 * Threads: the path table may be used from any thread (it is locked while read
 * or grown); the temporary-file list, the preset existing file and the special
 * folders' setters belong to the main thread.
 */
#ifndef KRO_PATH_H
#define KRO_PATH_H

#include "kro/kro_types.h"
#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

/* Buffer sizes callers give for a full path name and for a file name. */
#define KRO_PATH_MAX 2048
#define KRO_FILENAME_MAX 512

/* The fixed name of Linux's one volume, "/". */
#define PATH_BOOT_VOLUME "Boot"

/* File type of folders. */
#define PATH_TYPE_FOLDER KRO_FOURCC('f', 'o', 'l', 'd')

/* Flags of t_fileinfo. */
enum {
    PATH_FILEINFO_ALIAS = 1,  /* the item is an alias (a symbolic link) */
    PATH_FILEINFO_FOLDER = 2, /* the item is a folder */
    PATH_FILEINFO_PACKAGE = 4 /* the item is a bundle folder (never on Linux) */
};

/* Separator styles of path_nameconform (every other value acts as slash). */
enum {
    PATH_STYLE_COLON = 2,    /* "Boot:a:b" */
    PATH_STYLE_SLASH = 3,    /* "Boot:/a/b" */
    PATH_STYLE_BACKSLASH = 4 /* "Boot:\a\b" */
};

/* Forms of path_nameconform (every value above 5 acts as 0). */
enum {
    PATH_FORM_KEEP = 0,         /* separators changed, kind unchanged */
    PATH_FORM_ABSOLUTE = 1,     /* volume name, then the folders */
    PATH_FORM_APPRELATIVE = 2,  /* "./" and the rest below the application folder */
    PATH_FORM_NATIVE = 3,       /* the platform's name: "/a/b", "/Volumes/Other/a" */
    PATH_FORM_BASERELATIVE = 4, /* "Q37:/" and the rest below the maker's base folder */
    PATH_FORM_NATIVE2 = 5       /* the same as 3 */
};

/* Flags of path_foldernextfile. */
enum {
    PATH_NEXT_PACKAGES_AS_FOLDERS = 1, /* packages count as folders */
    PATH_NEXT_SNIFF = 2                /* types may be told from the contents */
};

/* One folder. The table owns one copy per folder (never freed); callers keep
 * their own copies on the stack. */
typedef struct _pathobject {
    int16_t po_path;             /* path id; 0 until entered into the table */
    char po_name[KRO_PATH_MAX];  /* canonical absolute folder name, on-disk bytes ("/" for the root) */
} t_pathobject;

/* What path_fileinfo tells of an item. */
typedef struct _fileinfo {
    t_fourcc fi_type;    /* 'fold' for folders; a file's type told from its name (0: unknown) */
    t_fourcc fi_creator; /* 0 on Linux */
    kro_int fi_reserved; /* never written */
    kro_int fi_flags;    /* PATH_FILEINFO_ bits; a folder has exactly 2 */
} t_fileinfo;

/* The state of one folder iteration (path_openfolder .. path_closefolder). */
typedef struct _folderstate t_folderstate;

/* The path id of the application folder (-1 once path_init has run). */
extern int16_t g_kro_path;

/* "<none>", the path system's marker for no value; made by path_init. */
extern t_symbol *ps_none;

/* ==== The path table (exported) ========================================== */

/* The platform's reference is the item's native full name on Linux. The id of
 * the folder that nativename names, entering it when needed; 0 when it names
 * no folder. */
int16_t path_fromfsref(const char *nativename);
/* The native full name of the folder (empty or null name) or of the item name
 * in it, into ref (KRO_PATH_MAX bytes). 0, or -1 when either does not exist. */
int16_t path_tofsref(int16_t path, const char *name, char *ref);

/* ==== Folders by relation (exported) ===================================== */

/* The id of the subfolder name of folder path, entered when needed. 0, or -1
 * when there is no such item, the item is not a folder, or no id is left. */
int16_t path_getpath(int16_t path, const char *name, int16_t *outpath);
/* The folder's own name (KRO_FILENAME_MAX bytes) and the id of its parent.
 * -1 when the id resolves to nothing or the folder is the root. */
int16_t path_getname(int16_t path, char *name, int16_t *parentpath);

/* ==== Special folders (exported) ========================================= */

/* The application folder's id (g_kro_path). */
int16_t path_getapppath(void);
/* The maker's base folder's id (0 in standalone mode or before it is set). */
int16_t path_getsupportpath(void);

/* ==== Path names (exported) ============================================== */

/* Converts a path name in any style and kind to style and form (PATH_STYLE_,
 * PATH_FORM_) into out (KRO_PATH_MAX bytes, emptied first). 0; -1 for a null
 * pointer (out untouched) or a form that cannot be reached (out empty). */
int16_t path_nameconform(const char *in, char *out, int16_t style, int16_t form);
/* The full name ("Boot:/a/b/name") of an existing item name in folder path;
 * with an empty or null name, the folder's own full name. out: KRO_PATH_MAX
 * bytes, empty on failure. 0, -1 or the errno. */
int16_t path_topathname(int16_t path, const char *name, char *out);
/* The same; with check 0 the item need not exist. */
int16_t path_topotentialname(int16_t path, const char *name, char *out, int16_t check);
/* The path id and file name (KRO_FILENAME_MAX bytes) of an existing item given
 * by a path name in any style and form; links are followed. A folder gives
 * its own id and an empty name, anything else its folder's id and its name.
 * 0, -1 or the errno. */
int16_t path_frompathname(const char *pathname, int16_t *path, char *name);
/* The same; an item that does not exist gives its folder (which must exist)
 * and the last part of the name. */
int16_t path_frompotentialpathname(const char *pathname, int16_t *path, char *name);
/* path_frompathname of a platform reference (a native name on Linux). */
int16_t pathname_fromfsref(const char *ref, int16_t *path, char *name);

/* ==== Name utilities (exported) ========================================== */

/* 1 when name begins with ":", "./" or ".\" (*prefixlen 1 or 2), else 0 and
 * *prefixlen 0 (prefixlen may be null). */
int16_t path_nameisrelative(const char *name, int16_t *prefixlen);
/* 3 when '/' comes before any ':'; after the first ':', 3 for '/', 4 for '\',
 * else 2; -1 when name holds neither ':' nor '/'. */
int16_t path_getstyle(const char *name);
/* The first separator of name ('/' for ":/"), or 0. */
char path_getseparator(const char *name);
/* Splits name at its last separator that is not its last character: folder
 * part and last name (a trailing separator dropped); without separators the
 * whole name is the folder part and the last name is empty. */
void path_splitnames(const char *name, char *folder, char *last);

/* ==== File information (exported) ======================================= */

/* The information of an item (no type list, contents not examined). */
int16_t path_fileinfo(const char *name, int16_t path, t_fileinfo *info);
/* The same with the type told from the type list (count 0: any) and, when
 * sniff is non-zero, the contents. */
int16_t path_extendedfileinfo(const char *name, int16_t path, t_fileinfo *info, const t_fourcc *types,
                              int16_t count, int16_t sniff);
/* Linux stores no type, creator or alias flag: 0 when the item exists (nothing
 * stored), else the errno. */
int16_t path_setfileinfo(const char *name, int16_t path, const t_fileinfo *info);
/* Follows symbolic links (chains included) to the target: name (KRO_PATH_MAX
 * bytes) gets the target's name and *outpath its folder; a folder target gives
 * its own id and an empty name. Path 0 takes name as a full path name. */
int16_t path_resolvefile(char *name, int16_t path, int16_t *outpath);
/* Dates: seconds since 1 January 1904, UTC, unsigned 32-bit. */
int16_t path_getmoddate(int16_t path, uint32_t *date);
int16_t path_getfilemoddate(const char *name, int16_t path, uint32_t *date);
int16_t path_getfilecreationdate(const char *name, int16_t path, uint32_t *date);
/* 0 for a folder's path id; a collective's entry kind otherwise (0 while no
 * collective is open). */
kro_int path_fileisresource(const char *name, int16_t path);
/* The name (KRO_FILENAME_MAX bytes) and folder id of an open file. */
int16_t path_infoforopensysfile(t_filehandle f, char *name, int16_t *path);

/* ==== Files (exported) =================================================== */

/* Creates the file when missing, or opens an existing one without emptying
 * it, for reading and writing (caller closes with sysfile_close). With path 0
 * (or the default folder's id) a name with separators is a full path name
 * (its folder must exist). The type is not stored (Linux keeps none); a new
 * file takes the dates of the preset existing file. 0, -1 or the errno; *f
 * null on failure. */
int16_t path_createsysfile(const char *name, int16_t path, t_fourcc type, t_filehandle *f);
/* Opens an existing file: permission 1 read, 2 write, 3 both (0 read). 0, -1
 * for bad arguments or a folder, or the errno; *f null on failure. */
int16_t path_opensysfile(const char *name, int16_t path, t_filehandle *f, int16_t perm);
/* Resource forks do not exist on Linux: -1 and *f null. */
int16_t path_openressysfile(const char *name, int16_t path, t_filehandle *f, int16_t perm);
int16_t path_createressysfile(const char *name, int16_t path, t_fourcc type, t_filehandle *f);
/* Deletes a file (or an empty folder). */
int16_t path_deletefile(const char *name, int16_t path);
/* Renames in place; newname must be a plain name (no separators). */
int16_t path_renamefile(const char *name, int16_t path, const char *newname);
/* Copies the item (a folder with its contents) into dstpath as dstname,
 * replacing an item of that name. */
int16_t path_copyfile(int16_t srcpath, const char *srcname, int16_t dstpath, const char *dstname);

/* ==== Folders (exported) ================================================= */

/* The subfolder's id, creating it when missing. */
int16_t path_createfolder(int16_t path, const char *name, int16_t *newpath);
/* Copies the entries of folder srcpath into a new (or existing) subfolder
 * name of dstpath; with recurse, subfolders are copied the same way. */
int16_t path_copyfolder(int16_t srcpath, int16_t dstpath, const char *name, kro_int recurse, int16_t *newpath);

/* ==== Folder iteration (exported) ======================================== */

/* A new iteration over the folder (caller ends it with path_closefolder), or
 * null for a collective id or an id that resolves to nothing. */
t_folderstate *path_openfolder(int16_t path);
/* The next entry: 1 with its type and name (KRO_FILENAME_MAX bytes), 0 at the
 * end. ".DS_Store", "." and ".." are never given; other dot names are. */
int16_t path_foldernextfile(t_folderstate *state, t_fourcc *type, char *name, int16_t flags);
/* Ends the iteration; takes ownership of state and frees it (null: nothing). */
void path_closefolder(t_folderstate *state);

/* ==== Temporary files (exported; main thread) ============================ */

/* Copies the file into a new temporary file with the same suffix, registered
 * for deletion at quit. 0, or -1 when either file cannot be opened. */
int16_t path_copytotempfile(int16_t path, const char *name, int16_t *outpath, char *outname);

KRO_EXTERN_C_END

/* File lookup (locatefile_extended and its siblings) lived here once; callers
 * that include this header alone still find it. */
#include "kro/locatefile.h"

#endif /* KRO_PATH_H */
