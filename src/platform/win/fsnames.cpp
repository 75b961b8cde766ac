// fsnames.cpp - Windows names are UTF-16 and cross as UTF-8 unchanged (see
// fsnames.h).
#include "platform/fsnames.h"

std::string fsnames_ondisk(const std::string &name) { return name; }

std::string fsnames_readable(const std::string &bytes) { return bytes; }
