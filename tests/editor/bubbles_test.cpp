// bubbles_test.cpp - the canvas's gesture listeners and speech bubbles off
// the desktop, on displays the test names: listener order when the mouse
// moves from a box body to its inlet, placement by the free room around the
// target, fades driven by a test clock, assistance through the clue window,
// the signal meter, and the probe's messages to a cord.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "editor/patcherbubble.h"
#include "editor/patcherlisteners.h"
#include "graphics/jmonitor.h"
#include "kernel/outlet_record.h"
#include "kro/class.h"
#include "kro/jclue.h"
#include "kro/jpatchline.h"
#include "kro/preferences.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jclue_internal.h"

using namespace kro_test;

namespace {

// Records the callbacks it gets, by name.
struct RecordingListener : PatcherComponentListener {
    explicit RecordingListener(std::vector<std::string> *l, const char *n) : log(l), name(n) {}
    // Several listeners can write to one log, so the order of its entries also shows the order in
    // which the listeners were called. The log is borrowed and must outlive them.
    void note(const char *what) { log->push_back(std::string(name) + " " + what); }
    void mouseEnterBox(PatcherComponent *) override { note("enterBox"); }
    void mouseExitBox(PatcherComponent *) override { note("exitBox"); }
    void mouseEnterInletArea(PatcherComponent *) override { note("enterInlet"); }
    void mouseExitInletArea(PatcherComponent *) override { note("exitInlet"); }
    std::vector<std::string> *log;
    const char *name;
};

//==============================================================================
// Signal probe.

struct ProbeLog {
    std::vector<std::string> calls;
    // Handed back by startprobe; a nonzero value stands for a cord that refuses the probe.
    kro_int startError = 0;
    std::vector<t_atom> value;
};

// The recorders below are plain functions with no pointer to the test, so they share this one log.
// It lasts as long as the process, which is why ProbeTest resets it in SetUp.
ProbeLog &probe_log()
{
    static ProbeLog log;
    return log;
}

void cord_startprobe(t_object *, kro_int *err)
{
    probe_log().calls.push_back("startprobe");
    *err = probe_log().startError;
}

// On entry *ac is the room in av, on return the number of atoms written. With room for 16 and two
// atoms stored, it copies two and sets *ac to 2; with none stored it returns 0.
void cord_getprobevalue(t_object *, void *first, kro_int *ac, t_atom *av)
{
    // Logged before *ac is overwritten, so the entry shows the room the caller offered.
    probe_log().calls.push_back("getprobevalue " + std::to_string(*ac) + (first ? " first" : ""));
    const kro_int n = std::min<kro_int>(*ac, kro_int(probe_log().value.size()));
    for (kro_int i = 0; i < n; i++)
        av[i] = probe_log().value[size_t(i)];
    *ac = n;
}

void cord_endprobe(t_object *) { probe_log().calls.push_back("endprobe"); }

// The probe messages of cords, added once before any cord exists (a class's
// method list must not change under live objects).
void add_cord_recorders()
{
    // SetUp runs for each test but the class outlives them all, so later calls must return here
    // and not add the methods again.
    static bool added = false;
    if (added)
        return;
    added = true;
    t_class *c = class_findbyname(_common_symbols->s_nobox, gensym("jpatchline"));
    class_addmethod(c, kro_native::as_method(cord_startprobe), "startprobe", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(cord_getprobevalue), "getprobevalue", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(cord_endprobe), "endprobe", A_CANT, 0);
}

class BubbleTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // The order matters: the base comes first, then the cord recorders go into their class,
        // and the display and clock are set before load and make_view create cords and views.
        DocumentTest::SetUp();
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        add_cord_recorders();
        jmonitor_setdisplays(std::vector<jmonitor_display>{{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}});
        // The bubbles read time through this static function, so a test moves a fade on by
        // changing now. It captures the fixture, so TearDown has to replace it before the fixture
        // is gone.
        MyBubbleMessageComponent::millisecondCounter = [this] { return now; };
        load(grid_document(1, 2, 60, 22, 66, 100));
        make_view();
        box = box_view(box_by_id("obj-1"));
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        // Takes the mouse off everything while the canvas and the test clock still exist, so that
        // what a test left showing is told to go before the base class tears down.
        canvas()->updateMouseNearParameters(0, nullptr, 0);
        MyBubbleMessageComponent::millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
        jmonitor_setdisplays(std::nullopt);
        DocumentTest::TearDown();
    }
    // Searches the canvas's children afresh on each call. Null means that no assistance is up,
    // though its bubble may still be alive and fading out.
    AssistanceComponent *assistance() const
    {
        for (juce::Component *c : canvas()->getChildren())
            if (auto *a = dynamic_cast<AssistanceComponent *>(c))
                return a;
        return nullptr;
    }
    juce::uint32 now = 1000;  // the bubbles' clock, ms
    BoxComponent *box = nullptr;
};

