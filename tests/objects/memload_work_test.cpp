// memload_work_test.cpp - what an in-memory document makes as it loads is a
// document's automatic work, as for a document read from a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/loader.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/loadbang.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "../files/filetypes.h"
#include "../files/loader_fixture.h"
#include "files/loader_internal.h"

namespace memload_work {
namespace {

// Gets one entry for each probe object constructed, holding the text loader_automatic_work() gave
// at that moment. The test compares the whole list, so a second construction fails it just as a
// wrong text does.
std::vector<std::string> g_work;
struct t_probe {
    t_object ob;
};
void *probe_new(t_symbol *s, kro_int, t_atom *)
{
    const char *w = loader_automatic_work();
    // A null answer is recorded as "(none)", because a std::string cannot be built from a null
    // pointer.
    g_work.push_back(w ? w : "(none)");
    return object_alloc(class_findbyname(_common_symbols->s_box, s));
}

class MemoryLoad : public kro_test::loader::DocumentTest {};

TEST_F(MemoryLoad, ItsBoxesAreMadeAsADocumentsAutomaticWork)
{
    // Registers the class once per process, so repeating the test does not register the name
    // twice.
    if (!class_findbyname(_common_symbols->s_box, gensym("memload_probe"))) {
        t_class *c = class_new("memload_probe", kro_native::as_method(probe_new), nullptr, sizeof(t_probe), nullptr,
                               A_GIMME, 0);
        class_register(_common_symbols->s_box, c);
    }
    const char text[] = "#N memload_probe;\n";
    // sizeof text counts the terminating zero, so one is taken off here and in the copy: the
    // handle holds only the characters.
    t_handle h = sysmem_newhandle(kro_int(sizeof text - 1));
    std::memcpy(*h, text, sizeof text - 1);
    t_atom args[10];
    kro_int n = 0;
    argpad(0, nullptr, &n, args);
    void *x = memload_type(h, 0, "mem.txt", kro_test::kText, n, args);
    EXPECT_EQ(g_work, std::vector<std::string>{"loading"});
    if (x)
        freeobject(static_cast<t_object *>(x));
    sysmem_freehandle(h);
}

}  // namespace
}  // namespace memload_work
