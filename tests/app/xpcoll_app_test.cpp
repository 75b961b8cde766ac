// xpcoll_app_test.cpp - an external stored in a collective: written out into
// the temporary folder as a bundle, only under safe names, and its class
// loaded (the external reaches the system through the stub the application
// binds).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "files/xpcoll_internal.h"
#include "kro/commonsyms.h"
#include "kro/external.h"
#include "kro/fileformat.h"
#include "kro/symbol.h"
#include "../files/filetypes.h"
#include "../files/xpcoll_fixture.h"
#include "obex/class_internal.h"
#include "files/external_internal.h"

namespace xpcoll_app_test {
namespace {

namespace fs = std::filesystem;
using kro_test::kColl;
using kro_test::xpcoll::kIlax;

class XpcollAppTest : public kro_test::xpcoll::XpcollTest {};

TEST_F(XpcollAppTest, AStoredBundleIsWrittenOutAndItsClassLoads)
{
    // The real bytes of a built external are stored, because the test later both loads the class
    // from the written file and compares the file with this string.
    std::string exe = read_file(KRO_TEST_EXTERNALS_DIR "/named.qzo");
    // Two entries differ from the bundle's own prefix "collext/" in opposite ways: "other/" shares
    // nothing with it, while "xcollext/" contains it but does not start with it. The "../evil"
    // entry has the right prefix but a rest that would climb out of the resource folder.
    write("bundle.qzf", {{"collext.qzo", kIlax, "", 0},
                         {"collext/executable", 0, exe, 0},
                         {"collext/resfile/D.txt", 0, "data", 0},
                         {"collext/resfile/../evil", 0, "x", 0},
                         {"other/resfile/not.txt", 0, "no", 0},
                         {"xcollext/resfile/not.txt", 0, "no", 0}});
    t_xpcoll *x = xpcoll_open("bundle.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(external_load("collext.qzo", x->c_volid, gensym("collext")), 0);
    EXPECT_NE(class_getifloaded(_common_symbols->s_box, gensym("collext")), nullptr);

    std::string temp;
    ASSERT_TRUE(path_folder_native(xpcoll_temppath_for_tests(), temp));
    EXPECT_EQ(fs::path(temp).filename(), "kroplay-qzt");
    std::string contents = temp + "/collext.qzo/Contents";
    EXPECT_EQ(read_file(contents + "/MacOS/collext"), exe);
    // Stored as "D.txt" but expected as "d.txt": the resource's name is lower-cased on the way
    // out.
    EXPECT_EQ(read_file(contents + "/Resources/d.txt"), "data");
    std::vector<std::string> resources;
    for (const auto &e : fs::directory_iterator(contents + "/Resources"))
        resources.push_back(e.path().filename().string());
    // Comparing the whole listing also shows that neither "not.txt" entry was written here.
    EXPECT_EQ(resources, std::vector<std::string>{"d.txt"});
    // Exactly one line is expected, so entries of other prefixes are passed over silently and only
    // the refused name is reported.
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{
                  "collext.qzo: collext/resfile/../evil is no file name, not written out of the collective"});
    xpcoll_free(x);
}

}  // namespace
}  // namespace xpcoll_app_test
