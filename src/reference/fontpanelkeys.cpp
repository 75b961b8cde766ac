// fontpanelkeys.cpp - Ctrl keys typed in the "Fonts" window reach the window
// that keyboard commands address, so menu shortcuts keep working for it
// while the font window has the keyboard (reference/fontpanelwindow.h).
#include "reference/fontpanelwindow.h"

#include "kro/attr.h"
#include "kro/commonsyms.h"
#include "kro/jwind.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "shell/jwind_internal.h"

juce::Component *fontpanel_keywindow(void)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    t_object *wind = kro ? object_attr_getobj(kro, _common_symbols->s_activewindow) : nullptr;
    if (!wind)
        wind = jwind_gettopwindow();
    void *native = wind ? object_method(wind, _common_symbols->s_getsyswind) : nullptr;
    if (!native)
        return nullptr;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); i++)
        if (juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i); peer->getNativeHandle() == native)
            return &peer->getComponent();
    return nullptr;
}

bool fontpanel_forwardkey(const juce::KeyPress &key)
{
    if (!key.getModifiers().isCtrlDown())
        return false;
    juce::Component *window = fontpanel_keywindow();
    return window && window->keyPressed(key);
}
