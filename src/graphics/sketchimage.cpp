// sketchimage.cpp - the "sketch_image" class (sketchimage.h).
#include "graphics/sketchimage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "graphics/sketch.h"
#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/bitwrap.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qtimage.h"
#include "obex/dvn.h"
#include "graphics/bitwrap_internal.h"
#include "graphics/qtimage_internal.h"

using kro_native::as_method;

#define SKETCHIMAGE_CS _common_symbols
// Byte offsets into the object struct, which the class setup uses to find the obex pointer and the
// "size" fields. Reordering the struct is therefore safe only as far as the attribute's array
// layout allows.
#define IMAGE_OFF(field) kro_int(offsetof(t_sketch_image, field))

// Guards the one-time class registration. The class pointer stays null until registration has run
// to its end, and the constructor allocates from it, so sketch_image_init has to come before the
// first sketch_image_new.
static std::once_flag s_image_once;
static t_class *s_image_class = nullptr;  // "sketch_image"

namespace {

// The shared parameter list of the A_GIMME handlers: selector, atom count and atoms. Handlers with
// another signature, such as getpixel, spell theirs out.
#define IMAGE_ARGS t_sketch_image *x, t_symbol *s, kro_int ac, t_atom *av

// Reads an optional argument: a null list or an index past the end gives the fallback, so handlers
// can read positions without checking ac first.
kro_int image_long_at(kro_int index, kro_int ac, const t_atom *av, kro_int fallback)
{
    return av && index < ac ? atom_getlong(av + index) : fallback;
}

float image_float_at(kro_int index, kro_int ac, const t_atom *av, float fallback)
{
    return av && index < ac ? atom_getfloat(av + index) : fallback;
}

// The fallback is a C string that is interned only when the argument is absent.
t_symbol *sketchimage_sym_at(kro_int index, kro_int ac, const t_atom *av, const char *fallback)
{
    return av && index < ac ? atom_getsym(av + index) : gensym(fallback);
}

// Replaces the image (takes ownership of image) and takes its size.
void replace_image(t_sketch_image *x, t_sketch_native_image *image)
{
    // The old pixels are freed first, so a caller must be done reading them and must not pass
    // x->image itself. The new image must not be null, since its size is read right after.
    sketch_native_image_free(x->image);
    x->image = image;
    x->width = sketch_native_image_getwidth(image);
    x->height = sketch_native_image_getheight(image);
}

// The source's native image, and whether it is a sketch with FSAA active;
// null for objects that are neither a sketch nor a sketch image.
t_sketch_native_image *source_image(t_object *source, bool *issketch, bool *fsaa)
{
    *issketch = *fsaa = false;
    // Both flags are already false here, so every early return leaves them defined for the caller.
    if (!source)
        return nullptr;
    t_symbol *name = object_classname(source);
    // Symbols are interned, so comparing pointers compares names.
    if (name != gensym("sketch") && name != gensym("sketch_image"))
        return nullptr;
    *issketch = name == gensym("sketch");
    if (*issketch)
        *fsaa = object_attr_getlong(source, gensym("fsaa")) != 0;
    // The result is borrowed: the source object still owns it, and it goes stale once that object
    // rebuilds or replaces its image. It is also null for a sketch image whose last rebuild
    // failed.
    return static_cast<t_sketch_native_image *>(object_method(source, gensym("getnative")));
}

t_object *object_arg(kro_int ac, t_atom *av)
{
    // The type is checked before the cast, so a number or symbol in first place yields null, which
    // source_image and channel_from both turn away.
    return ac > 0 && av && av[0].a_type == A_OBJ ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
}

}  // namespace

//==============================================================================
// Life cycle

