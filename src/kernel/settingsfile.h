// settingsfile.h - the checks every settings file of the preferences folder
// passes before it is read, and keeping a file that could not be read.
//
// Settings files are read at start-up and written again at quit, so a file
// whose contents fail to parse must not be silently replaced by defaults: it
// is kept beside itself under a new name before anything else is written. A
// file whose bytes cannot be had at all (no file descriptor left, no
// permission, an I/O error) is not damaged: it is held, left as it is and
// never written over in this run, which goes on with the defaults. Only
// regular files (links followed) of reasonable size are opened: a FIFO would
// block start-up, a huge file stall it.
//
// Main thread.
#pragma once

#include <cerrno>
#include <cstdint>

// The largest settings file read, in bytes.
constexpr uint64_t k_settingsfile_maxsize = uint64_t(4) << 20;

// Each function takes the file's native full name and the name shown in
// its console lines (the file's own name).

// Whether the settings file may be opened: a regular file of at most
// k_settingsfile_maxsize bytes. A missing file answers false silently;
// another kind of file posts "<name>: not a regular file, not read", a
// larger one "<name>: larger than 4 MB, not read". A file that cannot be
// opened or read to its end is held (see settingsfile_keep) and "<name>:
// can't read (<reason>), the defaults hold for this run and the file stays
// as it is" is posted.
bool settingsfile_readable(const char *native, const char *name);

// Keeps a settings file that is there but could not be read: a file whose
// bytes cannot be had is held as settingsfile_readable holds it (and one
// held already is left alone silently); any other is renamed
// "<name>.damaged" beside itself (or "<name>.damaged-2", -3, ... when that
// name is taken) and "<name>: could not be read, kept as <new name>" is
// posted; a failed rename posts "<name>: could not be read, nor kept
// (<reason>)". Nothing happens when the file is missing. 0 when the file is
// gone from its name (or never was), else -1, and the file is then held:
// settingsfile_writable refuses to write over it for the rest of the run.
int settingsfile_keep(const char *native, const char *name);

// Whether the settings file may be written: not when it was held ("<name>:
// not written over, it could not be read" is then posted).
bool settingsfile_writable(const char *native, const char *name);

// The status a writer answers for a file settingsfile_writable refused; its
// line is said already, so the writer posts no other.
constexpr int16_t k_settingsfile_held = EEXIST;
