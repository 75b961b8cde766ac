// patcherlisteners.cpp - the assistance and signal-probe listeners of the
// canvas (see patcherlisteners.h). Main thread only.
#include "editor/patcherlisteners.h"

#include <atomic>

#include "editor/boxcomponent.h"
#include "editor/patcherbubble.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/iobox.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchline.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/iobox_internal.h"

//==============================================================================
// Assistance.

AssistanceComponent::AssistanceComponent(PatcherComponent *c) : canvas(c)
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

AssistanceComponent::~AssistanceComponent()
{
    if (bubble)
        bubble->deleteMe();
    // The preference is read again here, not remembered from show(), so its value at this moment
    // decides whether the clue window is cleared.
    if (preferences_getlong(gensym("assistance")) == 0)
        jclue_clear();
}

// Converts both corners instead of scaling the size, so the result is in screen pixels at whatever
// scale canvasToScreen applies.
static juce::Rectangle<int> screen_rect(PatcherComponent *c, const t_rect &r)
{
    const juce::Point<int> tl = c->canvasToScreen(r.x, r.y), br = c->canvasToScreen(r.x + r.width, r.y + r.height);
    return {tl.x, tl.y, br.x - tl.x, br.y - tl.y};
}

void AssistanceComponent::show()
{
    BoxComponent *view = canvas->getMouseNearBox();
    const int place = canvas->getMouseNearPlace();
    // Place 2 is an inlet and 3 an outlet; other places get no assistance.
    if (!view || (place != 2 && place != 3))
        return;
    const int i = canvas->getMouseNearIndex();
    const bool outlet = place == 3;
    t_object *box = view->getBox();
    auto *jb = reinterpret_cast<t_jbox *>(box);
    t_rect boxRect{};
    jbox_get_patching_rect(box, &boxRect);
    const juce::Rectangle<int> target = screen_rect(canvas, boxRect);
    t_rect io{};
    if (jbox_ioplacement(jb, canvas->getPatcherView(), i, &io, nullptr, outlet ? 1 : 0) != 0)
        return;
    // The placement is relative to the box: for a box at x 100 with an inlet at 10, 8 wide, the
    // centre lies at 100 + 10 + 4 = 114 on the canvas.
    io.x += boxRect.x;
    io.y += boxRect.y;
    char text[ASSIST_STRING_MAX] = "", info[ASSIST_STRING_MAX] = "";
    // The codes differ: assist_getstring takes 1 for an inlet and 2 for an outlet,
    // jbox_ioplacement 0 and 1. Info is requested for inlets alone, so it stays empty for an
    // outlet.
    assist_getstring(jb, outlet ? 2 : 1, i, text, outlet ? nullptr : info);
    const double zoom = canvas->getZoomFactor();
    const juce::Point<int> c = canvas->canvasToScreen(io.x + io.width / 2, io.y + io.height / 2);
    if (!bubble) {
        bubble = new MyBubbleMessageComponent(canvas);
        MyBubbleMessageComponent::addToDesktopAboveAll(bubble);
    }
    bubble->setFadeTimes(fadeInTime, fadeOutTime);
    bubble->setUseCircle(true, zoom * io.width, zoom * 3, outlet ? 1 : 0, !outlet && info[0] != 0);
    // With the preference off, the text goes to the clue window with the class name of the box's
    // object; showAt still runs, with the bubble part switched off.
    if (preferences_getlong(gensym("assistance")) == 0) {
        bubble->setShowBubble(false);
        t_object *obj = jbox_get_object(box);
        t_symbol *cls = obj ? object_classname(obj) : nullptr;
        jclue_writetext(0, cls ? cls->s_name : "", text);
    }
    bubble->showAt(c.x, c.y, target, juce::String::fromUTF8(text));
}

AssistancePatcherComponentListener::~AssistancePatcherComponentListener() { freeAssistance(); }

void AssistancePatcherComponentListener::freeAssistance()
{
    delete assistance;
    assistance = nullptr;
}

void AssistancePatcherComponentListener::makeAssistanceComponent(PatcherComponent *c)
{
    // Freeing comes before the presentation check, so an old assistance goes away even when no new
    // one is made.
    freeAssistance();
    if (c->getPresentation())
        return;
    assistance = new AssistanceComponent(c);
    c->addChildComponent(assistance);
    assistance->show();
}

//==============================================================================
// Signal probe.

static std::atomic<int> s_probe_ticks{0};  // ticks of every probe; the text changes every third

SignalProbePatcherComponentListener::SignalProbePatcherComponentListener(PatcherComponent *) {}

SignalProbePatcherComponentListener::~SignalProbePatcherComponentListener()
{
    stopTimer();
    if (bubble)
        bubble->deleteMe();
}

