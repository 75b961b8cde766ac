// sketch.cpp - the sketch's life cycle, attributes, default modes, GL error
// lines, projections and pixel messages (sketch.h tells the whole story).
#include "graphics/sketch.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"

using kro_native::as_method;

// Keeps an OpenGL drawing surface in a native offscreen image and publishes it as the class
// "sketch". sketch_init has to run before sketch_new, which allocates from the class pointer set
// there. Setting the size, depth buffer, quality or default mode, or switching antialiasing, ends
// in sketch_rebuild, which drops the context and offscreen, makes new ones and applies the default
// mode, so earlier drawing is lost. With antialiasing in effect the offscreen is twice the logical
// width and height, and the coordinate and pixel messages convert between the two. GL calls get
// their current context from sketch_enforcecontext or sketch_sys_with_context.
#define CS _common_symbols
#define OFF(field) kro_int(offsetof(t_sketch, field))

static std::once_flag s_sketch_once;
static t_class *s_sketch_class = nullptr;  // "sketch", made once by sketch_init

//==============================================================================
// Argument readers and small helpers

static void point_atom_read(float *p, kro_int n, kro_int index, kro_int ac, t_atom *av)
{
    // Missing atoms read as 0 instead of leaving p unset: with n 3, index 1 and ac 3, p gets atoms
    // 1 and 2, and p[2] is 0.
    for (kro_int i = 0; i < n; ++i)
        p[i] = (av && index + i < ac) ? atom_getfloat(av + index + i) : 0.0f;
}

void point_2d_atom_read(float *p, kro_int index, kro_int ac, t_atom *av) { point_atom_read(p, 2, index, ac, av); }
void point_3d_atom_read(float *p, kro_int index, kro_int ac, t_atom *av) { point_atom_read(p, 3, index, ac, av); }
void point_4d_atom_read(float *p, kro_int index, kro_int ac, t_atom *av) { point_atom_read(p, 4, index, ac, av); }

kro_int sketch_fsaa_active(t_sketch *x)
{
    // fsaa holds the attribute and nofsaa overrides it without erasing it, so code that scales
    // coordinates must ask here and not read fsaa alone.
    return x->fsaa && !x->nofsaa ? 1 : 0;
}

// A result atom holding a new atom array of n floats.
static void set_float_result(t_atom *rv, const float *v, int n)
{
    // Room for four floats, so n must not exceed 4; the callers pass 3 for points and 4 for
    // colours.
    t_atom atoms[4];
    for (int i = 0; i < n; ++i)
        atom_setfloat(atoms + i, v[i]);
    atom_setobj(rv, atomarray_new(n, atoms));
}

//==============================================================================
// Contexts and GL errors

kro_int sketch_enforcecontext(t_sketch *x)
{
    // A rebuild that failed leaves no context. The 0 tells the caller to make no GL calls.
    if (!x->context)
        return 0;
    sketch_setcontext_sys(x->context);
    sketch_sys_willdraw(x->context);
    return 1;
}

void sketch_glend(t_sketch *x)
{
    // glEnd has to reach the context in which the primitive was begun, hence the switch first. The
    // flag is cleared even without a context, so an open primitive is not remembered beyond its
    // context.
    if (x->inbegin && x->context) {
        sketch_enforcecontext(x);
        glEnd();
    }
    x->inbegin = 0;
}

void sketch_gl_report_error(t_sketch *x, const char *label)
{
    // glGetError hands back one recorded error and clears it, and one is read per call. The label
    // therefore tells where an error was noticed; the cause may be an earlier GL call that nobody
    // checked.
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR)
        return;
    char prefix[256];
    if (label)
        snprintf(prefix, sizeof prefix, "sketch - %s:", label);
    else
        snprintf(prefix, sizeof prefix, "sketch: ");
    switch (code) {
    case GL_INVALID_ENUM: error("%s: GL Error: Invalid enumeration", prefix); break;
    case GL_INVALID_VALUE: error("%s: GL Error: Invalid value", prefix); break;
    case GL_INVALID_OPERATION: error("%s: GL Error: Invalid operation", prefix); break;
    case GL_STACK_OVERFLOW: error("%s: GL Error: Stack overflow", prefix); break;
    case GL_STACK_UNDERFLOW: error("%s: GL Error: Stack underflow", prefix); break;
    case GL_OUT_OF_MEMORY: error("%s: GL Error: Out of memory", prefix); break;
    default: error("%s: GL Error: %d, hex %x", prefix, int(code), unsigned(code)); break;
    }
}

