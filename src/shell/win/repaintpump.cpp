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
#include "shell/win/repaintpump.h"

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

class RepaintPump : public juce::Timer, public juce::DeletedAtShutdown {
public:
    RepaintPump() { startTimer(kTickMs); }

    ~RepaintPump() override
    {
        s_pump = nullptr;
        stopTimer();
        for (auto &w : watches)
            if (w->alive())
                w->peer->removeVBlankListener(w.get());
    }

private:
    BlankWatch &watchOf(juce::ComponentPeer *peer)
    {
        for (auto &w : watches)
            if (w->peer == peer && w->alive())
                return *w;
        watches.push_back(std::make_unique<BlankWatch>(peer));
        peer->addVBlankListener(watches.back().get());
        return *watches.back();
    }

    void timerCallback() override
    {
        std::erase_if(watches, [](const std::unique_ptr<BlankWatch> &w) { return !w->alive(); });
        std::vector<juce::ComponentPeer *> peers;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); i++)
            peers.push_back(juce::ComponentPeer::getPeer(i));
        const double now = now_ms();
        for (juce::ComponentPeer *peer : peers) {
            if (!juce::ComponentPeer::isValidPeer(peer))
                continue;  // gone while an earlier one painted
            if (now - watchOf(peer).lastBlank > kSilenceMs)
                peer->performAnyPendingRepaintsNow();
        }
    }

    std::vector<std::unique_ptr<BlankWatch>> watches;  // one per peer seen; owned

    JUCE_DECLARE_NON_COPYABLE(RepaintPump)
};

}  // namespace

void repaintpump_start(void)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!s_pump)
        s_pump = new RepaintPump();
}