void sketch_image_rebuild(t_sketch_image *x)
{
    // Allocates afresh at the current width and height, so earlier pixels are lost. If allocation
    // fails, x->image is null while width and height keep the requested size, which is why later
    // steps test the pointer and not the size.
    sketch_native_image_free(x->image);
    x->image = sketch_native_image_new(x->width, x->height);
    if (!x->image) {
        error("sketch_image: could not create image");
        return;
    }
    sketch_native_image_clearchar(x->image, 0, 0, 0, 255);
}

kro_int sketch_image_fromfile(t_sketch_image *x, t_symbol *name)
{
    // The search gets a local, writable copy, because a symbol's string is shared by everything
    // that uses that name. A name longer than the buffer is cut off.
    char found[KRO_FILENAME_MAX];
    snprintf(found, sizeof found, "%s", name->s_name);
    int16_t path = 0;
    t_fourcc type = 0;
    // Returns before anything in x has been touched, so a missing file leaves the current pixels
    // and size alone.
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0) {
        error("sketch_image: can't find file %s", name->s_name);
        return -1;  // a failure, not the success a 0 would report
    }
    t_qti_offscreen *decoded = nullptr;
    const kro_int status = qtimage_open(found, path, &decoded, nullptr);
    // Errors are only reported here. Control runs on to the common end, where the fallback image
    // is made if needed and the decoded buffer is released.
    if (status == QTI_ERR_MEMORY)
        error("sketch_image: not enough memory to open %s", name->s_name);
    else if (status != 0)
        error("sketch_image: %s error %d opening file", name->s_name, int(status));
    t_sketch_native_image *image = decoded ? sketch_native_image_new(decoded->width, decoded->height) : nullptr;
    if (image) {
        // Each alpha, red, green, blue word byte-reversed into blue, green, red, alpha.
        auto *out = static_cast<unsigned char *>(sketch_native_image_getdata(image));
        const kro_int stride = sketch_native_image_getrowstride(image);
        // Each side is addressed by its own row length, since rows may be padded differently.
        // Within a row, pixel 2 fills output bytes 8 to 11 from input bytes 11 down to 8.
        for (kro_int y = 0; y < decoded->height; ++y) {
            const unsigned char *in = decoded->data + size_t(y) * decoded->rowbytes;
            unsigned char *row = out + size_t(y) * stride;
            for (kro_int i = 0; i < decoded->width; ++i)
                for (int k = 0; k < 4; ++k)
                    row[i * 4 + k] = in[i * 4 + 3 - k];
        }
        // The swap happens only after every pixel is converted, so the object never holds a
        // half-filled image.
        replace_image(x, image);
    } else if (!x->image) {
        // Reached when there is nothing to show and no earlier image: the object gets a black one
        // at its present size. An image that was already there survives a failed decode.
        sketch_image_rebuild(x);
    }
    qti_offscreen_free(decoded);
    return status != 0 ? -1 : 0;
}

kro_int sketch_image_fromobject(t_sketch_image *x, t_object *source)
{
    bool issketch, fsaa;
    t_sketch_native_image *from = source_image(source, &issketch, &fsaa);
    // An unusable source still leaves a cleared image of the present size, so unlike a failed file
    // load this discards the old pixels.
    if (!from) {
        sketch_image_rebuild(x);
        return -1;
    }
    // The native image of a sketch with FSAA is twice as large each way, so a 640 by 480 buffer
    // gives a 320 by 240 image. The copy is told of this through SKETCH_COPY_SRCDOUBLE.
    const int k = fsaa ? 2 : 1;
    x->width = sketch_native_image_getwidth(from) / k;
    x->height = sketch_native_image_getheight(from) / k;
    sketch_image_rebuild(x);
    if (!x->image)
        return -1;
    const kro_int flags = (issketch ? SKETCH_COPY_CONSTALPHA : 0) | (fsaa ? SKETCH_COPY_SRCDOUBLE : 0);
    sketch_native_image_copypixels(x->image, from, flags, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f);
    return 0;
}

