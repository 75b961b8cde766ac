// webchild.h - the web view's child process: the program re-run with
// WEBCHILD_SWITCH runs GTK and WebKit in a GtkPlug and talks to its parent
// (webhost.cpp) in lines over its descriptor 3.
#pragma once

#include <string>
#include <vector>

// The marker argument of the child process.
#define WEBCHILD_SWITCH "--kro-webview-child"

// The child's body (webchild.cpp, linked into the program only): runs until
// its parent closes the socket. Returns the exit status.
int webchild_main(int argc, char **argv);

// One field of a protocol line with "\\", tab and line feed escaped, and the
// fields of a line with the escapes undone.
std::string webchild_escape(const std::string &s);
std::vector<std::string> webchild_split(const std::string &line);

// The executable re-run as the child; null or "" gives this program back.
void webhost_setprogram(const char *path);
