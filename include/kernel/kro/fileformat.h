/*
 * fileformat.h - file kinds: suffixes, four-character types, content tests,
 * and the object names that plug-in files define.
 *
 * Files are typed by four-character codes (t_fourcc, 'TEXT' = 0x54455854; a
 * shorter name is padded with spaces). The suffix table maps suffixes such as
 * ".pat" to types, in registration order; a suffix may have several entries
 * with different types, and a plain lookup takes the first. A suffix with more
 * than one entry is "ambiguous": deciding a file's type then asks the content
 * tests, each of which looks at no more than a file's first 256 bytes.
 *
 * The object-file table records which object names a plug-in file defines
 * and where their help lives, so that loading by object name finds the file
 * and a file that defines several classes gets aliases for them.
 *
 * Both tables are made by fileformat_init (or the first registration) and
 * only grow until the process ends. Main thread: registration is not locked,
 * and lookups read the tables without a lock.
 */
#ifndef KRO_FILEFORMAT_H
#define KRO_FILEFORMAT_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

struct _filestruct;

/* Longest suffix text kept by the suffix functions, with its zero byte. */
#define FILEFORMAT_SUFFIX_MAX 256
/* Most suffixes fileformat_typetosuffix delivers. */
#define FILEFORMAT_MAX_TYPESUFFIXES 64
/* Most leading bytes a content test is shown. */
#define FILEFORMAT_SNIFF_MAX 256

/*
 * A content test: answers non-zero when the file is of its type. file: the
 * open file (not owned); bytes: the file's first bytes; offset: 0; available:
 * how many of those bytes the test may look at (the smaller of the bytes read
 * and the test's length; 0 for an empty file); length: the file's length in
 * bytes; data: the data given at installation (not owned).
 */
typedef kro_int (*t_fileformat_sniffer)(struct _filestruct *file, const unsigned char *bytes, kro_int offset,
                                        kro_int available, int64_t length, void *data);

/* ==== Codes and names ===================================================== */

/* The suffix of the name from its last '.' to its end, dot included; empty
 * when the name has no '.'. suffix: FILEFORMAT_SUFFIX_MAX bytes (a longer
 * suffix is cut). */
void fileformat_suffix(const char *name, char *suffix);

/* ==== Registration (main thread) ========================================== */

/* Adds a content test for the type unless the type has one already (the
 * later one is then dropped). length: leading bytes the test looks at (cut to
 * FILEFORMAT_SNIFF_MAX); data is kept, not owned. 0 when added, 1 when the
 * type had a test, -2 for a null function. Exported. */
kro_int fileformat_installsniffer(t_fourcc type, t_fileformat_sniffer fn, kro_int length, void *data);

/* ==== Lookups (main thread; suffixes are compared without regard to case) = */

/* The same without force. Exported. */
void fileformat_stripsuffix(char *name, const t_fourcc *types, int16_t count);

/* ==== Deciding a file's type (main thread) ================================ */

/* Runs the content tests (those of the wanted types in their order, every
 * test when count is 0): 1 and the type on the first match, else 0 (also
 * when the file cannot be opened). Exported. */
kro_int fileformat_sniff(const char *name, int16_t path, t_fourcc *type, const t_fourcc *types, int16_t count);
/* Whether the item at the full path is a package (a folder shown as one
 * document). Linux has no packages: always 0, extension empty, type 0 (both
 * outs may be null). */
kro_int fileformat_ispackage(const char *fullpath, char *extension, t_fourcc *type);
/* The same by name and path; suffix gets "." and the extension. */
kro_int fileformat_ispkg(const char *name, int16_t path, char *suffix, t_fourcc *type);

/* ==== Object-file names (main thread) ===================================== */

/* Copies the file name registered for the object name into out (512 bytes)
 * and returns 1; an unregistered name copies the object name and returns 0.
 * Exported. */
kro_int nametab_filename(char *out, t_symbol *objectname);

KRO_EXTERN_C_END

#endif /* KRO_FILEFORMAT_H */