//==============================================================================
// Default modes

static void apply_mode(t_sketch *x, kro_int mode)
{
    // Modes are 0 for 2D, 1 for 3D with perspective and 2 for 3D without it. The mode is stored
    // only after this check, so without a context the messages leave defaultmode as it was.
    if (!sketch_enforcecontext(x))
        return;
    x->defaultmode = mode;
    // The logical size is enough here, since doubling both sides cancels out. A context exists
    // only if both sides were at least 1, so the height is not 0. A 64 by 32 sketch gives 2, and
    // the orthographic view then spans -2 to 2 across and -1 to 1 upwards.
    const double aspect = double(x->width) / double(x->height);
    // Two offscreen pixels make one logical pixel under antialiasing, so points and lines keep
    // their apparent size.
    const float size = sketch_fsaa_active(x) ? 2.0f : 1.0f;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    sketch_gl_report_error(x, "sketch poly_mode");
    glPointSize(size);
    glLineWidth(size);
    sketch_gl_report_error(x, "pointsize/linewidth");
    if (mode == 0)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    sketch_gl_report_error(x, "depthtest");
    glDisable(GL_FOG);
    sketch_gl_report_error(x, "fog");
    // Texturing ends up off again. The block sets the environment and the parameters of whichever
    // texture is bound at this moment.
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glDisable(GL_TEXTURE_2D);
    sketch_gl_report_error(x, "texture");
    glColor4fv(x->color);
    glShadeModel(GL_SMOOTH);
    if (mode == 0) {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_NORMALIZE);
    } else {
        // Two-sided lighting also lights faces seen from behind, and GL_NORMALIZE restores unit
        // normals after the modelview matrix has scaled them.
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        // Under lighting the material decides the colour, not glColor, unless colour material is
        // enabled, so the current colour is stored there as well.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, x->color);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, x->color);
    }
    sketch_gl_report_error(x, "lighting/shading");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The eye set below stands 2 away from the origin, and 2 * tan(26.5 degrees) is about 1. The
    // perspective view thus shows about -1 to 1 vertically in the plane z = 0, the same as the
    // orthographic one.
    if (mode == 1)
        gluPerspective(53.0, aspect, 0.1, 100.0);
    else
        glOrtho(-aspect, aspect, -1.0, 1.0, -1.0, 100.0);
    // The modelview matrix stays selected, so later transforms do not change the projection by
    // accident.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 2, 0, 0, 0, 0, 1, 0);
    sketch_gl_report_error(x, "camera/view/lookat");
    // Switching the mode also wipes the picture to white, and default2d, default3d and ortho3d do
    // so too, as they all come through here.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // This state also matters outside GL: sketch_copypixels reads it and blends its copy while it
    // is on.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

static void sketch_default2d(t_sketch *x) { apply_mode(x, 0); }
static void sketch_default3d(t_sketch *x) { apply_mode(x, 1); }
static void sketch_ortho3d(t_sketch *x) { apply_mode(x, 2); }

//==============================================================================
// Life cycle

static void delete_texture(void *p)
{
    auto *x = static_cast<t_sketch *>(p);
    GLuint name = x->texture;
    glDeleteTextures(1, &name);
    sketch_gl_report_error(x, "glDeleteTextures");
}

