// binbufs.h - binbufs for tests: one freed at the end of the test, its text
// and atoms read back, and the console lines of one kind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/sysmem.h"

namespace kro_test {

// A binbuf freed at the end of the test.
struct Binbuf {
    Binbuf() : b(binbuf_new()) {}
    explicit Binbuf(const std::string &text) : b(binbuf_new())
    {
        char *p = const_cast<char *>(text.data());
        EXPECT_EQ(binbuf_text(b, &p, kro_int(text.size())), 0);
    }
    ~Binbuf() { freeobject(reinterpret_cast<t_object *>(b)); }
    Binbuf(const Binbuf &) = delete;
    Binbuf &operator=(const Binbuf &) = delete;
    t_binbuf *b;  // owned
};

// The text of b as binbuf_totext writes it.
inline std::string text_of(t_binbuf *b)
{
    t_handle h = sysmem_newhandle(0);
    kro_int length = -1;
    EXPECT_EQ(binbuf_totext(b, h, &length), 0);
    std::string text(*h, size_t(length));
    sysmem_freehandle(h);
    return text;
}

// The atoms of b in order.
inline std::vector<t_atom> atoms_of(t_binbuf *b)
{
    std::vector<t_atom> atoms;
    kro_int index = 0, offset = 0;
    t_atom a;
    while (binbuf_getatom(b, &index, &offset, &a) == 0)
        atoms.push_back(a);
    return atoms;
}

// The texts of the console lines of the kind posted since the last call
// (the others are taken too).
inline std::vector<std::string> lines_of_kind(int kind)
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        if (line.kind == kind)
            texts.push_back(line.text);
    return texts;
}

}  // namespace kro_test
