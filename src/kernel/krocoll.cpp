// krocoll.cpp - the file-usage declarations that objects and externals append
// for the collective builder.
//
// Each call appends exactly one message addressed to "#CX" (the builder's
// receiver name) to the buffer it is handed, ended by a semicolon; texts are
// interned as symbols and numbers passed through unchanged. Nothing in the
// player edition reads these messages: the functions exist for externals.
#include "kro/krocontrol.h"

#include "kro/symbol.h"

// The receiver name every declaration starts with.
static t_symbol *receiver(void) { return gensym("#CX"); }

void fileusage_addfile(t_binbuf *b, kro_int flags, const char *name, kro_int path)
{
    if (b && name)
        binbuf_vinsert(b, "sslsl", receiver(), gensym("addfile"), int(flags), gensym(name), int(path));
}

void fileusage_addfilename(t_binbuf *b, kro_int flags, const char *name)
{
    if (b && name)
        binbuf_vinsert(b, "ssls", receiver(), gensym("addfilename"), int(flags), gensym(name));
}

void fileusage_addpathname(t_binbuf *b, kro_int flags, const char *pathname)
{
    if (b && pathname)
        binbuf_vinsert(b, "ssls", receiver(), gensym("addpathname"), int(flags), gensym(pathname));
}

void fileusage_copyfolder(t_binbuf *b, const char *name, kro_int recursive)
{
    if (b && name)
        binbuf_vinsert(b, "sssl", receiver(), gensym("copyfolder"), gensym(name), int(recursive));
}

void fileusage_makefolder(t_binbuf *b, const char *name)
{
    if (b && name)
        binbuf_vinsert(b, "sss", receiver(), gensym("makefolder"), gensym(name));
}