void *sketch_image_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_sketch_image *>(object_alloc(s_image_class));
    if (!x)
        return nullptr;
    // The size must be set before loading, because the fallbacks in the load functions rebuild at
    // whatever width and height hold.
    x->width = x->height = 32;
    t_symbol *file = nullptr;
    t_object *source = nullptr;
    if (ac > 0 && av && av[0].a_type == A_SYM)
        file = atom_getsym(av);
    else if (ac > 0 && av && av[0].a_type == A_OBJ)
        source = static_cast<t_object *>(atom_getobj(av));
    // Steps past the file name or source object so that the optional width and height are at
    // positions 0 and 1 in every form.
    if (file || source)
        ac--, av++;
    if (ac > 0) {
        // Sizes are at least 1, and a missing height copies the width: "64" gives 64 by 64, and "0
        // 10" gives 1 by 10. A successful load from a file or object then overwrites both.
        x->width = std::max<kro_int>(image_long_at(0, ac, av, 32), 1);
        x->height = std::max<kro_int>(image_long_at(1, ac, av, x->width), 1);
    }
    if (source)
        sketch_image_fromobject(x, source);
    else if (file)
        sketch_image_fromfile(x, file);
    else
        sketch_image_rebuild(x);
    return x;
}

void sketch_image_free(t_sketch_image *x)
{
    sketch_native_image_free(x->image);
    x->image = nullptr;
}

static kro_int sketchimage_set_size(t_sketch_image *x, t_object *attr, kro_int ac, t_atom *av)
{
    // An empty value leaves the size and the pixels unchanged.
    if (ac < 1 || !av)
        return 0;
    x->width = atom_getlong(av);
    // One value makes a square. Any set, even to the same size, clears the picture, because the
    // rebuild allocates a new image.
    x->height = ac > 1 ? atom_getlong(av + 1) : x->width;
    sketch_image_rebuild(x);
    return 0;
}

//==============================================================================
// Pixel messages

static void image_read(IMAGE_ARGS)
{
    // The status is dropped, as a message has no result; fromfile has already posted errors to the
    // console.
    if (ac > 0 && av)
        sketch_image_fromfile(x, atom_getsym(av));
}

static void *image_getpixel(t_sketch_image *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    float rgba[4] = {0, 0, 0, 1};
    // On failure the colour is set again, since the call may have written part of rgba. The caller
    // then gets opaque black.
    if (sketch_native_image_getpixelfloat(x->image, image_long_at(0, ac, av, 0), image_long_at(1, ac, av, 0), rgba) != 0)
        rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = 1;
    t_atom out[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, rgba[i]);
    // The answer travels through rv as an array of four floats, red, green, blue and alpha; the
    // function's own return value carries nothing.
    atom_setobj(rv, atomarray_new(4, out));
    return nullptr;
}

static void image_setpixel(IMAGE_ARGS)
{
    // Position comes first, then the colour. Missing colour parts are 0 and a missing alpha is 1,
    // so a bare position paints opaque black.
    sketch_native_image_setpixelfloat(x->image, image_long_at(0, ac, av, 0), image_long_at(1, ac, av, 0),
                                      image_float_at(2, ac, av, 0), image_float_at(3, ac, av, 0), image_float_at(4, ac, av, 0),
                                      image_float_at(5, ac, av, 1));
}

static void image_clear(IMAGE_ARGS)
{
    // With no arguments this clears to opaque black, like a rebuild.
    sketch_native_image_clearfloat(x->image, image_float_at(0, ac, av, 0), image_float_at(1, ac, av, 0), image_float_at(2, ac, av, 0),
                                   image_float_at(3, ac, av, 1));
}

static void image_clearchannel(IMAGE_ARGS)
{
    sketch_native_image_clearchannelfloat(x->image, sketch_native_image_channel_sym2int(sketchimage_sym_at(0, ac, av, "red")),
                                          image_float_at(1, ac, av, 1));
}