// Atoms 0.5 and 0.25 give "0.5000" and a meter of 0.25. A leading number is the whole text and
// later atoms are left out of it; otherwise all the atoms are formatted together. A null meter is
// allowed.
juce::String SignalProbePatcherComponentListener::probeText(int ac, const t_atom *av, double *meter)
{
    if (meter)
        *meter = 0;
    if (ac <= 0 || !av)
        return {};
    if (meter && ac >= 2 && atom_gettype(&av[1]) == A_FLOAT)
        *meter = atom_getfloat(&av[1]);
    const int t = atom_gettype(&av[0]);
    if (t == A_LONG || t == A_FLOAT)
        return juce::String::formatted("%.4f", atom_getfloat(&av[0])).substring(0, 64);
    // A size of 0 and a null pointer make atom_gettext allocate the text, which must be released
    // with sysmem_freeptr once copied.
    kro_int size = 0;
    char *text = nullptr;
    if (atom_gettext(ac, av, &size, &text, 0) != 0 || !text)
        return {};
    juce::String s = juce::String::fromUTF8(text).substring(0, 64);
    sysmem_freeptr(text);
    return s;
}

static int ask_probe_value(t_object *cord, t_atom *av)
{
    // Passes in the room in av and comes back as the cord's count. The clamp turns 20 into 16, so
    // that callers stay inside their arrays, and a negative count into 0.
    kro_int ac = 16;
    object_method(cord, _common_symbols->s_getprobevalue, nullptr, &ac, av);
    return int(juce::jlimit<kro_int>(0, 16, ac));
}

bool SignalProbePatcherComponentListener::getProbeValue(juce::String &text, double &meter)
{
    meter = 0;
    if (!probedCord)
        return false;
    t_atom av[16] = {};
    const int ac = ask_probe_value(probedCord->getObject(), av);
    if (ac == 0)
        return false;
    text = probeText(ac, av, &meter);
    return true;
}

// The probe counts as running once the cord has accepted the start and given a value. A cord that
// isn't of the signal type stays probed, but gets no bubble and no timer.
void SignalProbePatcherComponentListener::mouseEnterLine(PatcherComponent *c)
{
    PatchlineComponent *view = c->getMouseNearLine();
    t_object *cord = view ? view->getObject() : nullptr;
    if (!cord || preferences_getlong(gensym("probeenable")) == 0)
        return;
    kro_int err = 0;
    object_method(cord, _common_symbols->s_startprobe, &err);
    if (err != 0)
        return;
    t_atom av[16] = {};
    if (ask_probe_value(cord, av) == 0)
        return;
    probedCord = view;
    probeStarted = true;
    if (jpatchline_gettype(reinterpret_cast<t_jpatchline *>(cord)) != gensym("signal"))
        return;
    bubble = new SignalBubbleMessageComponent(c);
    bubble->setFadeTimes(250, 250);
    bubble->setRound(8);
    bubble->setMargins(12, 8, 10);
    bubble->setMinimumWidth(53);
    MyBubbleMessageComponent::addToDesktopAboveAll(bubble);
    const juce::Point<int> p = c->worldToScreen(int(c->getLastMouseX()), int(c->getLastMouseY()));
    juce::String text;
    double meter = 0;
    getProbeValue(text, meter);
    bubble->setMeterValue(meter);
    // The target is a 32 by 32 square centred on the mouse: at (100, 200) it starts at (84, 184).
    bubble->showAt(p.x, p.y, {p.x - 16, p.y - 16, 32, 32}, text);
    startTimer(100);
}

void SignalProbePatcherComponentListener::mouseExitLine(PatcherComponent *)
{
    stopTimer();
    // A probe without a bubble must be ended too, hence both tests.
    if (!bubble && !probeStarted)
        return;
    if (probedCord)
        object_method(probedCord->getObject(), _common_symbols->s_endprobe);
    if (bubble)
        bubble->deleteMe();
    bubble = nullptr;
    probedCord = nullptr;
    probeStarted = false;
}

void SignalProbePatcherComponentListener::freeingLine(PatcherComponent *c, PatchlineComponent *view)
{
    // Ending the probe while the view still exists lets endprobe reach the cord and clears the
    // pointer that the timer would otherwise follow.
    if (view && view == probedCord)
        mouseExitLine(c);
}

void SignalProbePatcherComponentListener::timerCallback()
{
    juce::String text;
    double meter = 0;
    // Without an answer the bubble keeps its last text and meter, and the timer goes on asking.
    if (!getProbeValue(text, meter))
        return;
    if (bubble) {
        // At 100 ms a tick the meter is set ten times a second and the text about every 300 ms.
        // The count carries over between probes.
        if (++s_probe_ticks % 3 == 0)
            bubble->setText(text);
        bubble->setMeterValue(meter);
    }
}
