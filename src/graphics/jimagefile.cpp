/*
 * jimagefile.cpp - image surfaces to and from files: reading PNG, JPEG and
 * GIF files, file bytes in memory and module resources; the program's table
 * of shared file images; writing PNG and JPEG files and file bytes; the
 * image file types of dialogs.
 *
 * The file-image table maps "<name>_<path id>" to a surface without holding
 * a reference: it lends the surface to each caller with one more, and the
 * surface leaves the table when its last reference goes.
 *
 * Invariant: a file is replaced only by a complete new file (written beside
 * it, then renamed over it); a failed write leaves the old one.
 * Threads: main thread only; the table is not locked.
 */
#include "graphics/jgraphics_internal.h"

#include "graphics/imagedecode.h"

#include "kernel/tempfile.h"
#include "kro/console.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/fsprims.h"
#include "platform/guiprims.h"
#include "files/path_internal.h"


#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::unordered_map<t_symbol *, t_jsurface *> s_surftab; /* file images by key; no references held */

// A decoded image made ARGB when it came without alpha (at full opacity).
juce::Image with_alpha(juce::Image image)
{
    if (image.isValid() && image.getFormat() == juce::Image::RGB)
        return image.convertedToFormat(juce::Image::ARGB);
    return image;
}

// The native name of an existing file, or empty (with the console error
// naming caller) when it cannot be made.
std::string native_name(const char *caller, const char *name, int16_t path)
{
    char full[KRO_PATH_MAX], native[KRO_PATH_MAX];
    if (path_topathname(path, name, full) != 0 ||
        path_nameconform(full, native, PATH_STYLE_SLASH, PATH_FORM_NATIVE) != 0) {
        error("%s: can't get pathname", caller);
        return {};
    }
    return native;
}

// A surface over the image read from the native file name (shown as name
// when it is too large), or null.
t_jsurface *read_image(const std::string &native, const char *name)
{
    juce::Image image = with_alpha(imagedecode_file(native.c_str(), name));
    return image.isValid() ? jgraphics_image_surface_create_from_juce_image(&image) : nullptr;
}

// Writes the bytes to fullpath through a temporary file renamed over it.
bool replace_file(const char *fullpath, const juce::MemoryBlock &bytes)
{
    const std::string temp = file_maketemp(fullpath);
    if (temp.empty())
        return false;
    FILE *f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.getData(), 1, bytes.getSize(), f) == bytes.getSize();
    if (f)
        ok = std::fclose(f) == 0 && ok;
    if (ok && fsprim_rename_replace(temp.c_str(), fullpath) == 0)
        return true;
    fsprim_remove(temp.c_str());
    return false;
}

// The image encoded by format into bytes; false when the encoder fails.
bool encode(juce::ImageFileFormat &format, const juce::Image &image, juce::MemoryBlock &bytes)
{
    juce::MemoryOutputStream out(bytes, false);
    return image.isValid() && format.writeImageToStream(image, out);
}