// The alpha of a pixel at colour distance d from the key.
static int chroma_alpha(int d, int t, int f, int inner, int outer)
{
    // Together the two tests cover every d when f is 0, so the division below never sees a zero
    // divisor.
    if (d <= t)
        return inner;
    if (d >= t + f)
        return outer;
    // A linear fade in 8-bit fixed point. With d 100, t 50, f 100, inner 0 and outer 255, the
    // fraction is 50 * 256 / 100 = 128, and 128 * 255 >> 8 gives an alpha of 127.
    return inner + ((((d - t) * 256 / f) * (outer - inner)) >> 8);
}

static void image_alphachroma(IMAGE_ARGS)
{
    auto *data = static_cast<unsigned char *>(sketch_native_image_getdata(x->image));
    if (!data)
        return;
    // Clamping to 0..1 keeps the key colour and both alphas within 0..255, so the later cast to a
    // byte loses nothing.
    auto unit = [&](kro_int i, float fallback) { return std::clamp(image_float_at(i, ac, av, fallback), 0.0f, 1.0f); };
    const int kr = int(unit(0, 0) * 255), kg = int(unit(1, 0) * 255), kb = int(unit(2, 0) * 255);
    // Tolerance and fade width are scaled by 256 and lose their sign. Distances add up three
    // channels and reach 765, so a tolerance of 1.0 (256) covers about a third of the range.
    const int t = int(std::fabs(image_float_at(3, ac, av, 0)) * 256), f = int(std::fabs(image_float_at(4, ac, av, 0)) * 256);
    const int inner = int(unit(5, 0) * 255), outer = int(unit(6, 1) * 255);
    const kro_int stride = sketch_native_image_getrowstride(x->image);
    const kro_int w = sketch_native_image_getwidth(x->image), h = sketch_native_image_getheight(x->image);
    for (kro_int y = 0; y < h; ++y) {
        unsigned char *p = data + size_t(y) * stride;
        for (kro_int i = 0; i < w; ++i, p += 4) {
            // Pixels are stored blue, green, red, alpha, hence the reversed indexes. A key of 255,
            // 0, 0 against a pixel of 200, 10, 0 gives 55 + 10 + 0 = 65.
            const int d = std::abs(p[2] - kr) + std::abs(p[1] - kg) + std::abs(p[0] - kb);
            // Only the alpha byte is written, so the colours stay intact and the key can be
            // applied again with other settings.
            p[3] = static_cast<unsigned char>(chroma_alpha(d, t, f, inner, outer));
        }
    }
}

static void copy_from(t_sketch_image *x, kro_int ac, t_atom *av, bool blend)
{
    bool issketch, fsaa;
    t_sketch_native_image *from = source_image(object_arg(ac, av), &issketch, &fsaa);
    // Covers a missing argument, an object of another class and a source without pixels; the
    // destination stays as it was.
    if (!from)
        return;
    // The blend form has its alpha right after the source, which moves the coordinates along by
    // one place.
    const kro_int first = blend ? 2 : 1;
    const float alpha = blend ? image_float_at(1, ac, av, 1) : 1.0f;
    kro_int v[6];
    for (kro_int i = 0; i < 6; ++i)
        v[i] = image_long_at(first + i, ac, av, 0);
    // fsaa can be true only for a sketch, so a sketch image as source adds no flags of its own.
    kro_int flags = blend ? SKETCH_COPY_BLEND : 0;
    if (issketch)
        flags |= SKETCH_COPY_CONSTALPHA | (fsaa ? SKETCH_COPY_SRCDOUBLE : 0);
    // The last two numbers are passed twice, after each coordinate pair, so both sides get the
    // same extent. Coordinates left out are 0.
    sketch_native_image_copypixels(x->image, from, flags, v[0], v[1], v[4], v[5], v[2], v[3], v[4], v[5], alpha);
}

static void image_copypixels(IMAGE_ARGS) { copy_from(x, ac, av, false); }
static void image_blendpixels(IMAGE_ARGS) { copy_from(x, ac, av, true); }

