// imagedecode.h - the one way the program turns the bytes of an image file
// (PNG, JPEG or GIF) into a toolkit image.
//
// Image files come from anywhere (documents, collectives, plug-in
// resources), so every decoder here is checked: the dimensions a file
// declares are read and bounded before any pixel memory is taken, PNG and
// JPEG are decoded with the system libraries under error handling that
// matches them (a damaged file ends the decoding, never the program), and
// GIF by a decoder of our own that keeps to its tables. What a decoder made
// is the image the toolkit's own loaders give: RGB without alpha,
// premultiplied ARGB with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// The largest side of an image decoded, in pixels.
constexpr uint32_t k_imagedecode_maxside = 16384;
// The largest image decoded, in bytes of 32-bit pixels (64 megapixels).
constexpr uint64_t k_imagedecode_maxbytes = uint64_t(256) << 20;
// The largest image file read whole, in bytes.
constexpr uint64_t k_imagedecode_maxfile = uint64_t(256) << 20;

// Whether an image of w x h pixels may be decoded.
bool imagedecode_fits(uint64_t w, uint64_t h);

// The image the size bytes at data hold, or an invalid image when they are
// not a PNG, JPEG or GIF file, are damaged, or declare an image larger than
// the limits; that last case posts "<name>: image of W x H pixels is too
// large" (name may be null: "image"), and a PNG chunk that declares more
// bytes than the file holds is refused before it is read, with a line that
// says so (a large ancillary chunk in the file is passed over). The data is
// not owned. Main thread.
juce::Image imagedecode_bytes(const void *data, size_t size, const char *name);

// The bytes of the picture file of the native name `native`, shown as
// `name` in the console line: only a regular file is read ("<name>: not a
// regular file" for a device, FIFO or socket), and no more than
// k_imagedecode_maxfile bytes of it ("<name>: image file too large"),
// whatever size it reports. False when nothing was read. Main thread.
bool imagedecode_readfile(const char *native, const char *name, std::vector<char> &bytes);

// imagedecode_bytes for the bytes imagedecode_readfile reads. Main thread.
juce::Image imagedecode_file(const char *native, const char *name);