TEST_F(BubbleTest, ListenersHearLeavingTheBodyThenEnteringTheInletLastAddedFirst)
{
    std::vector<std::string> log;
    RecordingListener first(&log, "first"), second(&log, "second");
    canvas()->addPatcherComponentListener(&first);
    canvas()->addPatcherComponentListener(&second);
    // The first argument says what the mouse is near: in these tests 0 is nothing, 1 a box body, 2
    // an inlet, 3 an outlet and 5 a cord. Starting on the body gives the next move something to
    // leave; the entries of this first move are dropped.
    canvas()->updateMouseNearParameters(1, box, 0);
    log.clear();
    canvas()->updateMouseNearParameters(2, box, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"second exitBox", "first exitBox", "second enterInlet",
                                             "first enterInlet"}));
    log.clear();
    canvas()->updateMouseNearParameters(2, box, 0);
    EXPECT_TRUE(log.empty()) << "the same place again tells nothing";
    // Both listeners live on the stack, so they must be removed from the canvas before the test
    // returns.
    canvas()->updateMouseNearParameters(0, nullptr, 0);
    canvas()->removePatcherComponentListener(&first);
    canvas()->removePatcherComponentListener(&second);
}

TEST_F(BubbleTest, BodyGoesWhereTheDisplayLeavesTheMostRoom)
{
    // Room is measured on the 1280 x 1024 display of SetUp. The first target spans x 1200 to 1230,
    // leaving 50 pixels right, 1200 left, 500 above and 504 below, so the body goes left. The
    // third has 900 above against 650 at the right, so it goes up.
    const struct {
        juce::Rectangle<int> target;
        int side;  // arrow side: 0 top (body below), 1 left (body right), 2 bottom (body above), 3 right (body left)
    } cases[] = {
        {{1200, 500, 30, 20}, 3},  // near the right edge: opens to the left
        {{20, 500, 30, 20}, 1},
        {{600, 900, 30, 20}, 2},
        {{600, 20, 30, 20}, 0},
    };
    auto *bubble = new MyBubbleMessageComponent(canvas());
    bubble->setText("assist");
    for (const auto &c : cases) {
        bubble->setPosition(c.target);
        EXPECT_EQ(bubble->getArrowSide(), c.side) << c.target.toString();
        const juce::Rectangle<int> b = bubble->getBounds();
        // The checks at the sides allow the bounds to overlap the target by up to 3 pixels.
        if (c.side == 3) {
            EXPECT_LE(b.getRight() - 3, c.target.getX()) << "the body lies left of the target";
        } else if (c.side == 1) {
            EXPECT_GE(b.getX() + 3, c.target.getRight());
        }
    }
    // At a point: near the right edge the body also goes left, beyond 75 pixels.
    bubble->setPosition(1250, 500, {1240, 490, 20, 20});
    EXPECT_EQ(bubble->getArrowSide(), 3);
    EXPECT_LT(bubble->getBounds().getRight(), 1250 - 60);
    bubble->setPosition(300, 500, {290, 490, 20, 20});
    EXPECT_EQ(bubble->getArrowSide(), 1);
    bubble->deleteMe();  // no fade-out time: gone at once
}

