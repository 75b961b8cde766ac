// keytext.cpp - the toolkit's key lookup, answering in UTF-8 (see keytext.h).
//
// The toolkit calls XLookupString through its table of Xlib functions; the
// entry is replaced by a function that calls the toolkit's own and then
// writes the keysym's character in UTF-8 (keysymucs.h) in place of the
// locale's bytes. ASCII text, control characters among it, stays as the
// lookup wrote it. The lookup no longer depends on the locale, so the
// toolkit's switch of the locale around it (confined to the calling thread
// by threadlocale.h) changes nothing it reads.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/keytext.h"
#include "platform/posix/keysymucs.h"
#include "platform/utf8.h"

namespace {

using LookupFn = int (*)(XKeyEvent *, const char *, int, KeySym *, XComposeStatus *);

LookupFn s_lookup = nullptr;  // the toolkit's own XLookupString; set once, main thread

// The toolkit's XLookupString with the text in UTF-8. The toolkit declares
// the buffer const but reads what is written into it.
int lookup_utf8(XKeyEvent *event, const char *buffer, int size, KeySym *sym, XComposeStatus *status)
{
    KeySym own = NoSymbol;
    KeySym *keysym = sym ? sym : &own;
    char *text = const_cast<char *>(buffer);
    int n = s_lookup(event, buffer, size, keysym, status);
    uint32_t ucs = keysymucs_of(uint32_t(*keysym));
    if (ucs >= 0x80 && ucs <= 0x10FFFF && !(ucs >= 0xD800 && ucs <= 0xDFFF)) {
        std::string utf8;
        append_utf8(utf8, ucs);
        int length = int(utf8.size());
        if (length > size)
            return 0;
        std::memcpy(text, utf8.data(), size_t(length));
        if (length < size)
            text[length] = 0;
        return length;
    }
    // Bytes beyond ASCII for a keysym without a known character are in a
    // charset nobody can tell here: no text rather than a wrong one.
    for (int i = 0; i < n; i++)
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            if (size > 0)
                text[0] = 0;
            return 0;
        }
    return n;
}

}  // namespace

kro_int keytext_install(void)
{
    if (!display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return 0;
    // The window system loads the toolkit's Xlib table when it starts: an
    // entry set before that would be written over.
    if (!juce::XWindowSystem::getInstance()->getDisplay())
        return 0;
    juce::X11Symbols *symbols = juce::X11Symbols::getInstance();
    if (symbols->xLookupString != lookup_utf8) {
        s_lookup = symbols->xLookupString;
        symbols->xLookupString = lookup_utf8;
    }
    return 1;
}
