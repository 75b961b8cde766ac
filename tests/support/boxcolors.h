// boxcolors.h - a fixture for the box colours' tests: the table reset and a
// private preferences folder around each test, "boxcolor" sent to the "kro"
// object, the colours file's lines and the table's entries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/jgraphics.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "kro/uishims.h"
#include "support/console.h"
#include "support/tempdir.h"
#include "shell/uishims_internal.h"
#include "kernel/textprefs_internal.h"

namespace kro_test {

class BoxColorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(prefs_.path);
        textpreferences_setfolder(prefs_.path.c_str());
        boxcolor_reset();
        console_texts();
    }
    void TearDown() override
    {
        textpreferences_setfolder(nullptr);
        boxcolor_reset();
    }

    // "boxcolor" with five numbers to "kro".
    static void send_boxcolor(kro_int index, kro_int r, kro_int g, kro_int b, kro_int save)
    {
        t_atom av[5];
        const kro_int values[] = {index, r, g, b, save};
        for (int i = 0; i < 5; i++)
            atom_setlong(av + i, values[i]);
        object_method_typed(_common_symbols->s_kro->s_thing, gensym("boxcolor"), 5, av, nullptr);
    }

    std::vector<std::string> file_lines() const
    {
        std::istringstream in(read_file(prefs_.path + "/kroplay/" BOXCOLOR_FILENAME));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static t_rgbcolor entry(kro_int index)
    {
        t_rgbcolor c = {1, 1, 1};
        box_getcolor(nullptr, index, &c);
        return c;
    }

    TempDir prefs_;
};

}  // namespace kro_test
