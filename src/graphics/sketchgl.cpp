// sketchgl.cpp - the sketch's "gl" messages: each forwards one OpenGL or GLU
// call to the sketch's own context, its words translated to enumerations
// through fixed vocabularies (several also take integers); "glbindtexture"
// loads a sketch image into the sketch's texture.
//
// Only "glvertex", "glnormal" and "gltexcoord" skip the context switch (they
// run between "glbegin" and the end of the primitive); a sketch without a
// context ignores every message here.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "graphics/sketch.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"

using kro_native::as_method;

namespace {

//==============================================================================
// Vocabularies

struct Word {
    const char *text;  // the word
    GLenum value;      // its enumeration
};

// The symbols of a vocabulary, interned on first use and compared by identity.
template <size_t N>
struct Vocabulary {
    // Held by reference, so the table must outlive the vocabulary; the tables used here are
    // constants at namespace scope.
    const Word (&words)[N];
    t_symbol *syms[N] = {};
    explicit Vocabulary(const Word (&w)[N]) : words(w)
    {
        // Fills syms in table order, so syms[i] and words[i] describe the same entry. find and has
        // rely on that pairing.
        for (size_t i = 0; i < N; ++i)
            syms[i] = gensym(words[i].text);
    }
    // The enumeration of s; fallback when s is not a word of the vocabulary.
    GLenum find(t_symbol *s, GLenum fallback) const
    {
        // A linear scan by pointer. gensym returns one symbol per spelling, so no text is compared
        // here, and the first match wins if a word is listed twice.
        for (size_t i = 0; i < N; ++i)
            if (syms[i] == s)
                return words[i].value;
        return fallback;
    }
    // Tells an unknown word from a known one without relying on a special value. Zero would not do
    // as a marker, because GL_ZERO and GL_POINTS are themselves 0.
    bool has(t_symbol *s) const
    {
        for (size_t i = 0; i < N; ++i)
            if (syms[i] == s)
                return true;
        return false;
    }
};

// Looked up by word only, so the order of the entries carries no meaning and new ones can go
// anywhere.
const Word k_capabilities[] = {
    {"fog", GL_FOG}, {"lighting", GL_LIGHTING}, {"texture", GL_TEXTURE_2D}, {"line_stipple", GL_LINE_STIPPLE},
    {"polygon_stipple", GL_POLYGON_STIPPLE}, {"cull_face", GL_CULL_FACE}, {"alpha_test", GL_ALPHA_TEST},
    {"blend", GL_BLEND}, {"index_logic_op", GL_INDEX_LOGIC_OP}, {"color_logic_op", GL_COLOR_LOGIC_OP},
    {"dither", GL_DITHER}, {"stencil_test", GL_STENCIL_TEST}, {"depth_test", GL_DEPTH_TEST},
    {"light0", GL_LIGHT0}, {"light1", GL_LIGHT1}, {"light2", GL_LIGHT2}, {"light3", GL_LIGHT3},
    {"light4", GL_LIGHT4}, {"light5", GL_LIGHT5}, {"light6", GL_LIGHT6}, {"light7", GL_LIGHT7},
    {"texture_gen_s", GL_TEXTURE_GEN_S}, {"texture_gen_t", GL_TEXTURE_GEN_T}, {"texture_gen_r", GL_TEXTURE_GEN_R},
    {"texture_gen_q", GL_TEXTURE_GEN_Q}, {"point_smooth", GL_POINT_SMOOTH}, {"line_smooth", GL_LINE_SMOOTH},
    {"polygon_smooth", GL_POLYGON_SMOOTH}, {"scissor_test", GL_SCISSOR_TEST},
    {"color_material", GL_COLOR_MATERIAL}, {"normalize", GL_NORMALIZE}, {"auto_normal", GL_AUTO_NORMAL},
    {"polygon_offset_point", GL_POLYGON_OFFSET_POINT}, {"polygon_offset_line", GL_POLYGON_OFFSET_LINE},
    {"polygon_offset_fill", GL_POLYGON_OFFSET_FILL}, {"clip_plane0", GL_CLIP_PLANE0},
    {"clip_plane1", GL_CLIP_PLANE1}, {"clip_plane2", GL_CLIP_PLANE2}, {"clip_plane3", GL_CLIP_PLANE3},
    {"clip_plane4", GL_CLIP_PLANE4}, {"clip_plane5", GL_CLIP_PLANE5},
};
// The order matters: blend_factor also uses an integer atom as an index into this table, so 6
// means src_alpha and 7 means one_minus_src_alpha. Inserting an entry in the middle would renumber
// the integers that callers send.
const Word k_blendfactors[] = {
    {"zero", GL_ZERO}, {"one", GL_ONE}, {"dst_color", GL_DST_COLOR}, {"src_color", GL_SRC_COLOR},
    {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR}, {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
    {"src_alpha", GL_SRC_ALPHA}, {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA}, {"dst_alpha", GL_DST_ALPHA},
    {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA}, {"src_alpha_saturate", GL_SRC_ALPHA_SATURATE},
};
// Serves words only; integers are resolved by the separate array in clip_plane, which has to list
// the same planes.
const Word k_clipplanes[] = {
    {"clip_plane0", GL_CLIP_PLANE0}, {"clip_plane1", GL_CLIP_PLANE1}, {"clip_plane2", GL_CLIP_PLANE2},
    {"clip_plane3", GL_CLIP_PLANE3}, {"clip_plane4", GL_CLIP_PLANE4}, {"clip_plane5", GL_CLIP_PLANE5},
};
const Word k_lights[] = {
    {"light0", GL_LIGHT0}, {"light1", GL_LIGHT1}, {"light2", GL_LIGHT2}, {"light3", GL_LIGHT3},
    {"light4", GL_LIGHT4}, {"light5", GL_LIGHT5}, {"light6", GL_LIGHT6}, {"light7", GL_LIGHT7},
};
const Word k_lightparams[] = {
    {"ambient", GL_AMBIENT}, {"diffuse", GL_DIFFUSE}, {"specular", GL_SPECULAR}, {"position", GL_POSITION},
    {"spot_direction", GL_SPOT_DIRECTION}, {"spot_exponent", GL_SPOT_EXPONENT}, {"spot_cutoff", GL_SPOT_CUTOFF},
    {"constant_attenuation", GL_CONSTANT_ATTENUATION}, {"linear_attenuation", GL_LINEAR_ATTENUATION},
    {"quadratic_attenuation", GL_QUADRATIC_ATTENUATION},
};
const Word k_lightmodels[] = {
    {"ambient", GL_LIGHT_MODEL_AMBIENT}, {"local_viewer", GL_LIGHT_MODEL_LOCAL_VIEWER},
    {"two_side", GL_LIGHT_MODEL_TWO_SIDE},
};
const Word k_materialparams[] = {
    {"ambient", GL_AMBIENT}, {"diffuse", GL_DIFFUSE}, {"specular", GL_SPECULAR}, {"emission", GL_EMISSION},
    {"shininess", GL_SHININESS}, {"ambient_and_diffuse", GL_AMBIENT_AND_DIFFUSE},
};
const Word k_faces[] = {{"front", GL_FRONT}, {"back", GL_BACK}, {"front_and_back", GL_FRONT_AND_BACK}};
const Word k_matrixmodes[] = {{"modelview", GL_MODELVIEW}, {"projection", GL_PROJECTION}, {"texture", GL_TEXTURE}};
const Word k_polygonmodes[] = {{"fill", GL_FILL}, {"line", GL_LINE}, {"point", GL_POINT}};
const Word k_logicops[] = {
    {"clear", GL_CLEAR}, {"and", GL_AND}, {"and_inverse", GL_AND_REVERSE}, {"copy", GL_COPY}, {"noop", GL_NOOP},
    {"xor", GL_XOR}, {"or", GL_OR}, {"nor", GL_NOR}, {"equiv", GL_EQUIV}, {"invert", GL_INVERT},
    {"or_reverse", GL_OR_REVERSE}, {"copy_inverted", GL_COPY_INVERTED}, {"or_inverted", GL_OR_INVERTED},
    {"nand", GL_NAND}, {"set", GL_SET},
};
const Word k_hinttargets[] = {
    {"perspective_correction", GL_PERSPECTIVE_CORRECTION_HINT}, {"point_smooth", GL_POINT_SMOOTH_HINT},
    {"line_smooth", GL_LINE_SMOOTH_HINT}, {"polygon_smooth", GL_POLYGON_SMOOTH_HINT}, {"fog", GL_FOG_HINT},
};
// Has no entry for the fastest mode; gl_hint reaches GL_FASTEST through its fallback.
const Word k_hintmodes[] = {{"dont_care", GL_DONT_CARE}, {"nicest", GL_NICEST}};
const Word k_fogs[] = {{"linear", GL_LINEAR}, {"exp", GL_EXP}, {"exp2", GL_EXP2}};
// Each word names a single buffer. The combination of colour and depth has no word and is the
// fallback in gl_clear.
const Word k_clearmasks[] = {
    {"color", GL_COLOR_BUFFER_BIT}, {"depth", GL_DEPTH_BUFFER_BIT}, {"stencil", GL_STENCIL_BUFFER_BIT},
    {"accum", GL_ACCUM_BUFFER_BIT},
};
// Several words share one primitive: tri_grid is drawn as a triangle strip and quad_grid as a quad
// strip, next to the short and long spellings of strips and fans.
const Word k_primitives[] = {
    {"points", GL_POINTS}, {"lines", GL_LINES}, {"line_strip", GL_LINE_STRIP}, {"line_loop", GL_LINE_LOOP},
    {"triangles", GL_TRIANGLES}, {"tri_strip", GL_TRIANGLE_STRIP}, {"triangle_strip", GL_TRIANGLE_STRIP},
    {"tri_grid", GL_TRIANGLE_STRIP}, {"tri_fan", GL_TRIANGLE_FAN}, {"triangle_fan", GL_TRIANGLE_FAN},
    {"quads", GL_QUADS}, {"quad_strip", GL_QUAD_STRIP}, {"quad_grid", GL_QUAD_STRIP}, {"polygon", GL_POLYGON},
};
const Word k_texenvmodes[] = {
    {"modulate", GL_MODULATE}, {"decal", GL_DECAL}, {"blend", GL_BLEND}, {"replace", GL_REPLACE},
};
const Word k_texgencoords[] = {{"s", GL_S}, {"t", GL_T}, {"r", GL_R}, {"q", GL_Q}};
const Word k_texgenparams[] = {
    {"texture_gen_mode", GL_TEXTURE_GEN_MODE}, {"object_plane", GL_OBJECT_PLANE}, {"eye_plane", GL_EYE_PLANE},
};
const Word k_texgenmodes[] = {
    {"object_linear", GL_OBJECT_LINEAR}, {"sphere_map", GL_SPHERE_MAP}, {"eye_linear", GL_EYE_LINEAR},
};
const Word k_texparams[] = {
    {"mag_filter", GL_TEXTURE_MAG_FILTER}, {"min_filter", GL_TEXTURE_MIN_FILTER}, {"wrap_s", GL_TEXTURE_WRAP_S},
    {"wrap_t", GL_TEXTURE_WRAP_T}, {"border_color", GL_TEXTURE_BORDER_COLOR},
};
// Filter values and wrap values share this one list, so the lookup does not check that a value
// suits the parameter it is sent with.
const Word k_texvalues[] = {{"nearest", GL_NEAREST}, {"linear", GL_LINEAR}, {"clamp", GL_CLAMP}, {"repeat", GL_REPEAT}};

// The vocabularies, interned once (first use on the main thread).
struct Vocabularies {
    Vocabulary<std::size(k_capabilities)> capabilities{k_capabilities};
    Vocabulary<std::size(k_blendfactors)> blendfactors{k_blendfactors};
    Vocabulary<std::size(k_clipplanes)> clipplanes{k_clipplanes};
    Vocabulary<std::size(k_lights)> lights{k_lights};
    Vocabulary<std::size(k_lightparams)> lightparams{k_lightparams};
    Vocabulary<std::size(k_lightmodels)> lightmodels{k_lightmodels};
    Vocabulary<std::size(k_materialparams)> materialparams{k_materialparams};
    Vocabulary<std::size(k_faces)> faces{k_faces};
    Vocabulary<std::size(k_matrixmodes)> matrixmodes{k_matrixmodes};
    Vocabulary<std::size(k_polygonmodes)> polygonmodes{k_polygonmodes};
    Vocabulary<std::size(k_logicops)> logicops{k_logicops};
    Vocabulary<std::size(k_hinttargets)> hinttargets{k_hinttargets};
    Vocabulary<std::size(k_hintmodes)> hintmodes{k_hintmodes};
    Vocabulary<std::size(k_fogs)> fogs{k_fogs};
    Vocabulary<std::size(k_clearmasks)> clearmasks{k_clearmasks};
    Vocabulary<std::size(k_primitives)> primitives{k_primitives};
    Vocabulary<std::size(k_texenvmodes)> texenvmodes{k_texenvmodes};
    Vocabulary<std::size(k_texgencoords)> texgencoords{k_texgencoords};
    Vocabulary<std::size(k_texgenparams)> texgenparams{k_texgenparams};
    Vocabulary<std::size(k_texgenmodes)> texgenmodes{k_texgenmodes};
    Vocabulary<std::size(k_texparams)> texparams{k_texparams};
    Vocabulary<std::size(k_texvalues)> texvalues{k_texvalues};
    t_symbol *smooth = gensym("smooth");
    t_symbol *color = gensym("color");
};

// Built on the first call rather than during static initialisation, so gensym is not called before
// the program has started running. Later calls return the same object.
const Vocabularies &V()
{
    static const Vocabularies v;
    return v;
}

// The atom at index, or null when missing.
const t_atom *arg(kro_int index, kro_int ac, const t_atom *av)
{
    return av && index >= 0 && index < ac ? av + index : nullptr;
}

// Gives a symbol even when the atom is missing, so callers can hand the result to find or has
// without a null test.
t_symbol *sym_at(kro_int index, kro_int ac, const t_atom *av)
{
    const t_atom *a = arg(index, ac, av);
    return a ? atom_getsym(a) : gensym("");
}

// The fallback covers only a missing atom. An atom that is present is converted by atom_getfloat,
// so an explicit 0 stays 0 whatever the fallback is.
float float_at(kro_int index, kro_int ac, const t_atom *av, float fallback = 0)
{
    const t_atom *a = arg(index, ac, av);
    return a ? atom_getfloat(a) : fallback;
}

// Same rule as float_at: the fallback stands in for a missing atom, not for a zero one.
// gl_linestipple depends on this for its defaults of 1 and 240.
kro_int long_at(kro_int index, kro_int ac, const t_atom *av, kro_int fallback = 0)
{
    const t_atom *a = arg(index, ac, av);
    return a ? atom_getlong(a) : fallback;
}

// Accepts null, so callers can test an optional atom directly. A float atom does not count as an
// integer, so in word_or_index it takes the word path rather than serving as an index.
bool is_integer(const t_atom *a)
{
    return a && a->a_type == A_LONG;
}

// A word of the vocabulary, or an integer as index into a list of values;
// missing or unknown gives the fallback.
template <size_t N>
GLenum word_or_index(const Vocabulary<N> &v, const t_atom *a, const GLenum *byindex, kro_int count, GLenum fallback)
{
    if (!a)
        return fallback;
    if (is_integer(a)) {
        const kro_int i = atom_getlong(a);
        // Both ends are checked before indexing, so a negative or too large integer gives the
        // fallback. With the 8 lights, 7 selects GL_LIGHT7, while 8 and -1 give GL_LIGHT0.
        return i >= 0 && i < count ? byindex[i] : fallback;
    }
    return v.find(atom_getsym(a), fallback);
}

// Distinguishes two failures: a missing atom gives the caller's default, while an unknown word or
// an index out of range gives GL_ZERO. gl_blendfunc uses this to default to ordinary alpha
// blending when sent without arguments.
GLenum blend_factor(const t_atom *a, GLenum missing)
{
    if (!a)
        return missing;
    if (is_integer(a)) {
        const kro_int i = atom_getlong(a);
        return i >= 0 && i < kro_int(std::size(k_blendfactors)) ? k_blendfactors[i].value : GL_ZERO;
    }
    return V().blendfactors.find(atom_getsym(a), GL_ZERO);
}

// The integers here are 1 for back and 2 for front, with any other number meaning both faces.
// Missing atoms and unknown words also mean both. cull_face numbers its faces differently, so the
// two are not interchangeable.
GLenum material_face(const t_atom *a)
{
    if (!a)
        return GL_FRONT_AND_BACK;
    if (is_integer(a)) {
        const kro_int i = atom_getlong(a);
        return i == 1 ? GL_BACK : i == 2 ? GL_FRONT : GL_FRONT_AND_BACK;
    }
    const GLenum f = V().faces.find(atom_getsym(a), GL_FRONT_AND_BACK);
    return f == GL_FRONT || f == GL_BACK ? f : GL_FRONT_AND_BACK;
}

// Back is the default for a missing atom, an unknown word and any integer other than 2 (front) and
// 3 (both), so 0 and 1 both cull back faces.
GLenum cull_face(const t_atom *a)
{
    if (!a)
        return GL_BACK;
    if (is_integer(a)) {
        const kro_int i = atom_getlong(a);
        return i == 2 ? GL_FRONT : i == 3 ? GL_FRONT_AND_BACK : GL_BACK;
    }
    return V().faces.find(atom_getsym(a), GL_BACK);
}

// Takes a word or an integer from 0 to 5; anything else falls back to plane 0 rather than being
// rejected.
GLenum clip_plane(const t_atom *a)
{
    static const GLenum planes[] = {GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2,
                                    GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5};
    return word_or_index(V().clipplanes, a, planes, 6, GL_CLIP_PLANE0);
}

// Takes a word or an integer from 0 to 7; anything else addresses light 0.
GLenum light(const t_atom *a)
{
    static const GLenum lights[] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3,
                                    GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7};
    return word_or_index(V().lights, a, lights, 8, GL_LIGHT0);
}

// Integer 1 is line and 2 is point; any other integer, a missing atom or an unknown word gives
// fill.
GLenum polygon_mode(const t_atom *a)
{
    if (is_integer(a)) {
        const kro_int i = atom_getlong(a);
        return i == 1 ? GL_LINE : i == 2 ? GL_POINT : GL_FILL;
    }
    return a ? V().polygonmodes.find(atom_getsym(a), GL_FILL) : GL_FILL;
}

// Integers 0, 1 and 2 stand for modelview, projection and texture, in the order of the array.
// Anything unrecognised selects modelview.
GLenum matrix_mode(const t_atom *a)
{
    static const GLenum modes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
    return word_or_index(V().matrixmodes, a, modes, 3, GL_MODELVIEW);
}

// The sketch when it has a context made current, else null.
t_sketch *ready(t_sketch *x)
{
    // The call has a side effect: it makes the sketch's context current. Messages therefore test
    // ready just before their GL calls, so that the calls land in this sketch's image and not in
    // whichever context was current before.
    return sketch_enforcecontext(x) ? x : nullptr;
}

// Factor for sizes measured in pixels, such as line widths and point sizes. The image has twice
// the resolution under FSAA, so an unscaled width would look half as thick in the final picture.
float fsaa_scale(t_sketch *x)
{
    return sketch_fsaa_active(x) ? 2.0f : 1.0f;
}

//==============================================================================
// Messages: primitives and state

#define GL_ARGS t_sketch *x, t_symbol *s, kro_int ac, t_atom *av

// Opens a primitive and leaves it open across messages; inbegin records this so that later
// messages can close it. A missing or unknown word draws separate lines.
void gl_begin(GL_ARGS)
{
    if (!ready(x))
        return;
    // GL does not allow glBegin inside an open primitive, so one left open by an earlier message
    // is ended first. inbegin then stays 1 for the new primitive.
    if (x->inbegin)
        glEnd();
    x->inbegin = 1;
    glBegin(ac > 0 && av ? V().primitives.find(atom_getsym(av), GL_LINES) : GL_LINES);
}

void gl_end(GL_ARGS)
{
    // The primitive has to be closed before glFinish, which GL rejects between glBegin and glEnd.
    // With no primitive open, the message still waits for the drawing to complete.
    sketch_glend(x);
    if (ready(x))
        glFinish();
}

void gl_finish(GL_ARGS)
{
    // Closes an open primitive first, for the same reason as in gl_end; the call then blocks until
    // GL has carried out everything issued so far.
    sketch_glend(x);
    if (ready(x))
        glFinish();
}

void gl_flush(GL_ARGS)
{
    // Also ends an open primitive first. Unlike glFinish, glFlush only pushes the pending commands
    // on their way and does not wait for them to complete.
    sketch_glend(x);
    if (ready(x))
        glFlush();
}

void gl_blendfunc(GL_ARGS)
{
    if (ready(x))
        glBlendFunc(blend_factor(arg(0, ac, av), GL_SRC_ALPHA), blend_factor(arg(1, ac, av), GL_ONE_MINUS_SRC_ALPHA));
}

// Reads only the first atom. One known word clears that buffer alone, so "depth" leaves the
// colours in place; no word or an unknown one clears colour and depth together.
void gl_clear(GL_ARGS)
{
    if (ready(x))
        glClear(V().clearmasks.find(sym_at(0, ac, av), GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
}

void gl_clearcolor(GL_ARGS)
{
    float c[4];
    point_4d_atom_read(c, 0, ac, av);
    if (ready(x))
        glClearColor(c[0], c[1], c[2], c[3]);
}

void gl_cleardepth(GL_ARGS)
{
    if (ready(x))
        glClearDepth(float_at(0, ac, av));
}

void gl_clipplane(GL_ARGS)
{
    float p[4];
    point_4d_atom_read(p, 1, ac, av);
    // glClipPlane takes doubles, so the four coefficients are widened here. They start at atom 1,
    // after the plane, and GL transforms them by the modelview matrix in force at the time of the
    // call.
    const GLdouble eq[4] = {p[0], p[1], p[2], p[3]};
    if (ready(x))
        glClipPlane(clip_plane(arg(0, ac, av)), eq);
}

// Sets the GL colour, the stored colour and the material together, so that lit and unlit drawing
// agree. Without a context the stored colour is left unchanged too.
void gl_color(GL_ARGS)
{
    float c[4];
    point_4d_atom_read(c, 0, ac, av);
    if (!ready(x))
        return;
    // The reader fills a missing alpha with 0, which would store a fully transparent colour, so
    // alpha becomes 1 when fewer than four atoms came. For "glcolor 1 0.5 0" the array is first 1,
    // 0.5, 0, 0 and then 1, 0.5, 0, 1.
    if (ac < 4) {
        c[3] = 1;
        glColor3fv(c);
    } else {
        glColor4fv(c);
    }
    // Copied after the alpha correction, because the two material calls below read x->color and
    // must see the final value.
    std::copy(c, c + 4, x->color);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, x->color);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, x->color);
}

// Any nonzero value enables writing of its channel. Missing atoms read as 0, so "glcolormask 1"
// leaves only red writable.
void gl_colormask(GL_ARGS)
{
    float c[4];
    point_4d_atom_read(c, 0, ac, av);
    if (ready(x))
        glColorMask(c[0] != 0, c[1] != 0, c[2] != 0, c[3] != 0);
}

void gl_colormaterial(GL_ARGS)
{
    const GLenum param = ac > 1 ? V().materialparams.find(sym_at(1, ac, av), GL_AMBIENT_AND_DIFFUSE)
                                : GL_AMBIENT_AND_DIFFUSE;
    if (ready(x))
        glColorMaterial(material_face(arg(0, ac, av)), param);
}

void gl_cullface(GL_ARGS)
{
    if (ready(x))
        glCullFace(cull_face(arg(0, ac, av)));
}

void gl_depthmask(GL_ARGS)
{
    if (ready(x))
        glDepthMask(GLboolean(long_at(0, ac, av) & 0xff));
}

void gl_depthrange(GL_ARGS)
{
    if (ready(x))
        glDepthRange(float_at(0, ac, av), float_at(1, ac, av));
}

void gl_enable(GL_ARGS)
{
    t_symbol *w = sym_at(0, ac, av);
    // Unknown words are dropped before the context switch, so they reach neither GL nor its error
    // flag. The fallback passed to find below is never used, because has has already confirmed the
    // word.
    if (V().capabilities.has(w) && ready(x))
        glEnable(V().capabilities.find(w, 0));
}

void gl_disable(GL_ARGS)
{
    t_symbol *w = sym_at(0, ac, av);
    // Same filter as in gl_enable, so both messages accept exactly the same words.
    if (V().capabilities.has(w) && ready(x))
        glDisable(V().capabilities.find(w, 0));
}

void gl_edgeflag(GL_ARGS)
{
    if (ready(x))
        glEdgeFlag(GLboolean(long_at(0, ac, av) & 0xff));
}

// The fog word chooses the fog mode; the value is the fog density.
void gl_fog(GL_ARGS)
{
    const GLenum mode = ac > 0 ? V().fogs.find(sym_at(0, ac, av), GL_LINEAR) : GL_LINEAR;
    if (!ready(x))
        return;
    glFogi(GL_FOG_MODE, GLint(mode));
    // GL uses the density in the two exponential modes only; in linear mode the value is stored
    // without visible effect. A missing value sets the density to 0.
    glFogf(GL_FOG_DENSITY, float_at(1, ac, av));
}

// The atoms are left, right, bottom, top, near and far. GL multiplies the result onto the current
// matrix instead of replacing it, so a fresh projection needs the matrix mode chosen and the
// identity loaded first.
void gl_frustum(GL_ARGS)
{
    if (ready(x))
        glFrustum(float_at(0, ac, av), float_at(1, ac, av), float_at(2, ac, av), float_at(3, ac, av),
                  float_at(4, ac, av), float_at(5, ac, av));
}

void gl_hint(GL_ARGS)
{
    const GLenum target = V().hinttargets.find(sym_at(0, ac, av), 0);
    const GLenum mode = V().hintmodes.find(sym_at(1, ac, av), GL_FASTEST);
    if (ready(x))
        glHint(target, mode);
}

void gl_lightmodel(GL_ARGS)
{
    float v[4];
    // The values follow the parameter word, so they start at atom 1. Parameters that take a single
    // number read only v[0]; the other elements are ignored by GL.
    point_4d_atom_read(v, 1, ac, av);
    if (ready(x))
        glLightModelfv(V().lightmodels.find(sym_at(0, ac, av), GL_LIGHT_MODEL_AMBIENT), v);
}

void gl_light(GL_ARGS)
{
    float v[4];
    // Values start at atom 2, after the light and the parameter. The vector form of the call
    // serves both kinds of parameter: for "spot_cutoff" GL reads only v[0], while for "position"
    // it reads all four.
    point_4d_atom_read(v, 2, ac, av);
    const GLenum param = ac > 1 ? V().lightparams.find(sym_at(1, ac, av), GL_AMBIENT) : GL_AMBIENT;
    if (ready(x))
        glLightfv(light(arg(0, ac, av)), param, v);
}

void gl_linestipple(GL_ARGS)
{
    if (ready(x))
        glLineStipple(GLint(long_at(0, ac, av, 1)), GLushort(long_at(1, ac, av, 240) & 0xffff));
}

void gl_linewidth(GL_ARGS)
{
    if (ready(x))
        glLineWidth(float_at(0, ac, av) * fsaa_scale(x));
}

void gl_loadidentity(GL_ARGS)
{
    if (ready(x))
        glLoadIdentity();
}

// Up to 16 values in GL's column order over the identity matrix.
void read_matrix(GLdouble *m, kro_int ac, t_atom *av)
{
    for (int i = 0; i < 16; ++i)
        m[i] = i < ac && av ? atom_getfloat(av + i) : (i % 5 == 0 ? 1.0 : 0.0);
}

void gl_loadmatrix(GL_ARGS)
{
    GLdouble m[16];
    read_matrix(m, ac, av);
    if (ready(x))
        glLoadMatrixd(m);
}

void gl_multmatrix(GL_ARGS)
{
    GLdouble m[16];
    read_matrix(m, ac, av);
    if (ready(x))
        glMultMatrixd(m);
}

void gl_logicop(GL_ARGS)
{
    // GL_COPY is the fallback because it writes the incoming colour unchanged, so an unknown word
    // does not alter how drawing looks.
    if (ready(x))
        glLogicOp(V().logicops.find(sym_at(0, ac, av), GL_COPY));
}

void gl_material(GL_ARGS)
{
    float v[4];
    // Values start at atom 2, after the face and the parameter. "shininess" uses only the first
    // value and the colour parameters use all four, with missing ones read as 0.
    point_4d_atom_read(v, 2, ac, av);
    const GLenum param = ac > 1 ? V().materialparams.find(sym_at(1, ac, av), GL_AMBIENT_AND_DIFFUSE)
                                : GL_AMBIENT_AND_DIFFUSE;
    if (ready(x))
        glMaterialfv(material_face(arg(0, ac, av)), param, v);
}

void gl_matrixmode(GL_ARGS)
{
    if (ready(x))
        glMatrixMode(matrix_mode(arg(0, ac, av)));
}

void gl_normal(GL_ARGS)
{
    float n[3];
    point_3d_atom_read(n, 0, ac, av);
    // Tests for a context without making it current, since switching contexts is not allowed
    // inside an open primitive. It relies on the earlier "glbegin" having made this sketch's
    // context current.
    if (x->context)
        glNormal3fv(n);
}

// Takes the same six atoms in the same order as "glfrustum" and likewise multiplies the current
// matrix.
void gl_ortho(GL_ARGS)
{
    if (ready(x))
        glOrtho(float_at(0, ac, av), float_at(1, ac, av), float_at(2, ac, av), float_at(3, ac, av),
                float_at(4, ac, av), float_at(5, ac, av));
}

void gl_pointsize(GL_ARGS)
{
    if (ready(x))
        glPointSize(float_at(0, ac, av) * fsaa_scale(x));
}

void gl_polygonmode(GL_ARGS)
{
    // With a single atom only the face is given, and the mode is fill.
    const GLenum mode = ac < 2 ? GL_FILL : polygon_mode(arg(1, ac, av));
    if (ready(x))
        glPolygonMode(material_face(arg(0, ac, av)), mode);
}

void gl_polygonoffset(GL_ARGS)
{
    if (ready(x))
        glPolygonOffset(float_at(0, ac, av), float_at(1, ac, av));
}

// Saves every attribute group on GL's attribute stack. Each push needs a matching "glpopattrib",
// because the stack has a limited depth and overflowing it raises a GL error.
void gl_pushattrib(GL_ARGS)
{
    if (ready(x))
        glPushAttrib(GL_ALL_ATTRIB_BITS);
}

void gl_popattrib(GL_ARGS)
{
    if (ready(x))
        glPopAttrib();
}

// Pushes onto the stack of the current matrix mode, so the matching pop has to run under the same
// mode to restore the same matrix.
void gl_pushmatrix(GL_ARGS)
{
    if (ready(x))
        glPushMatrix();
}

void gl_popmatrix(GL_ARGS)
{
    if (ready(x))
        glPopMatrix();
}

void gl_rect(GL_ARGS)
{
    float r[4];
    point_4d_atom_read(r, 0, ac, av);
    if (ready(x))
        glRectf(r[0], r[1], r[2], r[3]);
}

void gl_rotate(GL_ARGS)
{
    float r[4];
    point_4d_atom_read(r, 0, ac, av);
    if (ready(x))
        glRotatef(r[0], r[1], r[2], r[3]);
}

void gl_scale(GL_ARGS)
{
    float v[3];
    point_3d_atom_read(v, 0, ac, av);
    if (ready(x))
        glScalef(v[0], v[1], v[2]);
}

void gl_scissor(GL_ARGS)
{
    if (ready(x))
        glScissor(long_at(0, ac, av), long_at(1, ac, av), long_at(2, ac, av), long_at(3, ac, av));
}

void gl_shademodel(GL_ARGS)
{
    const t_atom *a = arg(0, ac, av);
    // Smooth shading needs a nonzero integer or the word "smooth". Everything else, including a
    // missing atom, gives flat shading.
    const bool smooth = a && (is_integer(a) ? atom_getlong(a) != 0 : atom_getsym(a) == V().smooth);
    if (ready(x))
        glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
}

void gl_texcoord(GL_ARGS)
{
    float t[2];
    point_2d_atom_read(t, 0, ac, av);
    // Like gl_normal, checks the context without switching to it, because it may run inside an
    // open primitive.
    if (x->context)
        glTexCoord2fv(t);
}

void gl_texenv(GL_ARGS)
{
    // The word "color" selects the environment colour and reads four floats after it. Any other
    // first word is treated as a request for the mode, which is taken from the second atom.
    const bool colour = sym_at(0, ac, av) == V().color;
    float params[4] = {0, 0, 0, 0};
    if (colour)
        point_4d_atom_read(params, 1, ac, av);
    else
        params[0] = float(ac > 1 ? V().texenvmodes.find(sym_at(1, ac, av), GL_MODULATE) : GL_MODULATE);
    if (ready(x))
        glTexEnvfv(GL_TEXTURE_ENV, colour ? GL_TEXTURE_ENV_COLOR : GL_TEXTURE_ENV_MODE, params);
}

void gl_texgen(GL_ARGS)
{
    static const GLenum coords[] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum params[] = {GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE};
    const t_atom *c = arg(0, ac, av);
    const GLenum coord = !c ? GL_S : is_integer(c) ? word_or_index(V().texgencoords, c, coords, 4, 0)
                                                   : V().texgencoords.find(atom_getsym(c), GL_S);
    // Without a second atom the generation mode is meant. Integers 0, 1 and 2 select the mode, the
    // object plane and the eye plane.
    const GLenum param = ac < 2 ? GL_TEXTURE_GEN_MODE
                                : word_or_index(V().texgenparams, arg(1, ac, av), params, 3, GL_TEXTURE_GEN_MODE);
    float values[4];
    // The mode takes an enumeration and the two planes take four coefficients, so the third atom
    // is read differently for each. As an integer, 2 is the sphere map and 3 is eye linear; other
    // integers give object linear. Only values[0] is filled for the mode, which is all GL reads.
    if (ac > 2 && param == GL_TEXTURE_GEN_MODE) {
        const t_atom *m = arg(2, ac, av);
        GLenum mode = GL_OBJECT_LINEAR;
        if (is_integer(m))
            mode = atom_getlong(m) == 2 ? GL_SPHERE_MAP : atom_getlong(m) == 3 ? GL_EYE_LINEAR : GL_OBJECT_LINEAR;
        else
            mode = V().texgenmodes.find(atom_getsym(m), GL_OBJECT_LINEAR);
        values[0] = float(mode);
    } else {
        point_4d_atom_read(values, 2, ac, av);
    }
    if (ready(x))
        glTexGenfv(coord, param, values);
}

void gl_texparameter(GL_ARGS)
{
    const GLenum param = V().texparams.find(sym_at(0, ac, av), 0);
    if (!ready(x))
        return;
    // The border colour is the one parameter here that takes four floats; the rest take one word.
    // Without a value atom those others are left as they are.
    if (param == GL_TEXTURE_BORDER_COLOR) {
        float c[4];
        point_4d_atom_read(c, 1, ac, av);
        glTexParameterfv(GL_TEXTURE_2D, param, c);
    } else if (ac > 1) {
        glTexParameteri(GL_TEXTURE_2D, param, GLint(V().texvalues.find(sym_at(1, ac, av), 0)));
    }
}

void gl_translate(GL_ARGS)
{
    float v[3];
    point_3d_atom_read(v, 0, ac, av);
    if (ready(x))
        glTranslatef(v[0], v[1], v[2]);
}

// Besides issuing the vertex, moves the sketch's pen to it, so the pen ends up at the last vertex
// of the primitive. No context switch is made, since this runs inside an open primitive.
void gl_vertex(GL_ARGS)
{
    float v[3];
    point_3d_atom_read(v, 0, ac, av);
    if (!x->context)
        return;
    glVertex3fv(v);
    std::copy(v, v + 3, x->pos);
}

void gl_viewport(GL_ARGS)
{
    // Position and size are both given in logical pixels. With FSAA active, "glviewport 0 0 200
    // 100" becomes 400 by 200 in the image, which covers the same part of the picture.
    const kro_int k = sketch_fsaa_active(x) ? 2 : 1;
    if (ready(x))
        glViewport(k * long_at(0, ac, av), k * long_at(1, ac, av), k * long_at(2, ac, av), k * long_at(3, ac, av));
}

// The nine atoms are the eye point, the point looked at and the up direction, three each. The
// result is multiplied onto the current matrix, so it normally follows an identity load in
// modelview mode.
void glu_lookat(GL_ARGS)
{
    double v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = float_at(i, ac, av);
    if (ready(x))
        gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

void glu_ortho2d(GL_ARGS)
{
    if (ready(x))
        gluOrtho2D(float_at(0, ac, av), float_at(1, ac, av), float_at(2, ac, av), float_at(3, ac, av));
}

// The atoms are the vertical field of view in degrees, the aspect ratio, and the near and far
// distances. Like "glfrustum", it multiplies the current matrix.
void glu_perspective(GL_ARGS)
{
    if (ready(x))
        gluPerspective(float_at(0, ac, av), float_at(1, ac, av), float_at(2, ac, av), float_at(3, ac, av));
}

//==============================================================================
// "glbindtexture"

// 2 raised to the bit length of n - 1, at least 4.
kro_int larger_power_of_two(kro_int n)
{
    // Doubles p until it reaches n: 5 gives 8, 8 stays 8, and 0 to 4 all give 4. The result is
    // never smaller than n, which fill_staging needs.
    kro_int p = 1;
    while (p < n)
        p <<= 1;
    return std::max<kro_int>(p, 4);
}

// Copies the image into the staging buffer, repeating the last column and row.
void fill_staging(uint32_t *buffer, kro_int bw, kro_int bh, const unsigned char *data, kro_int stride, kro_int w,
                  kro_int h)
{
    for (kro_int j = 0; j < h && j < bh; ++j) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(data + size_t(j) * stride);
        uint32_t *out = buffer + size_t(j) * bw;
        // Copies w pixels without comparing w to bw, so the caller has to pass a buffer at least
        // as wide as the image. Rounding up with larger_power_of_two ensures this.
        std::copy(row, row + w, out);
        // For an image 5 wide in a buffer 8 wide, columns 5 to 7 repeat column 4. Linear filtering
        // at the image's edge then blends with the same colour rather than with leftover buffer
        // contents.
        std::fill(out + w, out + bw, w > 0 ? row[w - 1] : 0u);
    }
    // Each row below the image copies the one above it, so the last image row, already widened,
    // spreads downwards. An image without rows skips the loop, as there is nothing to repeat.
    for (kro_int j = std::max<kro_int>(h, 1); h > 0 && j < bh; ++j)
        std::copy(buffer + size_t(j - 1) * bw, buffer + size_t(j) * bw, buffer + size_t(j) * bw);
}

// Takes a sketch_image object, pads its pixels to power-of-two sizes in the staging buffer,
// uploads them and sets the texture matrix to hide the padding. The arguments and pixels are
// checked before any GL texture state changes. One texture name is reused, so a new image replaces
// the previous one, and texturing is left enabled.
void gl_bindtexture(GL_ARGS)
{
    if (ac < 1 || !av || av[0].a_type != A_OBJ)
        return;
    t_object *image = static_cast<t_object *>(atom_getobj(av));
    // Checked before "getnative" is sent, because its result is cast straight to a native image
    // and an object of another class could not be relied on to return one.
    if (object_classname(image) != gensym("sketch_image"))
        return;
    auto *native = static_cast<t_sketch_native_image *>(object_method(image, gensym("getnative")));
    if (!native || !ready(x))
        return;
    const kro_int w = sketch_native_image_getwidth(native), h = sketch_native_image_getheight(native);
    const unsigned char *data = sketch_native_image_readdata(native);
    if (!data)
        return;
    const kro_int bw = larger_power_of_two(w), bh = larger_power_of_two(h);
    glEnable(GL_TEXTURE_2D);
    // The name is generated once and kept for later messages, which only replace its contents.
    if (!x->texallocated) {
        GLuint name = 0;
        glGenTextures(1, &name);
        x->texture = name;
        sketch_gl_report_error(x, "bindtexture: glGenTextures");
        x->texallocated = 1;
    }
    // The buffer is kept while the rounded sizes stay the same: images of 5 by 3 and 7 by 4 both
    // use 8 by 4. When the sizes change it is freed and the pointer cleared, so that the next test
    // allocates a new one.
    if (bw != x->texwidth || bh != x->texheight) {
        sysmem_freeptr(x->texbuffer);
        x->texbuffer = nullptr;
        x->texwidth = bw;
        x->texheight = bh;
    }
    // Tested apart from the size change, because a failed allocation leaves the new sizes recorded
    // with a null pointer; the next message then tries again. An 8 by 4 buffer takes 8 * 4 * 4 =
    // 128 bytes.
    if (!x->texbuffer)
        x->texbuffer = static_cast<uint32_t *>(sysmem_newptr(kro_int(int64_t(bw) * bh * 4)));
    if (!x->texbuffer) {
        error("sketch: could not allocate memory for texture");
        return;
    }
    fill_staging(x->texbuffer, bw, bh, data, sketch_native_image_getrowstride(native), w, h);
    // Must precede the parameter and upload calls, which act on whichever texture is bound.
    glBindTexture(GL_TEXTURE_2D, x->texture);
    sketch_gl_report_error(x, "bindtexture: glBindTexture");
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    sketch_gl_report_error(x, "bindtexture: glTexParameteri");
    // The format reads each 32-bit pixel as alpha in the top byte, then red, green and blue,
    // whatever the machine's byte order. GL copies the pixels during the call, so the staging
    // buffer can be refilled afterwards.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bw, bh, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, x->texbuffer);
    sketch_gl_report_error(x, "bindtexture: glTexImage2D");
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Shrinks texture coordinates so that 1 falls on the image's edge and not on the buffer's. A 5
    // by 3 image in an 8 by 4 texture is scaled by 0.625 and 0.75.
    glScalef(float(w) / float(bw), float(h) / float(bh), 1.0f);
    // The mode in force before the message is not restored: modelview is current afterwards,
    // whatever an earlier "glmatrixmode" chose.
    glMatrixMode(GL_MODELVIEW);
}

#undef GL_ARGS

// One row of the registration table, pairing a selector with its handler.
struct gl_method {
    const char *name;  // selector
    method fn;         // the function (a list of atoms)
};

// The null name in the last row ends the loop in sketch_gl_addmethods, so new messages go before
// it. Handlers must have the GL_ARGS signature, since every row is registered with the same
// argument type.
const gl_method k_gl_methods[] = {
    {"glbegin", as_method(gl_begin)}, {"glend", as_method(gl_end)}, {"glfinish", as_method(gl_finish)},
    {"glflush", as_method(gl_flush)}, {"glbindtexture", as_method(gl_bindtexture)},
    {"glblendfunc", as_method(gl_blendfunc)}, {"glclear", as_method(gl_clear)},
    {"glclearcolor", as_method(gl_clearcolor)}, {"glcleardepth", as_method(gl_cleardepth)},
    {"glclipplane", as_method(gl_clipplane)}, {"glcolor", as_method(gl_color)},
    {"glcolormask", as_method(gl_colormask)}, {"glcolormaterial", as_method(gl_colormaterial)},
    {"glcullface", as_method(gl_cullface)}, {"gldepthmask", as_method(gl_depthmask)},
    {"gldepthrange", as_method(gl_depthrange)}, {"glenable", as_method(gl_enable)},
    {"gldisable", as_method(gl_disable)}, {"gledgeflag", as_method(gl_edgeflag)}, {"glfog", as_method(gl_fog)},
    {"glfrustum", as_method(gl_frustum)}, {"glhint", as_method(gl_hint)},
    {"gllightmodel", as_method(gl_lightmodel)}, {"gllight", as_method(gl_light)},
    {"gllinestipple", as_method(gl_linestipple)}, {"gllinewidth", as_method(gl_linewidth)},
    {"glloadidentity", as_method(gl_loadidentity)}, {"glloadmatrix", as_method(gl_loadmatrix)},
    {"glmultmatrix", as_method(gl_multmatrix)}, {"gllogicop", as_method(gl_logicop)},
    {"glmaterial", as_method(gl_material)}, {"glmatrixmode", as_method(gl_matrixmode)},
    {"glnormal", as_method(gl_normal)}, {"glortho", as_method(gl_ortho)}, {"glpointsize", as_method(gl_pointsize)},
    {"glpolygonmode", as_method(gl_polygonmode)}, {"glpolygonoffset", as_method(gl_polygonoffset)},
    {"glpushattrib", as_method(gl_pushattrib)}, {"glpopattrib", as_method(gl_popattrib)},
    {"glpushmatrix", as_method(gl_pushmatrix)}, {"glpopmatrix", as_method(gl_popmatrix)},
    {"glrect", as_method(gl_rect)}, {"glrotate", as_method(gl_rotate)}, {"glscale", as_method(gl_scale)},
    {"glscissor", as_method(gl_scissor)}, {"glshademodel", as_method(gl_shademodel)},
    {"gltexcoord", as_method(gl_texcoord)}, {"gltexenv", as_method(gl_texenv)}, {"gltexgen", as_method(gl_texgen)},
    {"gltexparameter", as_method(gl_texparameter)}, {"gltranslate", as_method(gl_translate)},
    {"glvertex", as_method(gl_vertex)}, {"glviewport", as_method(gl_viewport)},
    {"glulookat", as_method(glu_lookat)}, {"gluortho2d", as_method(glu_ortho2d)},
    {"gluperspective", as_method(glu_perspective)}, {nullptr, nullptr},
};

}  // namespace

// Adds the table's messages to the class. A_GIMME passes the whole atom list unchecked, which is
// why the handlers deal with missing and mistyped atoms themselves.
void sketch_gl_addmethods(t_class *c)
{
    for (const gl_method *m = k_gl_methods; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_GIMME, 0);
    // Interned for the operations that have no message.
    for (const char *w : {"gldrawpixels", "glpixeltransfer", "glpixelzoom", "glrasterpos", "glreadpixels"})
        gensym(w);
}
