// webhost.cpp - the web view's default engine on Windows: none yet. The
// system's browser control is not hosted in a component here, so every
// operation is absent (nothing is done, a search finds nothing) and web
// views cannot show pages.
#include "reference/webbridge.h"

const t_webbridge_ops *webhost_ops(void)
{
    static const t_webbridge_ops none = {};
    return &none;
}

bool webhost_hasdisplay(void) { return false; }
