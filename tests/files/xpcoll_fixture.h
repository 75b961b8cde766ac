// xpcoll_fixture.h - what the collective tests share: a private search
// folder, collectives written into it with the format's own writer, and a
// stand-in document class that the collectives' legacy text documents make
// ("#N xpcoll_test_doc <tag>;").
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/loader.h"
#include "files/machoglue.h"
#include "files/xpcoll_internal.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/searchtree.h"
#include "kernel/qelem_internal.h"

namespace kro_test::xpcoll {

inline constexpr t_fourcc kIlax = KRO_FOURCC('i', 'L', 'a', 'X');

// One entry to write: name, type, bytes, load flag.
struct Entry {
    std::string name;
    t_fourcc type;
    std::string bytes;
    kro_int load;
};

//==============================================================================
// A stand-in document made by the collective's legacy text documents
// ("#N xpcoll_test_doc <tag>;"): it writes down its tag when made and the
// collective it takes over on "frontcoll", whose reference it keeps, with the
// automatic work it is shown as ("loading": its window is the document's).

struct t_colldoc {
    t_object d_ob;        // header
    t_xpcoll *d_coll;     // the collective taken over (one reference), or null
};

inline std::vector<std::string> g_colllog;  // what the documents did, oldest first; main thread
inline std::vector<t_object *> g_colldocs;  // documents made and not yet freed; main thread

inline void *colldoc_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_colldoc *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    g_colllog.push_back(std::string("made ") + (ac > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym->s_name : "?"));
    g_colldocs.push_back(&x->d_ob);
    return x;
}

inline void colldoc_free(t_colldoc *x) { xpcoll_dereference(x->d_coll); }

inline void colldoc_frontcoll(t_colldoc *x, t_xpcoll *coll, kro_int noclose)
{
    const char *work = loader_automatic_work();
    g_colllog.push_back("frontcoll " + std::to_string(noclose) + " " + (work ? work : "none"));
    x->d_coll = xpcoll_reference(coll);
}

inline void colldoc_class()
{
    if (class_findbyname(_common_symbols->s_box, gensym("xpcoll_test_doc")))
        return;
    t_class *c = class_new("xpcoll_test_doc", kro_native::as_method(colldoc_new), kro_native::as_method(colldoc_free), sizeof(t_colldoc),
                           nullptr, A_GIMME, 0);
    class_addmethod(c, kro_native::as_method(colldoc_frontcoll), "frontcoll", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
}

inline std::string doc(const char *tag) { return std::string("#N xpcoll_test_doc ") + tag + ";\n"; }

class XpcollTest : public kro_test::SearchTree {
protected:
    XpcollTest() : SearchTree("/tmp/kro_xpcoll_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        static bool bound = false;
        if (!bound)
            machoglue_init();
        bound = true;
        xpcoll_init();  // volume ids from 10, no collective open
        colldoc_class();
        folder_ = folder("");
        g_colllog.clear();
        kro_test::console_texts();
    }

    void TearDown() override
    {
        for (t_object *x : g_colldocs)
            freeobject(x);  // each gives its collective back
        g_colldocs.clear();
        sched_dequeue();
        kro_test::console_texts();
        SearchTree::TearDown();
    }

    // Writes a collective of the entries into the folder.
    void write(const std::string &name, const std::vector<Entry> &entries)
    {
        t_xpcoll *x = nullptr;
        ASSERT_EQ(xpcoll_beginwrite(name.c_str(), folder_, &x), 0);
        for (const Entry &e : entries) {
            t_handle h = sysmem_newhandle(kro_int(e.bytes.size()));
            if (!e.bytes.empty())
                std::memcpy(*h, e.bytes.data(), e.bytes.size());
            EXPECT_NE(xpcoll_addhandle(x, h, e.name.c_str(), e.type, 0, 0, e.load), nullptr);
            sysmem_freehandle(h);
        }
        ASSERT_EQ(xpcoll_endwrite(x), 0);
    }

    std::string read_file(const std::string &native)
    {
        std::ifstream in(native, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    int16_t folder_ = 0;
};

}  // namespace kro_test::xpcoll