TEST_F(BubbleTest, LeavingDuringTheFadeInFadesOutFromTheCurrentOpacity)
{
    preferences_setlong(gensym("assistance"), 1);
    canvas()->updateMouseNearParameters(3, box, 0);  // over outlet 0
    ASSERT_NE(assistance(), nullptr);
    MyBubbleMessageComponent *bubble = assistance()->getBubble();
    ASSERT_NE(bubble, nullptr);
    // Turns null when the component is deleted, so the test can ask whether the bubble still
    // exists without touching a dangling pointer.
    juce::Component::SafePointer<juce::Component> alive(bubble);
    EXPECT_TRUE(bubble->getShowBubble());
    EXPECT_EQ(bubble->getFadeEndTime(), now + 200);
    // The clock is now 1100, halfway through a fade-in from 1000 to 1200. The wide limits below
    // leave the exact curve open. The timer is called by hand, as the test clock moves by hand
    // too.
    now += 100;
    bubble->timerCallback();
    const double midway = bubble->getOpacity();
    EXPECT_GT(midway, 0.2);
    EXPECT_LT(midway, 0.8);
    canvas()->updateMouseNearParameters(1, box, 0);  // back onto the body: the assistance goes
    EXPECT_EQ(assistance(), nullptr);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(bubble->isDeletingWhenFaded());
    // The fade-out gets its full 250 ms from the moment of leaving, 1100 to 1350, however far the
    // fade-in had come. The steps below reach 1150, 1349 and 1350.
    EXPECT_EQ(bubble->getFadeEndTime(), now + 250);
    now += 50;
    bubble->timerCallback();
    EXPECT_LT(bubble->getOpacity(), midway);
    EXPECT_GT(bubble->getOpacity(), 0.0) << "from where the fade-in stopped";
    now += 199;
    bubble->timerCallback();
    EXPECT_TRUE(alive) << "one millisecond before the end";
    now += 1;
    // The bubble deletes itself inside this call, so from here on just the safe pointer may be
    // used.
    bubble->timerCallback();
    EXPECT_FALSE(alive);
}

TEST_F(BubbleTest, AssistanceOffWritesTheClueAndShowsOnlyTheCircle)
{
    preferences_setlong(gensym("assistance"), 0);
    canvas()->updateMouseNearParameters(2, box, 0);  // over inlet 0
    ASSERT_NE(assistance(), nullptr);
    MyBubbleMessageComponent *bubble = assistance()->getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->getShowBubble());
    EXPECT_TRUE(bubble->getUseCircle());
    EXPECT_EQ(bubble->getCircleColour(), juce::Colours::red.withAlpha(0.3f)) << "no inlet information";
    const char *headline = nullptr, *text = nullptr;
    kro_int user = 0;
    jclue_getlast(&headline, &text, &user);
    EXPECT_STREQ(headline, object_classname(jbox_get_object(box->getBox()))->s_name);
    EXPECT_STRNE(text, "");
    canvas()->updateMouseNearParameters(0, nullptr, 0);
    jclue_getlast(&headline, &text, &user);
    EXPECT_STREQ(headline, "") << "the clue is cleared when the assistance goes";
    // The preference is not part of the fixture and TearDown leaves it alone, so it is switched
    // back on here for the tests that follow.
    preferences_setlong(gensym("assistance"), 1);
}

TEST_F(BubbleTest, PresentationShowsNoAssistance)
{
    canvas()->setPresentation(true);
    // The same move over the inlet brings up an assistance component outside presentation, even
    // with the preference off.
    canvas()->updateMouseNearParameters(2, box, 0);
    EXPECT_EQ(assistance(), nullptr);
    canvas()->setPresentation(false);
}

//==============================================================================
// Signal meter.

