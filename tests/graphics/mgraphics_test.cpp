// mgraphics_test.cpp - the drawing messages of "mgraphics": relative
// coordinates, autofill, the queries, the three error lines and "redraw".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/mgraphicshooks.h"
#include "graphics/surface_probe.h"
#include "kro/atomarray.h"
#include "kro/attrargs.h"
#include "kro/mgraphics.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "graphics/mgraphics_internal.h"

namespace {

// Ties a drawing object to a canvas it can draw on. The canvas is declared first, and the
// destructor's body frees the object before the members go, so the context outlives the object
// that points to it.
struct Mg {
    Canvas canvas;
    t_mgraphics *x;
    Mg(int w, int h, bool relative) : canvas(w, h), x(static_cast<t_mgraphics *>(mgraphics_new(nullptr, 0, nullptr)))
    {
        // Takes whatever was posted while the object was made, so that later checks see only the
        // lines of the test's own messages.
        kro_test::console_texts();
        kro_int size[2] = {w, h};
        // The size has to match the canvas, as relative coordinates are worked out from it.
        object_attr_setlong_array(x, gensym("size"), 2, size);
        object_attr_setlong(x, gensym("relative_coords"), relative ? 1 : 0);
        x->m_jgraphics = canvas.g;
    }
    ~Mg() { object_free(x); }
    // Sends all numbers as float atoms and passes on the method's own result; a reply, where there
    // is one, goes to rv. The message is looked up by name, as it would be from a script.
    kro_int send(const char *msg, std::vector<double> nums, t_atom *rv = nullptr)
    {
        std::vector<t_atom> av(nums.size());
        for (size_t i = 0; i < nums.size(); i++)
            atom_setfloat(&av[i], nums[i]);
        return object_method_typed(x, gensym(msg), kro_int(av.size()), av.data(), rv);
    }
    // Asks the context and not the object, so the point is in pixels even when the object uses
    // relative coordinates.
    t_pt current() const
    {
        t_pt p = {0, 0};
        jgraphics_get_current_point(canvas.g, &p.x, &p.y);
        return p;
    }
};

// Looks for the text anywhere within a line, so what stands around it does not matter.
bool posted(const std::vector<std::string> &lines, const std::string &text)
{
    for (auto &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(Mgraphics, RelativeCoordinatesSpanTheHeightAboutTheCentre)
{
    // One unit is half the height, 50 pixels, in both directions, and y points up. So (1, 1) is
    // 100 + 50 = 150 across and 50 - 50 = 0 down, and the right edge would be x = 2.
    Mg m(200, 100, true);
    m.send("move_to", {0, 0});
    EXPECT_EQ(m.current().x, 100);
    EXPECT_EQ(m.current().y, 50);
    m.send("line_to", {1, 1});
    EXPECT_EQ(m.current().x, 150);
    EXPECT_EQ(m.current().y, 0);
    // Lengths are scaled by the same unit: 0.1 * 50 = 5 pixels.
    m.send("set_line_width", {0.1});
    EXPECT_NEAR(jgraphics_get_line_width(m.canvas.g), 5, 1e-5);
    // Scale factors are ratios, not lengths, so they must not be multiplied by the unit.
    m.send("scale", {2, 2});  // passed unchanged
    t_jmatrix mat;
    jgraphics_get_matrix(m.canvas.g, &mat);
    EXPECT_EQ(mat.xx, 2);
    EXPECT_EQ(mat.yy, 2);
}

TEST(Mgraphics, AutofillFillsAShapeAtOnceAndEmptiesThePath)
{
    Mg m(20, 20, false);
    object_attr_setlong(m.x, gensym("autofill"), 1);
    m.send("set_source_rgb", {0, 1, 0});
    // With autofill on there is no separate "fill" message: the shape covers pixels 5..14 at once.
    m.send("rectangle", {5, 5, 10, 10});
    EXPECT_EQ(m.canvas.at(10, 10), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(m.canvas.at(2, 2).a, 0);
    EXPECT_EQ(jgraphics_in_fill(m.canvas.g, 10, 10), 0);  // the path was used up
    object_attr_setlong(m.x, gensym("autofill"), 0);
    m.send("rectangle", {5, 5, 10, 10});
    // Without autofill the same message only adds to the path, so the point now lies inside it.
    EXPECT_EQ(jgraphics_in_fill(m.canvas.g, 10, 10), 1);
}

TEST(Mgraphics, MistakesPostOneLineAndDrawNothing)
{
    Mg m(20, 20, false);
    m.send("move_to", {1, 1});
    // One number where two are needed: the whole message is dropped, and the current point stays
    // at 1.
    m.send("line_to", {3});
    EXPECT_TRUE(posted(kro_test::console_texts(), "mgraphics: not enough arguments for line_to"));
    EXPECT_EQ(m.current().x, 1);
    m.send("line_to", {4, 5, 6});  // extra numbers are ignored
    EXPECT_EQ(m.current().x, 4);
    t_atom rv;
    EXPECT_EQ(m.send("in_fill", {3}, &rv), -1);
    EXPECT_TRUE(posted(kro_test::console_texts(), "mgraphics: in_fill needs x and y args"));
    // With the context taken away, a message with good arguments must end in an error line and not
    // reach for the null pointer.
    m.x->m_jgraphics = nullptr;
    m.send("move_to", {1, 1});
    EXPECT_TRUE(posted(kro_test::console_texts(), "mgraphics: no jgraphics context"));
}

TEST(Mgraphics, QueriesAnswerInTheObjectsCoordinates)
{
    Mg m(200, 100, true);
    m.send("move_to", {1, 1});
    t_atom rv;
    // The point is kept as pixel (150, 0) and turned back for the reply: (150 - 100) / 50 = 1 and
    // (50 - 0) / 50 = 1.
    m.send("get_current_point", {}, &rv);
    auto *arr = static_cast<t_atomarray *>(atom_getobj(&rv));
    ASSERT_NE(arr, nullptr);
    kro_int ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(arr, &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getfloat(&av[0]), 1);
    EXPECT_EQ(atom_getfloat(&av[1]), 1);
    // The reply is an object that the caller has to free, here after its atoms have been read.
    object_free(arr);

    m.send("rectangle", {-0.5, 0.5, 1, 1});  // pixels 75..125 across, 25..75 down
    // The centre (0, 0) is pixel (100, 50), inside the rectangle; -1.5 below is pixel 25, left of
    // its edge at 75.
    m.send("in_fill", {0, 0}, &rv);
    EXPECT_EQ(atom_getlong(&rv), 1);
    m.send("in_fill", {-1.5, 0}, &rv);
    EXPECT_EQ(atom_getlong(&rv), 0);
}

// The recording lambda captures nothing, so it needs a place outside the test to write to.
std::vector<t_object *> g_redrawn;

// "redraw" reaches the owner through the installed hook, and does nothing
// without an owner or without a hook.
TEST(Mgraphics, RedrawAsksTheInstalledHookToRedrawTheOwner)
{
    t_object *owner = static_cast<t_object *>(mgraphics_new(nullptr, 0, nullptr));  // any object will do
    t_atom a;
    atom_setobj(&a, owner);
    // The owner is given as the first creation argument; the object made next has none and so has
    // nobody to redraw.
    auto *x = static_cast<t_mgraphics *>(mgraphics_new(nullptr, 1, &a));
    auto *alone = static_cast<t_mgraphics *>(mgraphics_new(nullptr, 0, nullptr));
    // The table is a local, so it has to live until the hook is taken out again below.
    const mgraphicshooks_table recorder = {[](t_object *o) { g_redrawn.push_back(o); }};
    mgraphicshooks_install(&recorder);
    object_method(x, gensym("redraw"));
    object_method(alone, gensym("redraw"));
    mgraphicshooks_install(nullptr);
    object_method(x, gensym("redraw"));
    // Three messages were sent, but only the first had both an owner and a hook, so exactly one
    // entry is expected.
    EXPECT_EQ(g_redrawn, std::vector<t_object *>{owner});
    // The owner goes last, after the object that was made with it.
    for (auto *o : {reinterpret_cast<t_object *>(x), reinterpret_cast<t_object *>(alone), owner})
        object_free(o);
}

}  // namespace