// Frees the stroke, the texture, the context and the offscreen.
static void free_drawing(t_sketch *x)
{
    // The order matters: the texture can only be deleted while its context lives, and the context
    // goes before the offscreen it was created on. Clearing the fields lets later null checks work
    // when a rebuild fails to make replacements.
    sketch_stroke_discard(x);
    if (x->texallocated && x->context)
        sketch_sys_with_context(x->context, delete_texture, x);
    sysmem_freeptr(x->texbuffer);
    x->texbuffer = nullptr;
    x->texallocated = 0;
    x->texture = 0;
    x->texwidth = x->texheight = 0;
    sketch_destroy_context(x->context);
    x->context = nullptr;
    sketch_native_image_free(x->offscreen);
    x->offscreen = nullptr;
    x->inbegin = 0;
}

void sketch_rebuild(t_sketch *x)
{
    // The old drawing goes first, so it is lost even when the new offscreen or context cannot be
    // made.
    free_drawing(x);
    // The doubled sides are computed in 64 bits and checked before they are narrowed: 1024 by 768
    // with antialiasing asks for 2048 by 1536. The size attribute passes its values on unchecked,
    // so this is where bad sizes are caught.
    const int64_t scale = sketch_fsaa_active(x) ? 2 : 1;
    const int64_t w = x->width * scale, h = x->height * scale;
    const bool fits = w >= 1 && h >= 1 && w <= SKETCH_NATIVE_IMAGE_MAXSIDE && h <= SKETCH_NATIVE_IMAGE_MAXSIDE;
    x->offscreen = fits ? sketch_native_image_new(kro_int(w), kro_int(h)) : nullptr;
    if (!x->offscreen) {
        error("sketch: could not create offscreen");
    } else {
        t_sketch_context_options options = {(x->depthbuffer ? SKETCH_CONTEXT_DEPTH : 0) |
                                                (x->quality > 0 ? SKETCH_CONTEXT_SOFTWARE : 0),
                                            0, 0};
        x->context = sketch_create_context(x->offscreen, &options);
    }
    // Without an offscreen the context is still null from free_drawing, so both errors are
    // printed. The object stays alive, and its GL messages then test for the missing context.
    if (!x->context) {
        error("sketch: could not create context");
        return;
    }
    // Values other than 1 and 2 become 0, and apply_mode writes that back: setting defaultmode to
    // 7 leaves it at 0 once a context exists.
    apply_mode(x, x->defaultmode == 1 || x->defaultmode == 2 ? x->defaultmode : 0);
}

void *sketch_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_sketch *>(object_alloc(s_sketch_class));
    if (!x)
        return nullptr;
    // Each side defaults to 32 and is held to 8..2048, so a lone argument of 4 gives 8 by 32.
    x->width = std::clamp<kro_int>(ac > 0 && av ? atom_getlong(av) : 32, 8, 2048);
    x->height = std::clamp<kro_int>(ac > 1 && av ? atom_getlong(av + 1) : 32, 8, 2048);
    x->color[3] = 1;
    std::fill(x->slices, x->slices + 4, 40);
    x->shapeprim = GL_QUAD_STRIP;
    x->colormaterial = 1;
    x->autonormals = 1;
    x->font = gensym("Geneva");
    x->fontsize = 9;
    x->halign = gensym("left");
    x->valign = gensym("bottom");
    x->depthbuffer = 1;
    x->fsaa = 1;
    // Comes after the defaults because it reads the size, antialiasing, depth buffer and colour.
    // It also frees the old drawing first, and the pointers for that are not set here, so it
    // relies on object_alloc returning cleared memory. If it fails, the object is still returned,
    // without a context.
    sketch_rebuild(x);
    return x;
}

void sketch_free(t_sketch *x)
{
    free_drawing(x);
}

//==============================================================================
// Attributes

static kro_int set_size(t_sketch *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    // One number makes a square: 64 gives 64 by 64. The 8..2048 range of sketch_new is not
    // applied; a size that does not fit makes sketch_rebuild report an error and leave the sketch
    // without an offscreen.
    x->width = atom_getlong(av);
    x->height = ac > 1 ? atom_getlong(av + 1) : x->width;
    sketch_rebuild(x);
    return 0;
}