TEST(SignalMeterTest, ThreeDecibelsASegment)
{
    // Twelve segments of 3 dB count down from 1.0. A value of 0.5 is about -6 dB, two segments
    // down, so 10 are lit; 0.1 is -20 dB, 6.67 segments down, and the remaining 5.33 gives 5.
    // Values above 1.0 stay at 12, while zero and negative values light none.
    const struct {
        double value;
        int lit;
    } cases[] = {{0.5, 10}, {1.2, 12}, {1.0, 12}, {0.0, 0}, {-1.0, 0}, {0.1, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(SignalBubbleMessageComponent::litSegments(c.value, 12), c.lit) << c.value;
}

TEST_F(BubbleTest, MeterPaintsTheClipSegmentRedOnlyFromOne)
{
    auto *bubble = new SignalBubbleMessageComponent(canvas());
    bubble->setMargins(12, 8, 10);
    bubble->setMinimumWidth(53);
    bubble->setText("0.5000");
    // Must come before red_pixels is called: the position sets the bounds, and the image takes its
    // size from them.
    bubble->setPosition(600, 500, {584, 484, 32, 32});
    auto red_pixels = [&] {
        juce::Image im(juce::Image::ARGB, bubble->getWidth(), bubble->getHeight(), true);
        juce::Graphics g(im);
        // Passing true makes JUCE ignore the component's own alpha, so the colours are painted at
        // full strength.
        bubble->paintEntireComponent(g, true);
        int n = 0;
        for (int y = 0; y < im.getHeight(); y++)
            for (int x = 0; x < im.getWidth(); x++) {
                const juce::Colour p = im.getPixelAt(x, y);
                n += p.getRed() > 240 && p.getGreen() < 20 && p.getBlue() < 20;
            }
        return n;
    };
    const struct {
        double value;
        bool clip;
    } cases[] = {{0.5, false}, {1.2, true}, {0.0, false}};
    // Zero follows the clipping value on purpose of the check: the red has to go out again as soon
    // as the value drops.
    for (const auto &c : cases) {
        bubble->setMeterValue(c.value);
        EXPECT_EQ(red_pixels() > 0, c.clip) << c.value;
    }
    bubble->deleteMe();
}

class ProbeTest : public BubbleTest {
protected:
    void SetUp() override
    {
        // The base loads the document and makes the view, so the cord can be fetched only after
        // it.
        BubbleTest::SetUp();
        cord = canvas()->getPatchlineComponents().at(0);
        probe_log() = ProbeLog{};
        // Two atoms because the probe uses them apart: the first number becomes the bubble's text,
        // the second the meter's value.
        t_atom a[2];
        atom_setfloat(&a[0], 0.5);
        atom_setfloat(&a[1], 0.5);
        probe_log().value = {a[0], a[1]};
        preferences_setlong(gensym("probeenable"), 1);
    }
    void TearDown() override
    {
        preferences_setlong(gensym("probeenable"), 0);
        BubbleTest::TearDown();
    }
    // Makes the cord's outlet a signal outlet for the test's length.
    void make_signal()
    {
        // Reaches through the cord's view to its patcher object and changes the outlet in place.
        // The old type is kept so that restore_type can put it back.
        outlet = static_cast<t_outlet *>(reinterpret_cast<t_jpatchline *>(cord->getObject())->outlet);
        saved = outlet->o_type;
        outlet->o_type = gensym("signal");
    }
    void restore_type()
    {
        // Does nothing unless make_signal ran, as outlet is null until then.
        if (outlet)
            outlet->o_type = saved;
    }
    SignalProbePatcherComponentListener *probe = nullptr;
    PatchlineComponent *cord = nullptr;
    t_outlet *outlet = nullptr;
    t_symbol *saved = nullptr;
};

TEST_F(ProbeTest, ProbingASignalCordShowsItsValueAndLeavingEndsIt)
{
    // A probe of the test's own, not added to the canvas: it hears just the calls made here. The
    // canvas has its own probe, which writes to the same log, hence the clearing before each step.
    SignalProbePatcherComponentListener probe(canvas());
    make_signal();
    probe.mouseEnterLine(canvas());  // nothing near: no cord
    EXPECT_TRUE(probe_log().calls.empty());
    canvas()->updateMouseNearParameters(5, cord, 0);  // the built-in probe hears it too
    probe_log().calls.clear();
    probe.mouseEnterLine(canvas());
    // One entry into the cord starts the probe and reads the value twice, each time offering room
    // for 16 atoms and passing no first pointer.
    EXPECT_EQ(probe_log().calls, (std::vector<std::string>{"startprobe", "getprobevalue 16", "getprobevalue 16"}));
    ASSERT_NE(probe.getBubble(), nullptr);
    EXPECT_EQ(probe.getBubble()->getText(), "0.5000");
    EXPECT_DOUBLE_EQ(probe.getBubble()->getMeterValue(), 0.5);
    EXPECT_EQ(probe.getTimerInterval(), 100);
    probe_log().calls.clear();
    probe.mouseExitLine(canvas());
    EXPECT_EQ(probe_log().calls, (std::vector<std::string>{"endprobe"}));
    EXPECT_EQ(probe.getBubble(), nullptr);
    EXPECT_FALSE(probe.isTimerRunning());
    restore_type();
}

TEST_F(ProbeTest, NonSignalCordGetsNoBubbleButItsProbeEnds)
{
    SignalProbePatcherComponentListener probe(canvas());
    canvas()->updateMouseNearParameters(5, cord, 0);
    probe_log().calls.clear();
    probe.mouseEnterLine(canvas());
    EXPECT_EQ(probe.getBubble(), nullptr);
    // The outlet keeps its own type here. The probe still counts as started without a bubble, so
    // leaving has to send endprobe all the same.
    EXPECT_TRUE(probe.getProbeStarted());
    probe_log().calls.clear();
    probe.mouseExitLine(canvas());
    EXPECT_EQ(probe_log().calls, (std::vector<std::string>{"endprobe"}));
}

TEST_F(ProbeTest, ProbeNeedsTheSwitchAStartAndAValue)
{
    // One row for each condition that fails alone: the preference off, an error from startprobe,
    // no atoms returned. The last row meets all three, and a single atom is enough.
    const struct {
        kro_int enabled, startError;
        size_t atoms;
        bool started;
    } cases[] = {{0, 0, 2, false}, {1, 1, 2, false}, {1, 0, 0, false}, {1, 0, 1, true}};
    canvas()->updateMouseNearParameters(5, cord, 0);
    // A copy, because the loop cuts the shared value to the first atoms of each case.
    const std::vector<t_atom> value = probe_log().value;
    for (const auto &c : cases) {
        // A fresh probe for each case, so that no started state carries over from the one before.
        SignalProbePatcherComponentListener probe(canvas());
        preferences_setlong(gensym("probeenable"), c.enabled);
        probe_log().startError = c.startError;
        probe_log().value.assign(value.begin(), value.begin() + long(c.atoms));
        probe.mouseEnterLine(canvas());
        EXPECT_EQ(probe.getProbeStarted(), c.started) << c.enabled << c.startError << c.atoms;
        probe.mouseExitLine(canvas());
    }
}

TEST_F(ProbeTest, FreeingTheProbedCordEndsTheProbe)
{
    make_signal();
    canvas()->updateMouseNearParameters(5, cord, 0);  // the canvas's own probe starts
    // Done while the cord still exists; the probe has already started, so the type is no longer
    // needed.
    restore_type();
    probe_log().calls.clear();
    t_object *line = cord->getObject();
    object_free(line);  // the cord goes: its view is freed through the notification
    // Looks for the message anywhere in the log, leaving open what else freeing the cord may send.
    EXPECT_NE(std::find(probe_log().calls.begin(), probe_log().calls.end(), "endprobe"), probe_log().calls.end());
    // Makes a later restore_type do nothing. The cord member must not be used after this point
    // either.
    outlet = nullptr;
}

TEST(ProbeTextTest, FirstNumberWithFourDecimalsElseTheAtomsTextBounded)
{
    t_atom a[3];
    atom_setlong(&a[0], 3);
    atom_setfloat(&a[1], 0.25);
    double meter = -1;
    // An integer atom gets four decimals too: 3 becomes "3.0000", and the second atom, 0.25, goes
    // to the meter.
    EXPECT_EQ(SignalProbePatcherComponentListener::probeText(2, a, &meter), "3.0000");
    EXPECT_DOUBLE_EQ(meter, 0.25);
    std::string longName(100, 'x');
    // With one symbol and no number, the text falls back to the atoms themselves, cut from 100
    // characters to 64. The meter is reset to 0, not left at 0.25.
    atom_setsym(&a[0], gensym(longName.c_str()));
    EXPECT_EQ(SignalProbePatcherComponentListener::probeText(1, a, &meter).length(), 64);
    EXPECT_DOUBLE_EQ(meter, 0.0);
    // Written out with four decimals this number would take over 300 characters, so the limit has
    // to hold for numbers as well.
    atom_setfloat(&a[0], 1e300);
    EXPECT_LE(SignalProbePatcherComponentListener::probeText(1, a, &meter).length(), 64);
}

}  // namespace
