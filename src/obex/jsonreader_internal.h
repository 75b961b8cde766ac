// jsonreader_internal.h - what the JSON reader offers the rooms above it
// beyond the exported interface: a check of a text that builds nothing.
//
// Threads: as the reader (one parse at a time per reader).
#pragma once

#include "kro/json.h"

// Runs the reader over the text as jsonreader_parse_len does, without making
// a value: 0 when jsonreader_parse_len would read it (memory allowing), -1
// when it would not (the reader's error state then tells why, as after a
// failed parse). *object (may be null) says whether the value is a JSON
// object, which jsonreader_parse_len would make a dictionary.
kro_int jsonreader_check_len(t_jsonreader *x, const char *text, kro_int length, bool *object);
