// tempfile.cpp - temporary files that replace a file only once complete.
#include "kernel/tempfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

// The access bits a new file gets: those of the file it replaces, else the
// usual ones less the process's mask.
static mode_t new_file_mode(const char *filename)
{
    struct stat st;
    if (stat(filename, &st) == 0)
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary file's full path name for the file: a hidden name in the
// same folder, made unique by mkstemp. Empty, with errno, on failure.
std::string file_maketemp(const std::string &filename)
{
    size_t slash = filename.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : filename.substr(0, slash);
    std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return std::string();
    fchmod(fd, new_file_mode(filename.c_str()));
    close(fd);
    return temp;
}
