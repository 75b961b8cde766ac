// repaintpump.cpp - held repaints sent where the display's vertical blank
// never comes (see repaintpump.h).
//
// Each peer gets a listener of its blanks when the pump first sees it. A peer
// whose last blank is older than kSilenceMs (or that never had one) is asked
// to perform its pending repaints on every tick: it hands the areas it holds
// to the system and paints what the system then has to update, at once. A
// peer with nothing held costs one look into its message queue. Painting may
// run messages that delete peers, so every peer is looked up again before it
// is asked.
//
// The pump ticks only while there may be something to paint: each peer's
// component tells it of every repaint it is asked for (a listening cached
// image, RepaintWatch), and a window made on the main thread wakes it too
// (a hook on window creation), so that it meets new peers. It stops once no
// repaint came for kSilenceMs and every peer listens; a peer whose
// component has a cached image of its own cannot listen and keeps it going.
#include "shell/win/repaintpump.h"

#include <windows.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace {

constexpr int kTickMs = 16;          // about one frame of a 60 Hz display
constexpr double kSilenceMs = 100;   // blanks come every 7 to 40 ms where they work

double now_ms() { return juce::Time::getMillisecondCounterHiRes(); }

// The blanks of one peer, as the toolkit reports them on the main thread.
struct BlankWatch : juce::ComponentPeer::VBlankListener {
    BlankWatch(juce::ComponentPeer *p) : peer(p), id(p->getUniqueID()) {}
    void onVBlank() override { lastBlank = now_ms(); }

    // Whether the peer watched is still the one of that address.
    bool alive() const { return juce::ComponentPeer::isValidPeer(peer) && peer->getUniqueID() == id; }

    juce::ComponentPeer *peer;   // not owned: the toolkit frees it, with its listener list
    juce::uint32 id;             // its unique id (an address may be used again)
    double lastBlank = -1e300;   // time of its last blank, in ms; none yet
};

class RepaintPump;
RepaintPump *s_pump = nullptr;  // not owned: the toolkit deletes it at shutdown

void repaint_requested();

// Installed as a top-level component's cached image, it hears every repaint
// the component is asked for before its peer holds it. A component with a
// peer paints through the peer, never through this image; painted inside a
// parent it paints the component as it would have been painted without it.
class RepaintWatch final : public juce::CachedComponentImage {
public:
    explicit RepaintWatch(juce::Component &c) : component(c) {}
    void paint(juce::Graphics &g) override { component.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        repaint_requested();
        return true;
    }
    bool invalidate(const juce::Rectangle<int> &) override
    {
        repaint_requested();
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component &component;  // the component whose image this is (it owns this)
};

class RepaintPump : public juce::Timer, public juce::DeletedAtShutdown {
public:
    RepaintPump()
    {
        creations = SetWindowsHookExW(WH_CBT, creation_hook, nullptr, GetCurrentThreadId());
        startTimer(kTickMs);
    }

    ~RepaintPump() override
    {
        s_pump = nullptr;
        if (creations)
            UnhookWindowsHookEx(creations);
        stopTimer();
        for (auto &w : watches)
            if (w->alive())
                w->peer->removeVBlankListener(w.get());
    }

    // A repaint was asked for, or a window made: the pump ticks (main thread).
    void wake()
    {
        lastRequest = now_ms();
        if (!isTimerRunning())
            startTimer(kTickMs);
    }

private:
    static LRESULT CALLBACK creation_hook(int code, WPARAM w, LPARAM l)
    {
        if (code == HCBT_CREATEWND && s_pump)
            s_pump->wake();
        return CallNextHookEx(nullptr, code, w, l);
    }

    BlankWatch &watchOf(juce::ComponentPeer *peer)
    {
        for (auto &w : watches)
            if (w->peer == peer && w->alive())
                return *w;
        watches.push_back(std::make_unique<BlankWatch>(peer));
        peer->addVBlankListener(watches.back().get());
        return *watches.back();
    }

    // Whether the peer's component tells the pump of its repaints; makes it
    // do so where it has no cached image of its own.
    static bool listens(juce::ComponentPeer *peer)
    {
        juce::Component &c = peer->getComponent();
        if (!c.getCachedComponentImage())
            c.setCachedComponentImage(new RepaintWatch(c));
        return dynamic_cast<RepaintWatch *>(c.getCachedComponentImage()) != nullptr;
    }

    void timerCallback() override
    {
        std::erase_if(watches, [](const std::unique_ptr<BlankWatch> &w) { return !w->alive(); });
        std::vector<juce::ComponentPeer *> peers;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); i++)
            peers.push_back(juce::ComponentPeer::getPeer(i));
        bool deaf = false;  // a peer that does not tell of its repaints
        for (juce::ComponentPeer *peer : peers) {
            if (!juce::ComponentPeer::isValidPeer(peer))
                continue;  // gone while an earlier one painted
            deaf = deaf || !listens(peer);
            if (now_ms() - watchOf(peer).lastBlank > kSilenceMs)
                peer->performAnyPendingRepaintsNow();
        }
        // A peer whose blanks stop now has its held repaints painted by a
        // tick after kSilenceMs: the pump goes on that long after a request.
        if (!deaf && now_ms() - lastRequest > kSilenceMs + kTickMs)
            stopTimer();
    }

    std::vector<std::unique_ptr<BlankWatch>> watches;  // one per peer seen; owned
    HHOOK creations = nullptr;                          // the window-creation hook; owned
    double lastRequest = now_ms();                      // time of the last repaint asked for (ms)

    JUCE_DECLARE_NON_COPYABLE(RepaintPump)
};

void repaint_requested()
{
    if (s_pump)
        s_pump->wake();
}

}  // namespace

void repaintpump_start(void)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!s_pump)
        s_pump = new RepaintPump();
}

bool repaintpump_ticking(void) { return s_pump && s_pump->isTimerRunning(); }
