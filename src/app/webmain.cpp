// webmain.cpp - the entry point of the web view's child program
// ("kroplay-web"), which the program starts beside itself when a web view
// first needs it (webhost.cpp). Its body is webchild.cpp.
#include "reference/webchild.h"

int main(int argc, char *argv[]) { return webchild_main(argc, argv); }
