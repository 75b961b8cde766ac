// bench_sketch.cpp - frames per second of a sketch (bench/README.md has the
// figures).
//
// One frame: a 256 x 256 sketch without FSAA is cleared, 1,000 shapes are
// drawn ("circle", "quad" and "linesegment" in turn, sent as messages with
// atoms the way a plug-in sends them) and the pixels are read back. The
// yardstick makes the same GL calls directly in an EGL context with the same
// framebuffer and the same read-back.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "app/startup.h"
#include "graphics/sketch.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"

namespace {

constexpr int k_side = 256;
constexpr int k_shapes = 1000;

// Where the shapes go: a fixed pseudo-random scatter.
struct Place {
    // The fields are filled by position in places(). x and y are the circle's centre, a corner of
    // the quad or the start of the line; r is the circle's radius, the quad's side or the line's
    // extent on both axes; g sets red, and blue as 1 - g.
    float x, y, r, g;
};

// The seed is fixed, so each call returns the same list and both benchmarks draw the same shapes.
std::vector<Place> places()
{
    std::vector<Place> out;
    uint32_t seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps modulo 2^32. The top 24 bits become a fraction in [0, 1),
        // which a float holds exactly: the first seed is 87628868, shifted to 342300, which gives
        // about 0.0204 and so a first x of about -0.959.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < k_shapes; ++i)
        out.push_back({next() * 2 - 1, next() * 2 - 1, 0.02f + next() * 0.08f, next()});
    return out;
}

struct Message {
    t_symbol *selector;
    std::vector<t_atom> atoms;
};

// Every value becomes a float atom, whole numbers too. An empty list gives a message with no
// atoms, as "glclear" needs.
void add(std::vector<Message> &frame, const char *selector, std::initializer_list<float> values)
{
    Message m{gensym(selector), {}};
    for (float v : values) {
        t_atom a;
        atom_setfloat(&a, v);
        m.atoms.push_back(a);
    }
    frame.push_back(m);
}

// The messages of one frame.
std::vector<Message> frame_messages()
{
    std::vector<Message> frame;
    add(frame, "glclear", {});
    const std::vector<Place> ps = places();
    for (int i = 0; i < k_shapes; ++i) {
        const Place &p = ps[size_t(i)];
        add(frame, "glcolor", {p.g, 0.2f, 1 - p.g});
        switch (i % 3) {
        case 0:
            // "circle" carries only a radius, so its centre has to be set by the "moveto" before
            // it.
            add(frame, "moveto", {p.x, p.y, 0});
            add(frame, "circle", {p.r});
            break;
        case 1:
            add(frame, "quad", {p.x, p.y, 0, p.x + p.r, p.y, 0, p.x + p.r, p.y + p.r, 0, p.x, p.y + p.r, 0});
            break;
        default:
            add(frame, "linesegment", {p.x, p.y, 0, p.x + p.r, p.y - p.r, 0});
            break;
        }
    }
    return frame;
}

t_sketch *make_sketch()
{
    kro_startup_kernel();
    t_atom size[2];
    atom_setlong(size, k_side);
    atom_setlong(size + 1, k_side);
    auto *x = static_cast<t_sketch *>(object_new_typed(_common_symbols->s_nobox, gensym("sketch"), 2, size));
    object_method(x, gensym("nofsaa"), kro_word(1));
    return x;
}

void BM_Sketch(benchmark::State &state)
{
    t_sketch *x = make_sketch();
    // Built once after make_sketch() has started the kernel and outside the timed loop, so symbol
    // look-ups and atom building do not count towards a frame.
    std::vector<Message> frame = frame_messages();
    for (auto _ : state) {
        for (Message &m : frame)
            object_method_typed(x, m.selector, kro_int(m.atoms.size()), m.atoms.data(), nullptr);
        auto *image = static_cast<t_sketch_native_image *>(object_method(x, gensym("getoffscreen")));
        benchmark::DoNotOptimize(sketch_native_image_readdata(image));
    }
    // kIsRate divides the frame count by the measured time, which is CPU time because neither
    // benchmark is registered with UseRealTime.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    object_free(x);
}

// The calls the sketch makes for one frame, made directly.
void direct_frame(const std::vector<Place> &ps)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < k_shapes; ++i) {
        const Place &p = ps[size_t(i)];
        const float colour[4] = {p.g, 0.2f, 1 - p.g, 1};
        // glColor3fv reads the first three floats; the material calls read all four, alpha
        // included.
        glColor3fv(colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
        switch (i % 3) {
        case 0:
            glMatrixMode(GL_MODELVIEW);
            // Push and pop confine the translation to this circle; without them the offsets would
            // add up and move every later shape.
            glPushMatrix();
            glTranslatef(p.x, p.y, 0);
            glRotatef(0, 1, 0, 0);
            glRotatef(0, 0, 1, 0);
            glRotatef(0, 0, 0, 1);
            glBegin(GL_TRIANGLE_FAN);
            glNormal3f(0, 0, 1);
            glVertex3f(0, 0, 0);
            // The centre is followed by 41 rim points 9 degrees apart; k = 40 repeats k = 0 to
            // close the fan. For example, k = 10 gives a = pi/2, the point (0, r).
            for (int k = 0; k <= 40; ++k) {
                const double a = k * 360.0 / 40 * 2 * M_PI / 360;
                glNormal3f(0, 0, 1);
                glVertex3d(p.r * std::cos(a), p.r * std::sin(a), 0);
            }
            glEnd();
            glPopMatrix();
            break;
        case 1:
            glBegin(GL_QUADS);
            // Offsets from (x, y) give the same four corners, in the same order, as the "quad"
            // message. Only the first pair names its type, which settles the element type of the
            // list.
            for (auto [dx, dy] : {std::pair{0.f, 0.f}, {p.r, 0.f}, {p.r, p.r}, {0.f, p.r}}) {
                glNormal3f(0, 0, 1);
                glVertex3f(p.x + dx, p.y + dy, 0);
            }
            glEnd();
            break;
        default:
            glBegin(GL_LINES);
            glVertex3f(p.x, p.y, 0);
            glVertex3f(p.x + p.r, p.y - p.r, 0);
            glEnd();
            break;
        }
    }
}

void BM_DirectGL(benchmark::State &state)
{
    kro_startup_kernel();
    t_sketch_native_image *image = sketch_native_image_new(k_side, k_side);
    t_sketch_context_options options = {SKETCH_CONTEXT_DEPTH, 0, 0};
    t_sketch_context *context = sketch_create_context(image, &options);
    // GL calls act on the current context, so this precedes the state set-up below. That state
    // stays with the context, so it is set once, outside the timed loop.
    sketch_setcontext_sys(context);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Shapes are drawn at z = 0; moving them to -2 puts them at distance 2, inside the -1 to 100
    // depth range given to glOrtho.
    glTranslatef(0, 0, -2);
    glClearColor(1, 1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const std::vector<Place> ps = places();
    for (auto _ : state) {
        sketch_setcontext_sys(context);
        sketch_sys_willdraw(context);
        direct_frame(ps);
        // Waits until all drawing has completed, so the frame's time includes the rendering and
        // not just the issuing of calls.
        glFinish();
        benchmark::DoNotOptimize(sketch_native_image_readdata(image));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The context was created on the image, so it is destroyed first.
    sketch_destroy_context(context);
    sketch_native_image_free(image);
}

}  // namespace

BENCHMARK(BM_Sketch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGL)->Unit(benchmark::kMillisecond);