static kro_int get_fsaa(t_sketch *x, t_object *attr, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    // Reports the state in effect, not the stored field: while nofsaa is set this gives 0 even if
    // fsaa is 1.
    atom_setlong(*av, sketch_fsaa_active(x));
    return 0;
}

static kro_int set_fsaa(t_sketch *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    x->fsaa = atom_getlong(av) != 0;
    // While nofsaa is set the scale cannot change, so the value is only stored and the drawing
    // survives. It takes effect when nofsaa is cleared.
    if (!x->nofsaa)
        sketch_rebuild(x);
    return 0;
}

// Setters of "depthbuffer" and "quality" (a flag) and "defaultmode" (as is).
static kro_int sketch_set_field(t_sketch *x, kro_int *field, bool flag, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    // A flag is reduced to 0 or 1, so 5 is stored as 1, while defaultmode keeps its number for
    // sketch_rebuild to check.
    const kro_int v = atom_getlong(av);
    *field = flag ? v != 0 : v;
    // Rebuilds even when the value is the same as before, so setting it again still clears the
    // drawing.
    sketch_rebuild(x);
    return 0;
}

static kro_int set_depthbuffer(t_sketch *x, t_object *, kro_int ac, t_atom *av)
{
    return sketch_set_field(x, &x->depthbuffer, true, ac, av);
}

static kro_int set_quality(t_sketch *x, t_object *, kro_int ac, t_atom *av)
{
    return sketch_set_field(x, &x->quality, true, ac, av);
}

static kro_int set_defaultmode(t_sketch *x, t_object *, kro_int ac, t_atom *av)
{
    return sketch_set_field(x, &x->defaultmode, false, ac, av);
}

static void sketch_add_attributes(t_class *c)
{
    // The attribute covers two longs from width on, so height must stay directly behind width in
    // t_sketch.
    class_addattr(c, attr_offset_array_new("size", CS->s_long, 2, 0, nullptr, as_method(set_size), 0, OFF(width)));
    class_addattr(c, attr_offset_new("fsaa", CS->s_long, 0, as_method(get_fsaa), as_method(set_fsaa), OFF(fsaa)));
    class_addattr(c, attr_offset_new("depthbuffer", CS->s_long, 0, nullptr, as_method(set_depthbuffer), OFF(depthbuffer)));
    class_addattr(c, attr_offset_new("quality", CS->s_long, 0, nullptr, as_method(set_quality), OFF(quality)));
    class_addattr(c, attr_offset_new("defaultmode", CS->s_long, 0, nullptr, as_method(set_defaultmode), OFF(defaultmode)));
}

//==============================================================================
// Code-only messages

static void *sketch_getoffscreen(t_sketch *x)
{
    // glFinish waits until pending GL commands have reached the image, so the caller sees finished
    // pixels. The sketch still owns the image, and the next rebuild frees it, so the pointer must
    // not be kept.
    if (x->context)
        sketch_sys_with_context(x->context, [](void *) { glFinish(); }, nullptr);
    return x->offscreen;
}

static void sketch_nofsaa(t_sketch *x, kro_int n)
{
    // Compared as truth values: going from 1 to 5 is no change and does not cost the drawing.
    if ((n != 0) == (x->nofsaa != 0))
        return;
    x->nofsaa = n != 0;
    sketch_rebuild(x);
}

static void sketch_setcontext(t_sketch *x)
{
    sketch_enforcecontext(x);
}

static void sketch_restorecontext(t_sketch *x) {}

//==============================================================================
// Projections

namespace {

// Snapshot of the GL state that gluProject and gluUnProject need. read_projection fills it while
// the context is current, and the arithmetic can then run outside it.
struct Projection {
    GLint viewport[4];
    GLdouble modelview[16], projection[16];
};

void read_projection(void *p)
{
    auto *pr = static_cast<Projection *>(p);
    glGetIntegerv(GL_VIEWPORT, pr->viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, pr->modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, pr->projection);
}

}  // namespace

