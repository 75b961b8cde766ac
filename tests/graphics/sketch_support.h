// sketch_support.h - driving sketches and sketch images from tests: making
// them by name, sending messages, reading results and GL state in a
// sketch's own context.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <vector>

#include "graphics/sketch.h"
#include "graphics/sketchimage.h"
#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "support/atoms.h"
#include "support/creator.h"

namespace sketch_test {

using Atoms = std::vector<t_atom>;

inline t_object *make(const char *classname, Atoms args = {})
{
    return static_cast<t_object *>(
        object_new_typed(_common_symbols->s_nobox, gensym(classname), kro_int(args.size()), args.data()));
}

inline t_sketch *sketch(Atoms args = {})
{
    return reinterpret_cast<t_sketch *>(make("sketch", args));
}

inline void send(void *x, const char *selector, Atoms args = {})
{
    object_method_typed(x, gensym(selector), kro_int(args.size()), args.data(), nullptr);
}

// The floats of an atom-array result (the array freed); result code in *code.
inline std::vector<float> ask(void *x, const char *selector, Atoms args = {}, kro_int *code = nullptr)
{
    t_atom rv;
    const kro_int r = object_method_typed(x, gensym(selector), kro_int(args.size()), args.data(), &rv);
    if (code)
        *code = r;
    std::vector<float> out;
    if (rv.a_type == A_FLOAT) {
        out.push_back(atom_getfloat(&rv));
    } else if (rv.a_type == A_OBJ) {
        auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
        kro_int n = 0;
        t_atom *atoms = nullptr;
        atomarray_getatoms(array, &n, &atoms);
        for (kro_int i = 0; i < n; ++i)
            out.push_back(atom_getfloat(atoms + i));
        object_free(array);
    }
    return out;
}

// Runs fn with the sketch's context current (the current one restored).
inline void in_context(t_sketch *x, std::function<void()> fn)
{
    sketch_sys_with_context(x->context, [](void *p) { (*static_cast<std::function<void()> *>(p))(); }, &fn);
}

inline std::vector<int> gl_ints(t_sketch *x, GLenum pname, int n)
{
    std::vector<int> v(16, 0);
    in_context(x, [&] { glGetIntegerv(pname, v.data()); });
    v.resize(size_t(n));
    return v;
}

inline std::vector<float> gl_floats(t_sketch *x, GLenum pname, int n)
{
    std::vector<float> v(16, 0);
    in_context(x, [&] { glGetFloatv(pname, v.data()); });
    v.resize(size_t(n));
    return v;
}

// The 0..255 bytes r, g, b, a of an image pixel.
inline std::vector<int> bytes_at(t_sketch_native_image *image, int x, int y)
{
    unsigned char b[4] = {0, 0, 0, 0};
    sketch_native_image_getpixelchar(image, x, y, b);
    return {b[0], b[1], b[2], b[3]};
}

}  // namespace sketch_test