static void channel_from(t_sketch_image *x, kro_int ac, t_atom *av, bool blend)
{
    t_object *source = object_arg(ac, av);
    // A sketch is refused here, although copy_from accepts one, because the source is cast below
    // and its image field read directly, which is valid only for this struct.
    if (!source || object_classname(source) != gensym("sketch_image"))
        return;
    // After the source, and the amount when blending, come two channel names and then an invert
    // flag. Missing names mean "red".
    const kro_int first = blend ? 2 : 1;
    const float amount = blend ? image_float_at(1, ac, av, 1) : 1.0f;
    const kro_int from = sketch_native_image_channel_sym2int(sketchimage_sym_at(first, ac, av, "red"));
    const kro_int to = sketch_native_image_channel_sym2int(sketchimage_sym_at(first + 1, ac, av, "red"));
    const kro_int flags = (blend ? SKETCH_COPY_BLEND : 0) | (image_long_at(first + 2, ac, av, 0) ? SKETCH_COPY_INVERT : 0);
    // The message's second channel name is passed before its first, so keep this order when
    // changing either side.
    sketch_native_image_copychannel(x->image, reinterpret_cast<t_sketch_image *>(source)->image, flags, to, from,
                                    amount);
}

static void image_copychannel(IMAGE_ARGS) { channel_from(x, ac, av, false); }
static void image_blendchannel(IMAGE_ARGS) { channel_from(x, ac, av, true); }

static void image_flip(IMAGE_ARGS)
{
    // Both flags default to 1, so a message without arguments turns both on.
    sketch_native_image_flip(x->image, image_long_at(0, ac, av, 1), image_long_at(1, ac, av, 1));
}

static void image_adjustchannel(IMAGE_ARGS)
{
    sketch_native_image_adjustchannel(x->image, sketch_native_image_channel_sym2int(sketchimage_sym_at(0, ac, av, "red")),
                                      image_float_at(1, ac, av, 1), image_float_at(2, ac, av, 0));
}

static void image_swapxy(IMAGE_ARGS)
{
    if (!x->image)
        return;
    // Turning swaps the dimensions, so 320 by 240 needs a separate 240 by 320 image and cannot be
    // done in place.
    t_sketch_native_image *turned = sketch_native_image_new(x->height, x->width);
    // If either step fails, only the new image is dropped and the object keeps its old one.
    if (!turned || sketch_native_image_swapxy(turned, x->image) != 0) {
        sketch_native_image_free(turned);
        return;
    }
    replace_image(x, turned);
}

// Describes the image's own memory without copying it, so the wrapper is valid only as long as
// that image lives.
static t_bitwrap wrap_of(t_sketch_native_image *image)
{
    t_bitwrap b;
    bitwrap_set(&b, sketch_native_image_getdata(image), sketch_native_image_getwidth(image),
                sketch_native_image_getheight(image), sketch_native_image_getrowstride(image), 4, 8);
    b.reserved[1] = 0;
    return b;
}

static void image_scale(IMAGE_ARGS)
{
    if (ac < 1 || !av || !x->image)
        return;
    // Each side is at least 4, and a missing height takes the already limited width: "scale 2"
    // gives 4 by 4, "scale 100" gives 100 by 100.
    const kro_int w = std::max<kro_int>(image_long_at(0, ac, av, 4), 4), h = std::max<kro_int>(image_long_at(1, ac, av, w), 4);
    t_sketch_native_image *scaled = sketch_native_image_new(w, h);
    if (!scaled)
        return;
    t_bitwrap from = wrap_of(x->image), to = wrap_of(scaled);
    bitwrap_interp(&from, &to, bitwrap_filter_default(), 2.0);
    // Must follow the interpolation, since "from" points into the pixels this call frees.
    replace_image(x, scaled);
}

//==============================================================================
// Named matrices of the video engine

