// upcall_test.cpp - the ground floor without the rooms above it: what its
// file reads and writes by folder and name do while the path service is not
// there.
#include <gtest/gtest.h>

#include "kernel/pathhooks.h"
#include "kernel/tempfile.h"
#include "kro/toolfile.h"

namespace upcall_test {
namespace {

namespace {

// Empties the path service for the scope of a test, then puts it back.
class NoPathService {
public:
    NoPathService() : saved_(kro_pathhooks)
    {
        kro_hooks_install(kro_pathhooks, static_cast<const t_pathhooks *>(nullptr));
    }
    ~NoPathService() { kro_hooks_install(kro_pathhooks, &saved_); }

private:
    t_pathhooks saved_;
};

}  // namespace

TEST(Upcall, WithoutThePathServiceNoFileIsOpenedOrWrittenByFolderAndName)
{
    NoPathService absent;
    bool written = false;
    EXPECT_NE(file_replacein("kept.txt", 1, [&](t_filehandle) {
                  written = true;
                  return int16_t(0);
              }),
              0);
    EXPECT_FALSE(written);  // never handed a made-up file name
    EXPECT_EQ(toolfile_new("kept.txt", 1, 0), nullptr);
    EXPECT_EQ(toolfile_new("kept.txt", 1, KRO_FOURCC('T', 'E', 'X', 'T')), nullptr);
}

}  // namespace
}  // namespace upcall_test
