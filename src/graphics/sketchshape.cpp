// sketchshape.cpp - the sketch's pen, shapes and text. The pen is a 3-D
// position that point and line messages move; shapes are tessellated at the
// pen, turned by the stored orientation, with the stored slice counts and
// primitive; text is drawn into the offscreen image at the pen's projection,
// after which the pen moves to the end of the text.
//
// Threads: main thread only.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "graphics/sketch.h"
#include "graphics/sketchtext.h"
#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/class.h"

using kro_native::as_method;

// Scales v to length 1 in place. A zero vector is left as it is, since dividing by its length
// would fill it with NaNs.
void vector_3d_normalize(float *v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len == 0)
        return;
    for (int i = 0; i < 3; ++i)
        v[i] /= len;
}

// Takes the cross product of the edges a to b and b to c, then normalizes it. The points (0,0,0),
// (1,0,0), (1,1,0) give (0,0,1), so the normal faces a viewer who sees them run counterclockwise.
// Points on one line give a zero normal.
void point_3d_calc_normal(const float *a, const float *b, const float *c, float *n)
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    vector_3d_normalize(n);
}

namespace {

// The parameter list of an A_GIMME method. s is the selector the message came with, which lets
// arc() serve several messages from one function.
#define SHAPE_ARGS t_sketch *x, t_symbol *s, kro_int ac, t_atom *av

const double k_radians = 2.0 * M_PI / 360.0;

// The double at index, or fallback.
double dbl(kro_int index, kro_int ac, const t_atom *av, double fallback)
{
    // Callers often pass an earlier argument as the fallback, so a later size follows the first
    // one when it is left out.
    return av && index < ac ? atom_getfloat(av + index) : fallback;
}

// Ends an open primitive and makes the context current; false without one.
bool begin_drawing(t_sketch *x)
{
    // Ending the open primitive comes first because GL rejects a new glBegin, and the matrix calls
    // in shape(), between glBegin and glEnd.
    sketch_glend(x);
    return sketch_enforcecontext(x) != 0;
}

//==============================================================================
// Pen

void pen_move(SHAPE_ARGS)
{
    float d[3];
    point_3d_atom_read(d, 0, ac, av);
    // Adds to the pen, where moveto replaces it. Nothing is drawn, so no context is needed.
    for (int i = 0; i < 3; ++i)
        x->pos[i] += d[i];
}

void pen_moveto(SHAPE_ARGS)
{
    point_3d_atom_read(x->pos, 0, ac, av);
}

void pen_point(SHAPE_ARGS)
{
    float p[3];
    point_3d_atom_read(p, 0, ac, av);
    if (begin_drawing(x)) {
        glBegin(GL_POINTS);
        glVertex3fv(p);
        glEnd();
    }
    // Outside the drawing test on purpose of state: the pen reaches the point even when there is
    // no context to draw in, and segment() and polygon() do likewise.
    std::copy(p, p + 3, x->pos);
}

void segment(t_sketch *x, const float *a, const float *b)
{
    if (begin_drawing(x)) {
        glBegin(GL_LINES);
        glVertex3fv(a);
        glVertex3fv(b);
        glEnd();
    }
    // The end point becomes the pen, so successive lineto messages join into a path.
    std::copy(b, b + 3, x->pos);
}

void pen_line(SHAPE_ARGS)
{
    float d[3], from[3];
    point_3d_atom_read(d, 0, ac, av);
    std::copy(x->pos, x->pos + 3, from);
    // The argument is an offset here: from a pen at (1,0,0), the offset (0,2,0) draws to (1,2,0).
    // pen_lineto takes its argument as the end point itself.
    const float to[3] = {from[0] + d[0], from[1] + d[1], from[2] + d[2]};
    segment(x, from, to);
}

void pen_lineto(SHAPE_ARGS)
{
    float p[3], from[3];
    point_3d_atom_read(p, 0, ac, av);
    std::copy(x->pos, x->pos + 3, from);
    segment(x, from, p);
}

void pen_linesegment(SHAPE_ARGS)
{
    float a[3], b[3];
    point_3d_atom_read(a, 0, ac, av);
    // The second point starts at atom 3. The old pen position plays no part in the line, but the
    // pen still ends at b.
    point_3d_atom_read(b, 3, ac, av);
    segment(x, a, b);
}

// n corners of a polygon from the atoms, each with the normal at it.
void polygon(t_sketch *x, GLenum primitive, int n, kro_int ac, t_atom *av)
{
    // Room for four corners, so n must not exceed 4; the callers below pass 3 or 4.
    float p[4][3];
    for (int i = 0; i < n; ++i)
        point_3d_atom_read(p[i], 3 * i, ac, av);
    if (begin_drawing(x)) {
        glBegin(primitive);
        for (int i = 0; i < n; ++i) {
            float normal[3];
            // The neighbours wrap around: corner 0 of a quad uses corners 3, 0 and 1. A quad that
            // isn't flat therefore gets differing normals at its corners.
            point_3d_calc_normal(p[(i + n - 1) % n], p[i], p[(i + 1) % n], normal);
            // A triangle uses the normal at its first corner on every vertex.
            if (n == 3)
                point_3d_calc_normal(p[2], p[0], p[1], normal);
            glNormal3fv(normal);
            glVertex3fv(p[i]);
        }
        glEnd();
    }
    // The pen is left on the last corner given, whether or not anything was drawn.
    std::copy(p[n - 1], p[n - 1] + 3, x->pos);
}

// The filled and framed variants share corners, normals and pen movement; GL_LINE_LOOP draws the
// outline and closes it back to the first corner.
void pen_tri(SHAPE_ARGS) { polygon(x, GL_TRIANGLES, 3, ac, av); }
void pen_frametri(SHAPE_ARGS) { polygon(x, GL_LINE_LOOP, 3, ac, av); }
void pen_quad(SHAPE_ARGS) { polygon(x, GL_QUADS, 4, ac, av); }
void pen_framequad(SHAPE_ARGS) { polygon(x, GL_LINE_LOOP, 4, ac, av); }

//==============================================================================
// Settings

void shape_orient(SHAPE_ARGS)
{
    // Three angles in degrees about x, y and z, which shape() hands to glRotatef.
    point_3d_atom_read(x->orient, 0, ac, av);
}

void shape_slice(SHAPE_ARGS)
{
    const kro_int a = ac > 0 && av ? atom_getlong(av) : 0;
    // Counts that are left out repeat the first one: "20" sets all four to 20, "20 10" gives 20,
    // 10, 20, 20. No arguments give 0, which the shapes must cope with when they divide by a
    // count.
    for (kro_int i = 0; i < 4; ++i)
        x->slices[i] = i < ac && av ? atom_getlong(av + i) : a;
}

void shape_prim(SHAPE_ARGS)
{
    static const struct {
        const char *word;
        GLenum prim;
    } prims[] = {{"points", GL_POINTS},         {"lines", GL_LINES},          {"line_strip", GL_LINE_STRIP},
                 {"line_loop", GL_LINE_LOOP},   {"triangles", GL_TRIANGLES},  {"tri_strip", GL_TRIANGLE_STRIP},
                 {"tri_grid", GL_TRIANGLE_STRIP}, {"tri_fan", GL_TRIANGLE_FAN}, {"quads", GL_QUADS},
                 {"quad_strip", GL_QUAD_STRIP}, {"quad_grid", GL_QUAD_STRIP}, {"polygon", GL_POLYGON}};
    t_symbol *w = ac > 0 && av ? atom_getsym(av) : gensym("");
    // Set before the search, so a word missing from the table falls back to quad strips instead of
    // keeping the previous primitive.
    x->shapeprim = GL_QUAD_STRIP;
    // Symbols are compared by pointer, which relies on gensym returning the same symbol for the
    // same string.
    for (const auto &p : prims)
        if (w == gensym(p.word))
            x->shapeprim = kro_int(p.prim);
}

void text_font(SHAPE_ARGS)
{
    t_symbol *name = ac > 0 && av ? atom_getsym(av) : gensym("Sans Serif");
    // "Sans Serif", also the default without an argument, is stored as Geneva; other names are
    // kept as given.
    x->font = name == gensym("Sans Serif") ? gensym("Geneva") : name;
}

void text_fontsize(SHAPE_ARGS)
{
    // Kept as a float, but the text code cuts it to a whole number before use, so 9.7 draws as 9.
    x->fontsize = ac > 0 && av ? atom_getfloat(av) : 9.0f;
}

void text_align(SHAPE_ARGS)
{
    // The horizontal and vertical words are handled separately, and one that is left out keeps its
    // current setting.
    if (ac > 0 && av && atom_getsym(av) != gensym(""))
        x->halign = atom_getsym(av);
    if (ac > 1 && av && atom_getsym(av + 1) != gensym(""))
        x->valign = atom_getsym(av + 1);
}

//==============================================================================
// Shapes

// Draws with the pen's translation and the stored orientation.
template <typename Draw>
void shape(t_sketch *x, Draw draw)
{
    if (!begin_drawing(x))
        return;
    // GL applies the last transformation to the vertices first, so a shape turns about z, then y,
    // then x around its own centre, and is moved to the pen after that. Translating last in the
    // code would swing it around the origin instead.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(x->pos[0], x->pos[1], x->pos[2]);
    glRotatef(x->orient[0], 1, 0, 0);
    glRotatef(x->orient[1], 0, 1, 0);
    glRotatef(x->orient[2], 0, 0, 1);
    // draw has to close each glBegin it opens, because glPopMatrix is not allowed inside one. The
    // pop restores the matrix for later drawing, and the pen doesn't move.
    draw();
    glPopMatrix();
}

void arc(t_sketch *x, t_symbol *s, double rx, double ry, double start, double end)
{
    const kro_int n = x->slices[0];
    // The selector alone tells an outline from a filled shape; the frame messages are bound to the
    // same functions.
    const bool frame = s == gensym("framecircle") || s == gensym("frameellipse");
    shape(x, [&] {
        glBegin(frame ? GL_LINE_STRIP : GL_TRIANGLE_FAN);
        glNormal3f(0, 0, 1);
        // The centre comes first because a triangle fan joins it to each pair of rim points; an
        // outline has to leave it out.
        if (!frame)
            glVertex3f(0, 0, 0);
        // Runs to n inclusive, so the last point lands on the end angle: 4 slices over 0 to 360
        // give 0, 90, 180, 270 and 360, which closes the circle. With n = 0 the test avoids a
        // division by zero and leaves the start point alone.
        for (kro_int k = 0; k <= n; ++k) {
            const double a = (start + (n ? k * (end - start) / n : 0)) * k_radians;
            glNormal3f(0, 0, 1);
            glVertex3d(rx * std::cos(a), ry * std::sin(a), 0);
        }
        glEnd();
    });
}

void shape_circle(SHAPE_ARGS)
{
    const double r = dbl(0, ac, av, 1);
    arc(x, s, r, r, dbl(1, ac, av, 0), dbl(2, ac, av, 360));
}

void shape_ellipse(SHAPE_ARGS)
{
    // The vertical radius follows the horizontal one when missing, so a single argument gives a
    // circle; the angles come after both radii.
    const double rx = dbl(0, ac, av, 1);
    arc(x, s, rx, dbl(1, ac, av, rx), dbl(2, ac, av, 0), dbl(3, ac, av, 360));
}

void vertex(double nx, double ny, double nz, double u, double v, double px, double py, double pz)
{
    // Normal and texture coordinate have to precede glVertex, which takes the values current at
    // that moment.
    glNormal3d(nx, ny, nz);
    glTexCoord2d(u, v);
    glVertex3d(px, py, pz);
}

void shape_sphere(SHAPE_ARGS)
{
    // The arguments are the radius, the range around the z axis and the range from pole to pole,
    // where 0 is the +z pole and 180 the -z pole.
    const double r = dbl(0, ac, av, 1), lon0 = dbl(1, ac, av, 0) * k_radians, lon1 = dbl(2, ac, av, 360) * k_radians;
    const double lat0 = dbl(3, ac, av, 0) * k_radians, lat1 = dbl(4, ac, av, 180) * k_radians;
    const kro_int s0 = x->slices[0], s1 = x->slices[1];
    shape(x, [&] {
        // Draws one primitive for each of s1 bands. With s1 = 0 the body never runs, so the
        // divisions by s1 inside need no test, unlike those by s0.
        for (kro_int i = 0; i < s1; ++i) {
            glBegin(GLenum(x->shapeprim));
            for (kro_int j = 0; j <= s0; ++j) {
                const double th = lon0 + (s0 ? j * (lon1 - lon0) / s0 : 0);
                // Emits a pair of vertices, one on either edge of the band, which is the order
                // strips expect. The cylinder, torus, cube and planes build their bands the same
                // way.
                for (kro_int b : {i, i + 1}) {
                    const double ph = lat0 + b * (lat1 - lat0) / s1;
                    // The unit direction serves as the normal and, times r, as the position.
                    // Halfway from 0 to 180, ph is 90 degrees and the point lies on the equator
                    // with nz = 0.
                    const double nx = std::sin(ph) * std::cos(th), ny = std::sin(ph) * std::sin(th), nz = std::cos(ph);
                    vertex(nx, ny, nz, s0 ? double(j) / s0 : 0, double(b) / s1, r * nx, r * ny, r * nz);
                }
            }
            glEnd();
        }
    });
}

void shape_cylinder(SHAPE_ARGS)
{
    const double top = dbl(0, ac, av, 1), bottom = dbl(1, ac, av, top), h = std::fabs(dbl(2, ac, av, 1));
    const double a0 = dbl(3, ac, av, 0) * k_radians, a1 = dbl(4, ac, av, 360) * k_radians;
    const double c = top > bottom ? 1 - bottom / top : top < bottom ? top / bottom - 1 : 0;
    const kro_int s0 = x->slices[0], s1 = x->slices[1];
    shape(x, [&] {
        for (kro_int i = 0; i < s1; ++i) {
            glBegin(GLenum(x->shapeprim));
            for (kro_int j = 0; j <= s0; ++j) {
                const double a = a0 + (s0 ? j * (a1 - a0) / s0 : 0);
                for (kro_int b : {i, i + 1}) {
                    // t runs from 0 at the top to 1 at the bottom, so z goes from h to -h: the
                    // height argument is half the full height. Just the wall is drawn, without end
                    // caps.
                    const double t = double(b) / s1, r = t * bottom + (1 - t) * top, z = h - 2 * h * t;
                    vertex(std::cos(a), std::sin(a), c, s0 ? double(j) / s0 : 0, t, r * std::cos(a),
                           r * std::sin(a), z);
                }
            }
            glEnd();
        }
    });
}

void shape_torus(SHAPE_ARGS)
{
    // R is the distance from the centre to the middle of the tube and r the tube's radius: the
    // defaults reach from 0.75 to 1.25 in the xy plane. ph circles the tube in slices[0] steps, th
    // goes around the ring in slices[1] steps.
    const double R = dbl(0, ac, av, 1), r = dbl(1, ac, av, 0.25);
    const double p0 = dbl(2, ac, av, 0) * k_radians, p1 = dbl(3, ac, av, 360) * k_radians;
    const double t0 = dbl(4, ac, av, 0) * k_radians, t1 = dbl(5, ac, av, 360) * k_radians;
    const kro_int s0 = x->slices[0], s1 = x->slices[1];
    shape(x, [&] {
        for (kro_int i = 0; i < s1; ++i) {
            glBegin(GLenum(x->shapeprim));
            for (kro_int j = 0; j <= s0; ++j) {
                const double ph = p0 + (s0 ? j * (p1 - p0) / s0 : 0);
                for (kro_int b : {i, i + 1}) {
                    const double th = t0 + b * (t1 - t0) / s1;
                    // The normal points away from the middle of the tube, so R enters the position
                    // but not the normal.
                    vertex(std::cos(th) * std::cos(ph), std::sin(th) * std::cos(ph), std::sin(ph),
                           s0 ? double(j) / s0 : 0, double(b) / s1, std::cos(th) * (R + r * std::cos(ph)),
                           std::sin(th) * (R + r * std::cos(ph)), r * std::sin(ph));
                }
            }
            glEnd();
        }
    });
}

void shape_cube(SHAPE_ARGS)
{
    // These are half sizes: the default 1 spans -1 to 1. Y and Z follow X when left out.
    const double X = dbl(0, ac, av, 1), Y = dbl(1, ac, av, X), Z = dbl(2, ac, av, X);
    // A face gets half the slice count along either side, 20 slices making 10 by 10 cells. Below 2
    // slices n is 0, so no face is drawn and the divisions by n are not reached.
    const kro_int n = x->slices[0] / 2;
    // Face normal and the vertex at (u, v) of each face.
    auto face = [&](int f, double u, double v, double *p) {
        // a falls from 1 to -1 while b and w rise from -1 to 1. Using a on one face of an opposite
        // pair and b on the other gives the faces the same winding seen from outside, as long as
        // the sizes are positive.
        const double a = 1 - 2 * u, b = 2 * u - 1, w = 2 * v - 1;
        const double faces[6][3] = {{a * X, w * Y, Z},  {b * X, w * Y, -Z}, {a * X, -Y, w * Z},
                                    {b * X, Y, w * Z},  {-X, b * Y, w * Z}, {X, a * Y, w * Z}};
        std::copy(faces[f], faces[f] + 3, p);
    };
    static const double normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    shape(x, [&] {
        for (int f = 0; f < 6; ++f) {
            for (kro_int i = 0; i < n; ++i) {
                glBegin(GLenum(x->shapeprim));
                for (kro_int j = 0; j <= n; ++j) {
                    for (kro_int b : {i, i + 1}) {
                        const double u = double(j) / n, v = double(b) / n;
                        double p[3];
                        face(f, u, v, p);
                        vertex(normals[f][0], normals[f][1], normals[f][2], u, v, p[0], p[1], p[2]);
                    }
                }
                glEnd();
            }
        }
    });
}

// The bilinear blend of four corners (00, 10, 01, 11) at (u, v).
void blend(const double (*c)[2], double u, double v, double *p)
{
    // The four weights add up to 1: a corner's (u, v) returns that corner, and (0.5, 0.5) gives
    // the mean of all four.
    for (int k = 0; k < 2; ++k)
        p[k] = (1 - u) * (1 - v) * c[0][k] + u * (1 - v) * c[1][k] + (1 - u) * v * c[2][k] + u * v * c[3][k];
}

void shape_plane(SHAPE_ARGS)
{
    // a0 and a2 are the half widths of the top and bottom edges, a1 and a3 the half heights at the
    // left and right. One argument makes a square; "1 0.5" makes a rectangle 2 wide and 1 high.
    const double a0 = dbl(0, ac, av, 1), a1 = dbl(1, ac, av, a0), a2 = dbl(2, ac, av, a0), a3 = dbl(3, ac, av, a1);
    const double corners[4][2] = {{-a0, a1}, {a0, a3}, {-a2, -a1}, {a2, -a3}};
    const kro_int s0 = x->slices[0], s1 = x->slices[1];
    shape(x, [&] {
        for (kro_int i = 0; i < s1; ++i) {
            glBegin(GLenum(x->shapeprim));
            for (kro_int j = 0; j <= s0; ++j) {
                for (kro_int b : {i, i + 1}) {
                    const double u = s0 ? double(j) / s0 : 0, v = double(b) / s1;
                    double p[2];
                    blend(corners, u, v, p);
                    vertex(0, 0, 1, u, v, p[0], p[1], 0);
                }
            }
            glEnd();
        }
    });
}

// The corner radius of a rounded plane, clamped to the half sizes.
double rounded_radius(double r, double X, double Y)
{
    // A negative half size is not used as a limit, so the radius stays at 0 or above. A radius of
    // 0.5 with half sizes 1 and 0.2 becomes 0.2.
    r = std::max(r, 0.0);
    if (X >= 0 && r > X)
        r = X;
    if (Y >= 0 && r > Y)
        r = Y;
    return r;
}

struct Rounded {
    // The clamped corner radius, the half width, the half height and the factor that brings
    // texture coordinates into 0..1.
    double r, X, Y, T;
    // A vertex at fraction (fx, fy) of the inner rectangle moved by (ox, oy).
    void at(double fx, double fy, double ox, double oy) const
    {
        // The inner rectangle is the plane shrunk by r on its sides: with X = 1 and r = 0.1, fx
        // from 0 to 1 runs from -0.9 to 0.9. fy runs downwards from the top.
        const double px = (r - X) + fx * 2 * (X - r) + ox, py = (Y - r) - fy * 2 * (Y - r) + oy;
        // For texturing the inner rectangle counts as 1 wide and the border as r, so T = 1 / (2r +
        // 1) maps the left edge (fx = 0, ox = -r) to 0 and the right one to 1. oy is subtracted
        // because the second coordinate grows downwards.
        vertex(0, 0, 1, (r + fx + ox) * T, (r + fy - oy) * T, px, py, 0);
    }
};

void shape_roundedplane(SHAPE_ARGS)
{
    const double X = dbl(1, ac, av, 1), Y = dbl(2, ac, av, X);
    const double r = rounded_radius(dbl(0, ac, av, 0.1), X, Y);
    const Rounded q{r, X, Y, 1 / (2 * r + 1)};
    const kro_int s0 = x->slices[0], s1 = x->slices[1];
    const GLenum prim = GLenum(x->shapeprim);
    // Corners: fraction of the inner rectangle and the start angle of the arc.
    const double corners[4][3] = {{0, 0, M_PI}, {1, 0, M_PI / 2}, {1, 1, 0}, {0, 1, -M_PI / 2}};
    shape(x, [&] {
        for (int c = 0; c < 4; ++c) {
            const double fx = corners[c][0], fy = corners[c][1], start = corners[c][2];
            glBegin(GL_TRIANGLE_FAN);
            q.at(fx, fy, 0, 0);
            // Sweeps a quarter circle clockwise in 2 * s1 steps: with s1 = 4, eight steps of 11.25
            // degrees take the first corner from 180 to 90.
            for (kro_int k = 0; k <= 2 * s1; ++k) {
                const double a = start - (s1 ? 0.25 * M_PI * k / s1 : 0);
                q.at(fx, fy, q.r * std::cos(a), q.r * std::sin(a));
            }
            glEnd();
            // The edge after the corner: top, right, bottom, left.
            const kro_int steps = (c % 2 == 0) ? s0 : s1;
            // Top and bottom strips are divided by s0, the sides by s1, like the inner grid below,
            // so that vertices on the shared edges coincide.
            glBegin(prim);
            for (kro_int j = 0; j <= steps; ++j) {
                const double f = steps ? double(j) / steps : 0;
                switch (c) {
                // A pair holds a point on the inner rectangle and the one r outside it. The cases
                // run clockwise, an edge starting at the corner just drawn.
                case 0: q.at(f, 0, 0, 0), q.at(f, 0, 0, q.r); break;
                case 1: q.at(1, f, 0, 0), q.at(1, f, q.r, 0); break;
                case 2: q.at(1 - f, 1, 0, 0), q.at(1 - f, 1, 0, -q.r); break;
                default: q.at(0, 1 - f, 0, 0), q.at(0, 1 - f, -q.r, 0); break;
                }
            }
            glEnd();
        }
        // Fills the inner rectangle, the area left between the four edge strips.
        for (kro_int i = 0; i < s1; ++i) {
            glBegin(prim);
            for (kro_int j = 0; j <= s0; ++j)
                for (kro_int b : {i, i + 1})
                    q.at(s0 ? double(j) / s0 : 0, double(b) / s1, 0, 0);
            glEnd();
        }
    });
}

//==============================================================================
// Text

struct TextColour {
    float rgba[4];
};

void read_colour(void *p)
{
    // Needs a current GL context, so it is run through sketch_sys_with_context, with the colour
    // passed as an untyped pointer.
    glGetFloatv(GL_CURRENT_COLOR, static_cast<TextColour *>(p)->rgba);
}

void sketch_text(SHAPE_ARGS)
{
    t_symbol *text = ac > 0 && av ? atom_getsym(av) : gensym("");
    if (!begin_drawing(x))
        return;
    float screen[3];
    sketch_doworldtoscreen(x, x->pos, screen);
    // With full-scene antialiasing the text is placed in doubled coordinates, so the position is
    // multiplied by k on the way in and divided on the way back.
    const float k = sketch_fsaa_active(x) ? 2.0f : 1.0f;
    float px = screen[0] * k;
    sketch_platformtext(x, text, &px, screen[1] * k);
    // Just the horizontal position changes; the screen y and depth are those of the start, which
    // keeps the pen on the text's line. If drawing leaves px at 180 with k = 2, the pen goes to
    // screen x 90.
    const float back[3] = {px / k, screen[1], screen[2]};
    sketch_doscreentoworld(x, back, x->pos);
}

void *sketch_gettextinfo(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    t_symbol *text = ac > 0 && av ? atom_getsym(av) : gensym("");
    const bool fsaa = sketch_fsaa_active(x);
    const int size = int(x->fontsize) * (fsaa ? 2 : 1);
    // The ink width gets a margin of 2 pixels, or 4 at the doubled size, which the halving below
    // turns back into 2.
    kro_int w = kro_int(sketch_text_inkwidth(x->font->s_name, size, text->s_name)) + (fsaa ? 4 : 2);
    if (fsaa)
        w = kro_int((w + 0.5) * 0.5);
    t_atom out[2];
    atom_setlong(out, w);
    // The second value is the font size, cut to a whole number and not doubled; it isn't a
    // measured height.
    atom_setlong(out + 1, kro_int(x->fontsize));
    // The answer, width then size, travels through rv as an array object, which is why the table
    // registers this method as A_GIMMEBACK.
    atom_setobj(rv, atomarray_new(2, out));
    return nullptr;
}

#undef SHAPE_ARGS

struct shape_method {
    const char *name;  // selector
    method fn;         // the function
    int type;          // argument code
};

// The row with the null name ends the loop in sketch_shape_addmethods, so it has to stay last.
const shape_method k_shape_methods[] = {
    {"move", as_method(pen_move), A_GIMME},
    {"moveto", as_method(pen_moveto), A_GIMME},
    {"point", as_method(pen_point), A_GIMME},
    {"line", as_method(pen_line), A_GIMME},
    {"lineto", as_method(pen_lineto), A_GIMME},
    {"linesegment", as_method(pen_linesegment), A_GIMME},
    {"quad", as_method(pen_quad), A_GIMME},
    {"framequad", as_method(pen_framequad), A_GIMME},
    {"tri", as_method(pen_tri), A_GIMME},
    {"frametri", as_method(pen_frametri), A_GIMME},
    {"shapeorient", as_method(shape_orient), A_GIMME},
    {"shapeslice", as_method(shape_slice), A_GIMME},
    {"shapeprim", as_method(shape_prim), A_GIMME},
    {"circle", as_method(shape_circle), A_GIMME},
    {"framecircle", as_method(shape_circle), A_GIMME},
    {"ellipse", as_method(shape_ellipse), A_GIMME},
    {"frameellipse", as_method(shape_ellipse), A_GIMME},
    {"sphere", as_method(shape_sphere), A_GIMME},
    {"cylinder", as_method(shape_cylinder), A_GIMME},
    {"torus", as_method(shape_torus), A_GIMME},
    {"cube", as_method(shape_cube), A_GIMME},
    {"plane", as_method(shape_plane), A_GIMME},
    {"roundedplane", as_method(shape_roundedplane), A_GIMME},
    {"text", as_method(sketch_text), A_GIMME},
    {"textalign", as_method(text_align), A_GIMME},
    {"font", as_method(text_font), A_GIMME},
    {"fontsize", as_method(text_fontsize), A_GIMME},
    {"gettextinfo", as_method(sketch_gettextinfo), A_GIMMEBACK},
    {nullptr, nullptr, 0},
};

}  // namespace

kro_int sketch_platformtext(t_sketch *x, t_symbol *text, float *px, float y)
{
    // Opaque black is the colour when there is no context to ask for the current one.
    TextColour colour = {{0, 0, 0, 1}};
    if (x->context)
        sketch_sys_with_context(x->context, read_colour, &colour);
    // The size is cut to a whole number before doubling, so 9.7 becomes 18 and not 19.
    // sketch_gettextinfo computes it the same way, which keeps measured and drawn text in step.
    const int size = int(x->fontsize) * (sketch_fsaa_active(x) ? 2 : 1);
    const t_sketch_text_place place = {x->halign->s_name, x->valign->s_name, sketch_fsaa_active(x) != 0};
    return sketch_text_draw(x->offscreen, x->font->s_name, size, text->s_name, colour.rgba, place, px, y);
}

void sketch_shape_addmethods(t_class *c)
{
    for (const shape_method *m = k_shape_methods; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
}