namespace {

using t_dvn_method = void *(*)(void *, t_symbol *, void *);
using t_dvn_find = void *(*)(t_symbol *, t_symbol *);

// The engine's matrix registered under name, or null without the engine.
void *find_matrix(t_symbol *name)
{
    // Both entry points are checked here, which is what lets send call through g_dvn_object_method
    // unchecked. Get the matrix from this function before using send.
    if (!obex_dvn_init() || !g_dvn_object_findregistered || !g_dvn_object_method)
        return nullptr;
    return reinterpret_cast<t_dvn_find>(g_dvn_object_findregistered)(SKETCHIMAGE_CS->s_nobox, name);
}

// The engine's entry point is cast to a form with one pointer-sized argument, so plain numbers
// such as the lock state are passed as cast words.
void *send(void *matrix, const char *selector, void *arg)
{
    return reinterpret_cast<t_dvn_method>(g_dvn_object_method)(matrix, gensym(selector), arg);
}

// Info and data of a locked matrix; false unless 4-plane "char" with data.
bool matrix_data(void *matrix, t_sketch_matrix_info *info, unsigned char **data)
{
    // Info and data start out cleared, so a query that fills in nothing is read as "no data" and
    // not as leftover stack contents.
    std::memset(info, 0, sizeof *info);
    *data = nullptr;
    send(matrix, "getinfo", info);
    send(matrix, "getdata", data);
    return *data && info->type == gensym("char") && info->planecount == 4;
}

}  // namespace

kro_int sketch_image_fromnamedmatrix(t_sketch_image *x, t_symbol *name)
{
    void *matrix = find_matrix(name);
    if (!matrix)
        return -1;
    // The call returns the earlier lock state, which is handed back at the end, so a matrix that
    // was already locked stays locked.
    void *previous = send(matrix, "lock", reinterpret_cast<void *>(kro_word(1)));
    t_sketch_matrix_info info;
    unsigned char *data;
    kro_int result = -1;
    if (matrix_data(matrix, &info, &data)) {
        // The image takes the matrix's size, and only after the layout check, so a matrix of the
        // wrong type leaves the old picture in place.
        x->width = info.dim[0];
        x->height = info.dim[1];
        sketch_image_rebuild(x);
        // Without data to write to, as after a failed rebuild, the result stays -1 but the lock is
        // still put back below.
        if (auto *out = static_cast<unsigned char *>(sketch_native_image_getdata(x->image))) {
            const kro_int stride = sketch_native_image_getrowstride(x->image);
            for (kro_int y = 0; y < x->height; ++y)
                for (kro_int i = 0; i < x->width; ++i)
                    for (int k = 0; k < 4; ++k)
                        out[size_t(y) * stride + i * 4 + k] = data[size_t(y) * info.dimstride[1] + i * 4 + 3 - k];
            result = 0;
        }
    }
    send(matrix, "lock", previous);
    return result;
}

kro_int sketch_image_tonamedmatrix(t_sketch_image *x, t_symbol *name)
{
    void *matrix = find_matrix(name);
    if (!matrix || !x->image)
        return -1;
    t_sketch_matrix_info info;
    std::memset(&info, 0, sizeof info);
    // The present description is read first so that fields not set below, such as flags and
    // planecount, go back unchanged. A matrix without 4 planes therefore fails the check further
    // down.
    send(matrix, "getinfo", &info);
    info.type = gensym("char");
    info.dimcount = 2;
    info.dim[0] = x->width;
    info.dim[1] = x->height;
    send(matrix, "setinfo", &info);
    void *previous = send(matrix, "lock", reinterpret_cast<void *>(kro_word(1)));
    unsigned char *data;
    kro_int result = -1;
    // Asks again after setinfo, so the size and strides are those the matrix really has, not those
    // requested.
    if (matrix_data(matrix, &info, &data)) {
        const unsigned char *in = sketch_native_image_readdata(x->image);
        const kro_int stride = sketch_native_image_getrowstride(x->image);
        // Limited by both sizes, so a matrix that came out smaller than asked is not written past
        // its end.
        for (kro_int y = 0; y < x->height && y < info.dim[1]; ++y)
            for (kro_int i = 0; i < x->width && i < info.dim[0]; ++i)
                for (int k = 0; k < 4; ++k)
                    data[size_t(y) * info.dimstride[1] + i * 4 + k] = in[size_t(y) * stride + i * 4 + 3 - k];
        result = 0;
    }
    send(matrix, "lock", previous);
    return result;
}

