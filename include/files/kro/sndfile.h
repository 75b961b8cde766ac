/*
 * sndfile.h - sound-file headers: reading the header of an AIFF, AIFC, AU,
 * WAVE or Sound Designer II file into one info record, and writing an AIFF
 * or AIFC, AU or WAVE header in front of the sample data a caller writes.
 *
 * Readers never look outside the chunk they read nor past the end of the
 * file: a chunk that claims more bytes than remain is cut to them. Sound
 * Designer II files keep their parameters in a resource fork, which Linux
 * lacks: they read as 16-bit mono at 44,100 Hz over the whole file.
 *
 * Threads: any thread; nothing is shared between calls but the console.
 */
#ifndef KRO_SNDFILE_H
#define KRO_SNDFILE_H

#include "kro/kro_types.h"
#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

/* Bytes of the file-name field of the info record, terminator included. */
#define SNDFILE_NAME_MAX 128

/* What sndfile_info tells of a sound file. */
typedef struct _sndfileinfo {
    kro_int sf_samplerate;       /* Hz, fractions cut off */
    kro_int sf_datasize;         /* bytes of sample data */
    kro_int sf_samplesize;       /* bytes per sample */
    t_fourcc sf_filetype;        /* the type code used: 'WAVE', 'AIFF', 'NxTS', 'Sd2f'... */
    t_fourcc sf_comptype;        /* encoding: 'NONE', 'UNSN', 'FL32', 'FL64', 'ULAW', 'ALAW', '????'
                                    or an AIFC compression type as found */
    kro_int sf_spare;            /* never set */
    char sf_name[SNDFILE_NAME_MAX]; /* the file name, cut to 127 bytes, zero-terminated */
    kro_int sf_bigendian;        /* 1 when samples are stored big-endian, 0 little-endian */
    kro_int sf_channels;         /* number of channels */
    kro_int sf_frames;           /* sample frames: data size / frame size */
    char *sf_inst;               /* AIFF: copy of the "INST" chunk with its 8-byte header (at least
                                    28 bytes, zero-filled), numbers in machine order, or null; set by
                                    the AIFF reader only; caller frees with sysmem_freeptr */
    char *sf_mark;               /* AIFF: the same for "MARK" (at least 272 bytes) */
    kro_int sf_framesize;        /* bytes per frame: sample size times channels */
    kro_int sf_dataoffset;       /* offset of the first byte of sample data in the file */
} t_sndfileinfo;

/* ==== Exported ============================================================ */

/*
 * Fills info from the header of the file name in folder path. type is the
 * file type code ('WAVE' or '.WAV', 'AIFF' or 'AIFC', 'NxTS' or 'ULAW',
 * 'Sd2f'); 0 takes it from the file's suffix, else from its first bytes.
 * 0 on success; the status of the type lookup or of opening the file; -1
 * for a type not in that table or a header that gives no channels or no
 * sample width.
 */
kro_int sndfile_info(const char *name, int16_t path, t_fourcc type, t_sndfileinfo *info);

/*
 * Writes a header at the current position of f for datasize bytes of sample
 * data that follow it: type 'AIFF' (AIFF for the encoding 'NONE', AIFC for
 * any other), 'ULAW' (AU) or 'WAVE' (the extensible form for more than two
 * channels). 0 when written; -1, with nothing written, for another type, no
 * channels or sample bytes, a negative size, or sizes that do not fit the
 * header's 32-bit fields (posted). Write errors are not reported.
 */
kro_int sndfile_writeheader(t_filehandle f, t_fourcc type, t_filepos datasize, kro_int channels,
                            kro_int samplesize, kro_int samplerate, t_fourcc comptype);

KRO_EXTERN_C_END

#endif /* KRO_SNDFILE_H */