kro_int sketch_doworldtoscreen(t_sketch *x, const float *world, float *screen)
{
    // Cleared before anything can fail, because sketch_worldtoscreen puts these values into its
    // result even when -1 comes back.
    screen[0] = screen[1] = screen[2] = 0;
    if (!x->context)
        return -1;
    Projection pr;
    sketch_sys_with_context(x->context, read_projection, &pr);
    GLdouble wx, wy, wz;
    if (!gluProject(world[0], world[1], world[2], pr.modelview, pr.projection, pr.viewport, &wx, &wy, &wz))
        return -1;
    // GL counts y upwards from the bottom while the sketch counts downwards from the top: in a
    // viewport 100 high, a window y of 30 becomes 70.
    const double v = pr.viewport[3];
    if (sketch_fsaa_active(x)) {
        screen[0] = float(int((wx + 0.5) * 0.5));
        screen[1] = float(int((v - wy) + 0.5) * 0.5);
    } else {
        screen[0] = float(wx);
        screen[1] = float(v - wy);
    }
    screen[2] = float(wz);
    return 0;
}

kro_int sketch_doscreentoworld(t_sketch *x, const float *screen, float *world)
{
    world[0] = world[1] = world[2] = 0;
    if (!x->context)
        return -1;
    Projection pr;
    sketch_sys_with_context(x->context, read_projection, &pr);
    // Logical coordinates are scaled to offscreen pixels before y is flipped: with antialiasing in
    // a sketch 100 high, v is 200, and a y of 10 becomes 200 - 20 = 180.
    const double v = pr.viewport[3], k = sketch_fsaa_active(x) ? 2.0 : 1.0;
    GLdouble ox, oy, oz;
    // screen[2] is a window depth, by default 0 at the near plane and 1 at the far one. The call
    // fails when the matrices cannot be inverted, and world then stays at zeros.
    if (!gluUnProject(k * screen[0], v - k * screen[1], screen[2], pr.modelview, pr.projection, pr.viewport, &ox,
                      &oy, &oz))
        return -1;
    world[0] = float(ox), world[1] = float(oy), world[2] = float(oz);
    return 0;
}

static void *sketch_worldtoscreen(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    float world[3], screen[3];
    point_3d_atom_read(world, 0, ac, av);
    const kro_int result = sketch_doworldtoscreen(x, world, screen);
    set_float_result(rv, screen, 3);
    // The status travels in the returned pointer value, 0 or -1; the coordinates are in rv.
    return reinterpret_cast<void *>(kro_word(result));
}

static void *sketch_screentoworld(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    const float origin[3] = {0, 0, 0};
    float screen[3], world[3];
    // Missing coordinates default to the place where the world origin appears. With only x and y
    // given, the point therefore lies at the origin's depth: in the default view, the centre of
    // the sketch gives about 0 0 0.
    sketch_doworldtoscreen(x, origin, screen);
    for (kro_int i = 0; i < 3 && i < ac && av; ++i)
        screen[i] = atom_getfloat(av + i);
    const kro_int result = sketch_doscreentoworld(x, screen, world);
    set_float_result(rv, world, 3);
    return reinterpret_cast<void *>(kro_word(result));
}

namespace {

// Carries the request into the callback and the depth back out; x and y are logical pixels.
struct DepthRead {
    float x, y, depth;
    bool fsaa;
};

void read_depth(void *p)
{
    auto *d = static_cast<DepthRead *>(p);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float k = d->fsaa ? 2.0f : 1.0f;
    glReadPixels(GLint(d->x * k), GLint(viewport[3] - d->y * k), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d->depth);
}

}  // namespace

static void *sketch_depthatpixel(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    float p[2];
    point_2d_atom_read(p, 0, ac, av);
    // The depth stays 0 when there is no context. By GL's default clear value, a pixel where
    // nothing was drawn reads 1 instead.
    DepthRead d = {p[0], p[1], 0.0f, sketch_fsaa_active(x) != 0};
    if (x->context)
        sketch_sys_with_context(x->context, read_depth, &d);
    atom_setfloat(rv, d.depth);
    return nullptr;
}

//==============================================================================
// Pixels