static void image_fromnamedmatrix(IMAGE_ARGS)
{
    if (ac > 0 && av)
        sketch_image_fromnamedmatrix(x, atom_getsym(av));
}

static void image_tonamedmatrix(IMAGE_ARGS)
{
    if (ac > 0 && av)
        sketch_image_tonamedmatrix(x, atom_getsym(av));
}

static void *image_getnative(t_sketch_image *x)
{
    // Hands out the pointer without giving up ownership. Fetch it anew for each use, since
    // resizing, reading, scaling and turning all replace the image.
    return x->image;
}

//==============================================================================
// Class

namespace {

struct image_method {
    const char *name;  // selector
    method fn;         // the function
    int type;          // argument code
};

// The registration loop stops at the null name, so that row must stay last. The type code has to
// match the handler's signature: getpixel needs A_GIMMEBACK for its extra rv parameter.
const image_method k_image_methods[] = {
    {"read", as_method(image_read), A_GIMME},
    {"getpixel", as_method(image_getpixel), A_GIMMEBACK},
    {"setpixel", as_method(image_setpixel), A_GIMME},
    {"clear", as_method(image_clear), A_GIMME},
    {"clearchannel", as_method(image_clearchannel), A_GIMME},
    {"alphachroma", as_method(image_alphachroma), A_GIMME},
    {"copypixels", as_method(image_copypixels), A_GIMME},
    {"blendpixels", as_method(image_blendpixels), A_GIMME},
    {"copychannel", as_method(image_copychannel), A_GIMME},
    {"blendchannel", as_method(image_blendchannel), A_GIMME},
    {"flip", as_method(image_flip), A_GIMME},
    {"adjustchannel", as_method(image_adjustchannel), A_GIMME},
    {"swapxy", as_method(image_swapxy), A_GIMME},
    {"scale", as_method(image_scale), A_GIMME},
    {"fromnamedmatrix", as_method(image_fromnamedmatrix), A_GIMME},
    {"tonamedmatrix", as_method(image_tonamedmatrix), A_GIMME},
    {"getnative", as_method(image_getnative), A_CANT},
    {nullptr, nullptr, 0},
};

}  // namespace

void sketch_image_init(void)
{
    // Later calls do nothing. That includes a call after class_new failed, since the lambda
    // returns normally and the flag counts as done.
    std::call_once(s_image_once, [] {
        t_class *c = class_new("sketch_image", as_method(sketch_image_new), as_method(sketch_image_free),
                               kro_int(sizeof(t_sketch_image)), nullptr, A_GIMME, 0);
        if (!c)
            return;
        class_obexoffset_set(c, IMAGE_OFF(obex));
        for (const image_method *m = k_image_methods; m->name; m++)
            class_addmethod(c, m->fn, m->name, m->type, 0);
        // "size" is an array of two values starting at width, so height must directly follow width
        // in the struct with the same type. Setting goes through sketchimage_set_size so that the
        // pixels are reallocated along with the numbers.
        class_addattr(c, attr_offset_array_new("size", SKETCHIMAGE_CS->s_long, 2, 0, nullptr, as_method(sketchimage_set_size), 0, IMAGE_OFF(width)));
        class_register(SKETCHIMAGE_CS->s_nobox, c);
        s_image_class = c;
    });
}
