// loader_fixture.h - what the loader tests share: the fixtures' folder
// (tests/fixtures/loader) and the loader's balance checked after each test,
// a stand-in document class that the legacy documents make and that writes
// down what it gets, and a scripted Open dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "files/loader.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/loadbang.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysexception.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "files/path_internal.h"
#include "kernel/loadbang_internal.h"

namespace kro_test::loader {

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        char name[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(kro_fixture_path("loader").c_str(), &folder_, name), 0);
        kro_test::console_texts();
    }

    void TearDown() override
    {
        EXPECT_EQ(g_loader_inlowload, 0);  // every bracket was closed
        EXPECT_EQ(loader_recursedepth(), 0u);
        EXPECT_FALSE(loader_jsoncache_active());
        kro_test::console_texts();
    }

    int16_t folder_ = 0;  // path id of tests/fixtures/loader
};


//==============================================================================
// A stand-in document: a box class that the fixtures' legacy documents make
// through "#N loader_test_doc ...". It queues itself for its load bang as a
// patcher does when its construction ends, and writes down what it gets.

struct t_testdoc {
    t_object d_ob;     // header
    t_object *d_next;  // load-bang queue link ("setnextloadbang"); not owned
};

inline std::vector<std::string> g_doclog;       // what the documents got, oldest first; main thread
inline std::vector<t_object *> g_docs;          // documents made and not yet freed; main thread

// Writes the line, followed by the atoms' values ("long:300" written "300").
inline void doclog(std::string line, kro_int ac = 0, const t_atom *av = nullptr)
{
    for (kro_int i = 0; i < ac; i++) {
        std::string text = kro_test::describe(av[i]);
        line += " " + text.substr(text.find(':') + 1);
    }
    g_doclog.push_back(line);
}

inline void *testdoc_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_testdoc *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    x->d_next = nullptr;
    doclog("new", ac, av);
    g_docs.push_back(&x->d_ob);
    loadbang_queueobject(&x->d_ob);
    return x;
}

inline void testdoc_free(t_testdoc *x)
{
    loadbang_deleteobject(&x->d_ob);
    std::erase(g_docs, &x->d_ob);
}

// "filename" (file name text, path id, format kind), as the patcher has it.
inline void *testdoc_filename(t_testdoc *, const char *name, kro_word path, kro_word kind)
{
    doclog("filename " + std::string(name) + " " + std::to_string(path) + " " + std::to_string(kind));
    return nullptr;
}

inline bool g_jump_at_loadbang = false;  // the load bang jumps back to the recovery point, as a stack overflow does

inline void *testdoc_loadbang(t_testdoc *)
{
    doclog("loadbang");
    if (g_jump_at_loadbang)
        sysexception_restore(SYSEXCEPTION_NOTHING);
    return nullptr;
}
inline void *testdoc_clean(t_testdoc *) { return doclog("clean"), nullptr; }
// "vis" and "front", with the automatic work they come as: "vis loading" is
// a showing as the work of a load.
inline void shown(const char *how)
{
    const char *work = loader_automatic_work();
    doclog(std::string(how) + (work ? std::string(" ") + work : std::string()));
}
inline void *testdoc_vis(t_testdoc *) { return shown("vis"), nullptr; }
inline void *testdoc_front(t_testdoc *) { return shown("front"), nullptr; }
inline void *testdoc_setnext(t_testdoc *x, t_object *next) { return x->d_next = next, nullptr; }
inline void *testdoc_getnext(t_testdoc *x, t_object **out) { return *out = x->d_next, nullptr; }

inline void testdoc_class()
{
    if (class_findbyname(_common_symbols->s_box, gensym("loader_test_doc")))
        return;
    t_class *c = class_new("loader_test_doc", kro_native::as_method(testdoc_new), kro_native::as_method(testdoc_free), sizeof(t_testdoc),
                           nullptr, A_GIMME, 0);
    class_addmethod(c, kro_native::as_method(testdoc_filename), "filename", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(testdoc_loadbang), "loadbang", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(testdoc_clean), "clean", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(testdoc_vis), "vis", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(testdoc_front), "front", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(testdoc_setnext), "setnextloadbang", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(testdoc_getnext), "getnextloadbang", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
}

// The bytes of a fixture file in a new handle (caller frees).
inline t_handle fixture_handle(const char *name)
{
    std::ifstream in(kro_fixture_path(name), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    t_handle h = sysmem_newhandle(kro_int(bytes.size()));
    if (h && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

class DocumentTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        testdoc_class();
        g_doclog.clear();
    }

    void TearDown() override
    {
        filedialog_install(nullptr);
        while (!g_docs.empty())
            object_free(g_docs.back());
        LoaderTest::TearDown();
    }

    // The documents' log since the last call.
    static std::vector<std::string> doclog_taken()
    {
        std::vector<std::string> out;
        out.swap(g_doclog);
        return out;
    }

    std::string folder() const { return std::to_string(folder_); }
};


//==============================================================================
// The Open command's dialog, scripted.

struct DialogScript {
    const char *name = nullptr;                      // the file chosen; null: cancel
    int16_t path = 0;                                // its folder
    t_fourcc key = 0;                                // the key the dialog was run under
    std::vector<std::string> offered;                // which of kProbes it offered
    int calls = 0;                                   // dialogs run
};
inline DialogScript g_dialog;  // main thread

// Files whose offering the Open command's dialog is asked about.
inline const char *const kProbes[] = {"a.kropat", "a.pat", "a.txt", "a.qzf", "a.qzo", "a.xml"};

inline int scripted_open(const filedialog_request *r, filedialog_answer *a)
{
    g_dialog.calls++;
    g_dialog.key = r->key;
    for (const char *probe : kProbes)
        if (r->offers(r, (std::string("/tmp/") + probe).c_str(), false))
            g_dialog.offered.emplace_back(probe);
    if (!g_dialog.name)
        return -1;
    return path_tonativename(g_dialog.path, g_dialog.name, a->path);
}


}  // namespace kro_test::loader