static void read_logical_pixel(t_sketch *x, kro_int px, kro_int py, float *rgba)
{
    // At single size a failed read, such as one the image rejects, gives opaque black.
    if (!sketch_fsaa_active(x)) {
        if (sketch_native_image_getpixelfloat(x->offscreen, px, py, rgba) != 0)
            rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = 1;
        return;
    }
    std::fill(rgba, rgba + 4, 0.0f);
    // Averages the 2 by 2 block behind a logical pixel; bit 0 of k picks the column and bit 1 the
    // row. Pixel 3, 5 covers 6, 10 and 7, 10 and 6, 11 and 7, 11, and one white pixel among three
    // black ones gives 0.25.
    for (int k = 0; k < 4; ++k) {
        float one[4] = {0, 0, 0, 1};
        sketch_native_image_getpixelfloat(x->offscreen, 2 * px + (k & 1), 2 * py + (k >> 1), one);
        for (int i = 0; i < 4; ++i)
            rgba[i] += one[i];
    }
    for (int i = 0; i < 4; ++i)
        rgba[i] *= 0.25f;
}

static void *sketch_getpixel(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    float rgba[4];
    const kro_int px = ac > 0 && av ? atom_getlong(av) : 0, py = ac > 1 && av ? atom_getlong(av + 1) : 0;
    read_logical_pixel(x, px, py, rgba);
    set_float_result(rv, rgba, 4);
    return nullptr;
}

static void sketch_setpixel(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av)
{
    const kro_int px = ac > 0 && av ? atom_getlong(av) : 0, py = ac > 1 && av ? atom_getlong(av + 1) : 0;
    float c[4] = {0, 0, 0, 1};
    // Colour starts at the third atom, and missing parts keep opaque black as their default: "3 5
    // 1" sets pixel 3, 5 to red with alpha 1.
    for (kro_int i = 0; i < 4 && i + 2 < ac && av; ++i)
        c[i] = atom_getfloat(av + 2 + i);
    if (!sketch_fsaa_active(x)) {
        sketch_native_image_setpixelfloat(x->offscreen, px, py, c[0], c[1], c[2], c[3]);
        return;
    }
    // Fills the whole 2 by 2 block, so the average taken by sketch_getpixel comes back as the same
    // colour.
    for (int k = 0; k < 4; ++k)
        sketch_native_image_setpixelfloat(x->offscreen, 2 * px + (k & 1), 2 * py + (k >> 1), c[0], c[1], c[2], c[3]);
}

namespace {

// The destination's GL state that steers a copy: whether to blend, and the current colour, of
// which only the alpha is used.
struct BlendState {
    GLboolean blend;
    GLfloat colour[4];
};

void read_blend(void *p)
{
    auto *b = static_cast<BlendState *>(p);
    b->blend = glIsEnabled(GL_BLEND);
    glGetFloatv(GL_CURRENT_COLOR, b->colour);
}

}  // namespace

