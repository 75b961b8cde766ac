// jdialog.cpp - the text dialog and the box editor dialog (reference/jdialog.h).
//
// Invariant: the last text handed out by jdialog_showtext stays valid until
// its next call. Main thread only.
#include "reference/jdialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/display.h"
#include "shell/modaleditorwindow.h"

namespace {

// Puts a question to the user in a modal window and turns the window's integer result into the
// caller's answer. Both dialogs clear *result, make sure a window can be shown, build it on the
// stack and block in run() until it is dismissed. The text is read out before the window is
// destroyed. An installed backend takes over the box editor before any view is looked up, so it
// works without one.
t_boxeditor_backend s_backend = nullptr;  // replaces the box editor (tests)
t_jdialog_runner s_runner;                // runs the windows (tests); empty: the toolkit
juce::String s_lasttext;                  // the text handed out by jdialog_showtext

int run(juce::Component &window)
{
    if (s_runner)
        return s_runner(window);
    return window.runModalLoop();
}

// Whether a window can be shown at all.
bool can_show() { return s_runner || display_available(); }

char *copy_of(const char *text)
{
    size_t n = std::strlen(text);
    // The extra byte holds the terminating zero. When the allocation fails the answer is null.
    char *out = static_cast<char *>(sysmem_newptr(kro_int(n + 1)));
    if (out)
        std::memcpy(out, text, n + 1);
    return out;
}

}  // namespace

void jdialog_setrunner(t_jdialog_runner runner) { s_runner = std::move(runner); }

void jdialog_install(t_boxeditor_backend backend) { s_backend = backend; }

kro_int jdialog_showtext(const char *message, const char *initial, void *, const char **result)
{
    if (result)
        *result = nullptr;
    if (!can_show())
        return 0;
    juce::AlertWindow window({}, juce::String::fromUTF8(message ? message : ""), juce::MessageBoxIconType::NoIcon);
    window.setWantsKeyboardFocus(false);
    // The numbers become the modal result: Escape gives 0 and Return gives 1, so any result but 1
    // counts as Cancel below.
    window.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window.addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window.addTextEditor("dialtext", juce::String::fromUTF8(initial ? initial : ""), {}, false);
    if (run(window) != 1)
        return 0;
    // Copied out because the window dies on return; the pointer handed out goes into this string's
    // own storage.
    s_lasttext = window.getTextEditorContents("dialtext");
    if (result)
        *result = s_lasttext.toRawUTF8();
    return 1;
}

kro_int jdialog_boxeditorwindow(t_object *box, t_object *view, const char *label, const char *text, kro_int flags,
                                char **result)
{
    if (result)
        *result = nullptr;
    if (s_backend) {
        std::string edited;
        if (s_backend(box, label ? label : "", text ? text : "", &edited) != 0)
            return -1;
        if (result)
            *result = copy_of(edited.c_str());
        return 0;
    }
    if (!view && box)
        view = jpatcher_get_firstview(jbox_get_patcher(box));
    if (!view || !box || !object_getmethod(view, gensym("patchercomponent")))
        return -1;
    // Starts as null, so a view that fills in nothing ends in the -1 below.
    void *c = nullptr;
    object_method(view, gensym("patchercomponent"), &c);
    auto *canvas = static_cast<PatcherComponent *>(c);
    BoxComponent *boxview = canvas ? canvas->boxComponentFromBox(box) : nullptr;
    if (!boxview || !can_show())
        return -1;
    ModalEditorWindow window(boxview, juce::String::fromUTF8(text ? text : ""),
                             juce::String::fromUTF8(label ? label : ""), int(flags & 1));
    // Only a positive result confirms; zero or less leaves *result null.
    if (run(window) <= 0)
        return -1;
    if (result)
        *result = copy_of(window.getEditorText().toRawUTF8());
    return 0;
}
