// xpcoll_objects_test.cpp - the documents of an open collective, made by the
// object creator: the order in which they load, the collective each takes
// over, and a client given them instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/xpcoll_internal.h"
#include "kro/classic.h"
#include "kro/fileformat.h"
#include "kro/objmethod.h"
#include "../files/filetypes.h"
#include "../files/xpcoll_fixture.h"

namespace xpcoll_objects_test {
namespace {

using kro_native::as_method;
using kro_test::kColl;
using kro_test::kText;
using kro_test::xpcoll::doc;
using kro_test::xpcoll::g_colldocs;
using kro_test::xpcoll::g_colllog;

class XpcollObjectsTest : public kro_test::xpcoll::XpcollTest {};

// Each document is shown as the work of its load: its window and the
// activation that follows are the document's, as its load bangs are.
TEST_F(XpcollObjectsTest, InitDocumentsLoadFirstThenFlaggedOnesAndEachTakesOverTheCollective)
{
    write("prog.qzf", {{"main.txt", kText, doc("main"), 1},
                       {"init*both.txt", kText, doc("initboth"), 1},
                       {"lib.txt", kText, doc("lib"), 0},
                       {"init*only.txt", kText, doc("initonly"), 0}});
    t_xpcoll *x = xpcoll_open("prog.qzf", folder_, kColl, 1, 0, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(g_colllog, (std::vector<std::string>{"made initboth", "frontcoll 0 loading", "made initonly",
                                                   "frontcoll 0 loading", "made main", "frontcoll 0 loading",
                                                   "made initboth", "frontcoll 0 loading"}));
    EXPECT_EQ(x->c_refcount, 4);  // one per document
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), x);
    for (t_object *d : g_colldocs)
        freeobject(d);
    g_colldocs.clear();
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), nullptr);  // the last document gave it back
}

TEST_F(XpcollObjectsTest, AClientGetsTheLoadedDocumentsInsteadOfFrontcoll)
{
    write("client.qzf", {{"main.txt", kText, doc("main"), 1}});
    t_xpcoll *x = xpcoll_open("client.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    static std::vector<void *> s_given;
    s_given.clear();
    auto client = [](t_object *, t_xpcoll *, void *o) { s_given.push_back(o); };
    xpcoll_setclientcallback(x, reinterpret_cast<t_object *>(x), as_method(+client));
    xpcoll_load(x, 0, nullptr);
    ASSERT_EQ(s_given.size(), 1u);
    EXPECT_EQ(g_colllog, std::vector<std::string>{"made main"});  // no frontcoll
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), nullptr);             // nothing kept it
    EXPECT_EQ(s_given[0], g_colldocs[0]);
}

}  // namespace
}  // namespace xpcoll_objects_test