static void sketch_copypixels(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || av[0].a_type != A_OBJ || !x->context)
        return;
    t_object *source = static_cast<t_object *>(atom_getobj(av));
    // Only the two classes named here are accepted as a source; others are ignored silently. The
    // test also justifies the later cast of the source to t_sketch.
    const bool sketchsource = object_classname(source) == gensym("sketch");
    if (!sketchsource && object_classname(source) != gensym("sketch_image"))
        return;
    // For a sketch this runs sketch_getoffscreen, so the source's pending GL drawing is finished
    // before its pixels are copied.
    auto *from = static_cast<t_sketch_native_image *>(object_method(source, gensym("getnative")));
    // Numbers not given stay 0, the width and height included.
    kro_int v[6] = {0, 0, 0, 0, 0, 0};  // dx, dy, sx, sy, w, h
    for (kro_int i = 0; i < 6 && i + 1 < ac; ++i)
        v[i] = atom_getlong(av + 1 + i);
    BlendState b = {GL_FALSE, {0, 0, 0, 1}};
    sketch_sys_with_context(x->context, read_blend, &b);
    const bool d = sketch_fsaa_active(x);
    kro_int flags = 0;
    if (sketchsource) {
        // If just one side is doubled, a flag says which, and the numbers stay logical. If both
        // are, a plain copy with all six numbers doubled does it: 10 10 0 0 32 32 becomes 20 20 0
        // 0 64 64.
        const bool sa = sketch_fsaa_active(reinterpret_cast<t_sketch *>(source));
        if (sa != d)
            flags = sa ? SKETCH_COPY_SRCDOUBLE : SKETCH_COPY_DSTDOUBLE;
        else if (sa)
            for (kro_int &e : v)
                e *= 2;
        if (b.blend)
            flags |= SKETCH_COPY_BLEND | SKETCH_COPY_CONSTALPHA;
    } else {
        // A sketch_image is taken at its own size, so only the destination can be doubled. It
        // blends without the constant alpha flag that a sketch source gets.
        flags = d ? SKETCH_COPY_DSTDOUBLE : 0;
        if (b.blend)
            flags |= SKETCH_COPY_BLEND;
    }
    // Width and height are passed twice, for destination and source, so both rectangles have the
    // same numbers.
    sketch_native_image_copypixels(x->offscreen, from, flags, v[0], v[1], v[4], v[5], v[2], v[3], v[4], v[5],
                                   b.colour[3]);
}

//==============================================================================
// Class

namespace {

struct sketch_method {
    const char *name;  // selector
    method fn;         // the function
    int type;          // argument code
    int arg;           // a second argument code, or 0
};

// The row with a null name ends the loop in sketch_init, so new rows must go above it. "getnative"
// shares its function with "getoffscreen" and is the selector sketch_copypixels sends to its
// source.
const sketch_method k_sketch_methods[] = {
    {"getoffscreen", as_method(sketch_getoffscreen), A_CANT, 0},
    {"getnative", as_method(sketch_getoffscreen), A_CANT, 0},
    {"nofsaa", as_method(sketch_nofsaa), A_CANT, 0},
    {"default2d", as_method(sketch_default2d), A_GIMME, 0},
    {"default3d", as_method(sketch_default3d), A_GIMME, 0},
    {"ortho3d", as_method(sketch_ortho3d), A_GIMME, 0},
    {"setcontext", as_method(sketch_setcontext), A_GIMME, 0},
    {"restorecontext", as_method(sketch_restorecontext), A_GIMME, 0},
    {"worldtoscreen", as_method(sketch_worldtoscreen), A_GIMMEBACK, 0},
    {"screentoworld", as_method(sketch_screentoworld), A_GIMMEBACK, 0},
    {"depthatpixel", as_method(sketch_depthatpixel), A_GIMMEBACK, 0},
    {"getpixel", as_method(sketch_getpixel), A_GIMMEBACK, 0},
    {"setpixel", as_method(sketch_setpixel), A_GIMME, 0},
    {"copypixels", as_method(sketch_copypixels), A_GIMME, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

void sketch_init(void)
{
    // Later calls do nothing. That also holds after class_new fails: the early return uses up the
    // flag, s_sketch_class stays null, and the image and stroke classes are not set up.
    std::call_once(s_sketch_once, [] {
        sketch_sys_init();
        t_class *c = class_new("sketch", as_method(sketch_new), as_method(sketch_free), kro_int(sizeof(t_sketch)),
                               nullptr, A_GIMME, 0);
        if (!c)
            return;
        class_obexoffset_set(c, OFF(obex));
        for (const sketch_method *m = k_sketch_methods; m->name; m++)
            class_addmethod(c, m->fn, m->name, m->type, m->arg);
        // The other parts of the sketch add their messages to the same class before it is
        // registered.
        sketch_gl_addmethods(c);
        sketch_shape_addmethods(c);
        sketch_stroke_addmethods(c);
        sketch_add_attributes(c);
        class_register(CS->s_nobox, c);
        s_sketch_class = c;
        sketch_image_init();
        sketch_stroke_init();
    });
}
