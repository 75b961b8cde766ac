// webchild.h - the web view's child program ("kroplay-web", beside the
// program): GTK and WebKit in a GtkPlug, talking to its parent (webhost.cpp)
// in lines over its descriptor 3. Only the child links GTK and WebKit; this
// header names neither, so both sides and the tests include it.
#pragma once

#include <string>
#include <vector>

// The child program's file name, looked for in the running program's folder.
#define WEBCHILD_PROGRAM "kroplay-web"

// The child's body (webchild.cpp, built into the child program only): runs
// until its parent closes the socket. Returns the exit status.
int webchild_main(int argc, char **argv);

// One field of a protocol line with "\\", tab and line feed escaped, and the
// fields of a line with the escapes undone (webline.cpp, built into both).
std::string webchild_escape(const std::string &s);
std::vector<std::string> webchild_split(const std::string &line);

// The program's reading of one of the child's page-event lines, split into
// its fields ("started", "title", "finished", "failed", "res", "link"): the
// event goes to the bridge instance web; false for a line of another kind.
// The lines are described in webhost.cpp, which reads them.
struct KroWeb;
bool webhost_pageline(KroWeb *web, const std::vector<std::string> &fields);

// The child program the web views start; null or "" gives back the default,
// WEBCHILD_PROGRAM in the running program's folder.
void webhost_setprogram(const char *path);
