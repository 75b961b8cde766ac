// legacytext_fixture.h - a legacy patcher under construction, as
// "#N vpatcher" makes it, sent legacy messages as the evaluator sends them
// (tests/objects/legacytext_test.cpp, tests/editor/legacywindow_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/fontinfo.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatchline.h"
#include "kro/jpatcherview.h"
#include "kro/legacypatcher.h"
#include "kro/linklist.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "patcher/jpatcherview_internal.h"
#include "kernel/atomtext_internal.h"
#include "patcher/legacypatcher_internal.h"

namespace legacytext {

using namespace kro_test;

// The atoms of a message text.
inline std::vector<t_atom> atoms_of(const char *text)
{
    std::vector<t_atom> av(KRO_ATOMTEXT_MAXATOMS);
    int16_t n = 0;
    text_toatoms(text, &n, av.data());
    av.resize(static_cast<size_t>(n));
    return av;
}

class LegacyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kro_test_kernel_init();
        kro_test_patcher_api_init();
    }
    void SetUp() override
    {
        // The patcher's own delivery of box changes (other fixtures install recorders).
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        jbox_set_namechange_fn(jpatcher_appendnamechange);
        // A legacy patcher under construction, as "#N vpatcher" makes it.
        saved_p_ = _common_symbols->s_hash_P->s_thing;
        std::vector<t_atom> av = atoms_of("10. 20. 400. 300. 1 0");
        p = static_cast<t_jpatcher *>(
            object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, kro_int(av.size()), av.data()));
        ASSERT_NE(p, nullptr);
        console_texts();
    }
    void TearDown() override
    {
        object_free(p);
        _common_symbols->s_hash_P->s_thing = saved_p_;
        console_texts();
    }
    // Sends the patcher one legacy message ("selector args..."), as the evaluator does.
    void send(const char *text)
    {
        std::vector<t_atom> av = atoms_of(text);
        typedmess(&p->p_ob, atom_getsym(&av[0]), kro_int(av.size()) - 1, av.data() + 1);
    }
    // One legacy box ("kind args...") -> the new box or null.
    t_jbox *newinstance(const char *text)
    {
        std::vector<t_atom> av = atoms_of(text);
        return reinterpret_cast<t_jbox *>(
            jpatcher_newinstance(p, atom_getsym(&av[0]), kro_int(av.size()) - 1, av.data() + 1));
    }
    // Calls fn with the atoms of text (selector left out).
    template <class F>
    kro_int call(F fn, const char *text)
    {
        std::vector<t_atom> av = atoms_of(text);
        return fn(p, gensym("connect"), kro_int(av.size()), av.data());
    }
    t_jbox *box(kro_int n) { return reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, n)); }
    t_jpatchline *cord(kro_int n) { return static_cast<t_jpatchline *>(linklist_getindex(p->lines, n)); }
    kro_int cords() { return linklist_getsize(p->lines); }
    kro_int boxes() { return linklist_getsize(p->boxes); }
    // Two object boxes: "print" first, then "+ 1" (the newest, index 0).
    void two_boxes()
    {
        send("newex 30 100 60 196617 print");
        send("newex 30 40 60 196617 + 1");
        ASSERT_EQ(boxes(), 2);
    }

    t_jpatcher *p = nullptr;       // owned
    t_object *saved_p_ = nullptr;  // "#P" before the test; not owned
};

}  // namespace legacytext