kro_int write_image(juce::ImageFileFormat &format, const juce::Image *image, const char *fullpath)
{
    juce::MemoryBlock bytes;
    try {
        if (!image || !fullpath || !encode(format, *image, bytes))
            return -1;
        return replace_file(fullpath, bytes) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

}  // namespace

// ==== Reading ===============================================================

t_jsurface *jgraphics_image_surface_create_from_file(const char *name, int16_t path)
{
    static const char *const me = "jgraphics_image_surface_create_from_file";
    if (!name)
        return nullptr;
    char copied[2048];
    std::snprintf(copied, sizeof copied, "%s", name);
    // A file inside a collective is read from a temporary copy.
    char tempname[KRO_FILENAME_MAX];
    int16_t temppath = 0;
    const bool from_copy = path > 0;
    if (from_copy) {
        if (path_copytotempfile(path, copied, &temppath, tempname) != 0) {
            error("%s: unable to write temp file", me);
            return nullptr;
        }
        std::snprintf(copied, sizeof copied, "%s", tempname);
        path = temppath;
    }
    const std::string native = native_name(me, copied, path);
    t_jsurface *s = nullptr;
    try {
        s = native.empty() ? nullptr : read_image(native, name);
    } catch (...) {
    }
    if (from_copy)
        path_deletefile(copied, path);
    return s;
}

t_jsurface *jgraphics_image_surface_create_referenced(const char *name, int16_t path)
{
    if (!name)
        return nullptr;
    char text[2048 + 16];
    std::snprintf(text, sizeof text, "%s_%d", name, int(path));
    t_symbol *key = gensym(text);
    auto found = s_surftab.find(key);
    if (found != s_surftab.end())
        return jgraphics_surface_reference(found->second);
    t_jsurface *s = jgraphics_image_surface_create_from_file(name, path);
    if (!s)
        return nullptr;
    try {
        s_surftab[key] = s;
        s->key = key;
    } catch (...) {  // not shared, still usable
    }
    return s;
}

void jsurface_forget_key(t_jsurface *s)
{
    if (!s->key)
        return;
    auto found = s_surftab.find(s->key);
    if (found != s_surftab.end() && found->second == s)
        s_surftab.erase(found);
    s->key = nullptr;
}

t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, kro_int size)
{
    if (!data || size <= 0)
        return nullptr;
    try {
        juce::Image image = imagedecode_bytes(data, size_t(size), nullptr);
        return image.isValid() ? jgraphics_image_surface_create_from_juce_image(&image) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// ==== Module resources ======================================================

bool jgraphics_read_resource(const void *module, const char *name, const char *const *suffixes, juce::MemoryBlock &out)
{
    // A resource is a plain name: no folder part, never "..".
    if (!module || !name || !*name || std::strchr(name, '/') || !std::strcmp(name, ".."))
        return false;
    // Each suffix in turn, then the name alone (suffixes ends with null).
    std::vector<char> bytes;
    for (const char *const *suffix = suffixes;; ++suffix) {
        if (guiprim_moduleresource(module, std::string(name) + (*suffix ? *suffix : ""), bytes)) {
            out.replaceAll(bytes.data(), bytes.size());
            return true;
        }
        if (!*suffix)
            return false;
    }
}

t_jsurface *jgraphics_image_surface_create_from_resource(const void *module, const char *name)
{
    static const char *const suffixes[] = {".png", ".jpg", nullptr};
    try {
        juce::MemoryBlock bytes;
        if (!jgraphics_read_resource(module, name, suffixes, bytes))
            return nullptr;
        return jgraphics_image_surface_create_from_filedata(bytes.getData(), kro_int(bytes.getSize()));
    } catch (...) {
        return nullptr;
    }
}

// ==== Writing ===============================================================

void jgraphics_write_image_surface_to_filedata(t_jsurface *s, kro_int type, void **data, kro_int *size)
{
    if (data)
        *data = nullptr;
    if (size)
        *size = 0;
    juce::Image *image = jgraphics_surface_get_juce_image(s);
    if (!image || !data || !size || (type != 0 && type != 1))
        return;
    try {
        juce::PNGImageFormat png;
        juce::JPEGImageFormat jpeg;
        juce::MemoryBlock bytes;
        if (!encode(type == 0 ? static_cast<juce::ImageFileFormat &>(png) : jpeg, *image, bytes) ||
            bytes.getSize() > 0x7fffffff)
            return;
        if (void *block = sysmem_newptr(kro_int(bytes.getSize()))) {
            std::memcpy(block, bytes.getData(), bytes.getSize());
            *data = block;
            *size = kro_int(bytes.getSize());
        }
    } catch (...) {
    }
}

kro_int jgraphics_image_surface_writepng(t_jsurface *s, const char *name, int16_t path)
{
    char native[KRO_PATH_MAX];
    juce::Image *image = jgraphics_surface_get_juce_image(s);
    if (!image || !name || path_tonativename(path, name, native) != 0)
        return -1;
    return jgraphics_write_image_to_png(image, native);
}

kro_int jgraphics_write_image_to_png(const juce::Image *image, const char *fullpath)
{
    juce::PNGImageFormat png;
    return write_image(png, image, fullpath);
}

kro_int jgraphics_write_image_to_jpeg(const juce::Image *image, const char *fullpath)
{
    juce::JPEGImageFormat jpeg;
    return write_image(jpeg, image, fullpath);
}

// ==== File types ============================================================

void jgraphics_getfiletypes(void *dummy, kro_int *count, t_fourcc **types, char *alloc)
{
    static t_fourcc s_types[] = {
        KRO_FOURCC('M', 'o', 'o', 'V'), KRO_FOURCC('s', 'o', 'o', 'V'), KRO_FOURCC('T', 'V', 'e', 'x'),
        KRO_FOURCC('M', 'P', 'G', ' '), KRO_FOURCC('M', 'P', 'E', 'G'), KRO_FOURCC('V', 'f', 'W', ' '),
        KRO_FOURCC('d', 'v', 'c', '!'), KRO_FOURCC('F', 'L', 'I', ' '), KRO_FOURCC('G', 'I', 'F', 'f'),
        KRO_FOURCC('B', 'I', 'N', 'A'), KRO_FOURCC('q', 'm', 'e', 'd'), KRO_FOURCC('C', 'a', 'c', 'h'),
        KRO_FOURCC('S', 'W', 'F', 'L'), KRO_FOURCC('R', 'T', 'S', 'P'), KRO_FOURCC('S', 'D', 'P', ' '),
        KRO_FOURCC('S', 'w', 'a', 'T'), KRO_FOURCC('.', 'S', 'M', 'I'), KRO_FOURCC('J', 'P', 'E', 'G'),
        KRO_FOURCC('3', 'D', 'M', 'F'), KRO_FOURCC('M', 'P', 'G', 'v'), KRO_FOURCC('M', 'P', 'G', 'x'),
        KRO_FOURCC('B', 'M', 'P', ' '), KRO_FOURCC('8', 'B', 'P', 'S'), KRO_FOURCC('P', 'N', 'G', 'f'),
        KRO_FOURCC('P', 'N', 'G', ' '), KRO_FOURCC('q', 'd', 'g', 'x'), KRO_FOURCC('q', 't', 'i', 'f'),
        KRO_FOURCC('S', 'G', 'I', ' '), KRO_FOURCC('T', 'P', 'I', 'C'), KRO_FOURCC('T', 'I', 'F', 'F'),
        KRO_FOURCC('F', 'L', 'I', ' '), KRO_FOURCC('P', 'I', 'C', 'S'), KRO_FOURCC('P', 'I', 'C', 'T'),
        KRO_FOURCC('s', 'v', 'g', ' ')};
    if (count)
        *count = kro_int(sizeof s_types / sizeof s_types[0]);
    if (types)
        *types = s_types;
    if (alloc)
        *alloc = 0;
}
