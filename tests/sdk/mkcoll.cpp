// mkcoll.cpp - writes a collective from files, for the process tests:
//
//   kro_mkcoll OUT.qzf ENTRY...
//
// Each ENTRY is "name:type:load:source": the entry's name, its type as four
// characters ("0" for none), 1 when it is loaded with the collective, and the
// file whose bytes it holds. Uses the system's own writer.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "kro/path.h"
#include "kro/xpcoll.h"
#include "files/xpcoll_internal.h"

namespace fs = std::filesystem;

// The folder id and the file name of a native path.
static bool locate(const std::string &native, int16_t *folder, std::string &name)
{
    fs::path full = fs::absolute(native);
    name = full.filename().string();
    char leaf[KRO_PATH_MAX] = "";
    return path_frompathname(full.parent_path().c_str(), folder, leaf) == 0;
}

static t_fourcc fourcc(const std::string &text)
{
    if (text.size() != 4)
        return 0;
    return KRO_FOURCC(text[0], text[1], text[2], text[3]);
}

static bool add(t_xpcoll *x, const std::string &spec)
{
    size_t a = spec.find(':'), b = spec.find(':', a + 1), c = spec.find(':', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
        return false;
    int16_t folder = 0;
    std::string file;
    t_filehandle f = nullptr;
    if (!locate(spec.substr(c + 1), &folder, file) || path_opensysfile(file.c_str(), folder, &f, 1) != 0)
        return false;
    t_xpcentry *e = xpcoll_addfilehandle(x, spec.substr(0, a).c_str(), f, fourcc(spec.substr(a + 1, b - a - 1)));
    sysfile_close(f);
    if (e)
        e->e_flags = spec.substr(b + 1, c - b - 1) == "1" ? XPCOLL_ITEM_LOAD : 0;
    return e != nullptr;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kro_mkcoll OUT.qzf name:type:load:source...\n");
        return 2;
    }
    kro_startup_kernel();
    int16_t folder = 0;
    std::string name;
    t_xpcoll *x = nullptr;
    if (!locate(argv[1], &folder, name) || xpcoll_beginwrite(name.c_str(), folder, &x) != 0)
        return 1;
    for (int i = 2; i < argc; i++) {
        if (!add(x, argv[i])) {
            std::fprintf(stderr, "kro_mkcoll: cannot add %s\n", argv[i]);
            return 1;
        }
    }
    return xpcoll_endwrite(x) == 0 ? 0 : 1;
}
