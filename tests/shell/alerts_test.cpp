// alerts_test.cpp - the questions through a scripted question function: their
// texts, buttons and answers, the deferred warning, the stack-overflow report.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/shellhooks.h"
#include "kro/alerts.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/outlet.h"
#include "kro/sched.h"
#include "shell/alertwindow.h"
#include "support/console.h"
#include "kernel/sched_internal.h"
#include "shell/alerts_internal.h"

namespace {

// One question as the function saw it.
struct Asked {
    // Copies, so the checks made after the question returns do not depend on how long the asker's
    // buffers live.
    std::string message, explanation;
    std::vector<std::string> labels;  // "-" for a missing button
    // The cancel button's position counted from 1, or 0 when the question has none.
    int cancel = 0;
};

std::vector<Asked> g_asked;
std::vector<int> g_answers;  // answers to give, first first; empty: 1

// Records the question before answering it, then takes the next answer off the front of g_answers.
// With none queued it answers 1, the first button, so a test that ignores the answer need not set
// one.
int scripted(const shellhooks_alert *q)
{
    Asked a{q->message, q->explanation, {}, q->cancel};
    // A null label is stored as "-" rather than skipped, so an index in labels stays the button's
    // position less one.
    for (const char *label : q->labels)
        a.labels.push_back(label ? label : "-");
    g_asked.push_back(a);
    if (g_answers.empty())
        return 1;
    const int answer = g_answers.front();
    g_answers.erase(g_answers.begin());
    return answer;
}

class Alerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zeroed first, so ask is the one hook that is set.
        shellhooks_table table = {};
        table.ask = scripted;
        shellhooks_install(&table);
        g_asked.clear();
        g_answers.clear();
        // Called for its side effect: it empties the console lines gathered so far, so that a
        // later call returns just what the test itself caused.
        kro_test::console_texts();
    }
    void TearDown() override
    {
        shellhooks_install(nullptr);
        // Clears a no-cancel request that no question has used up, which would otherwise change
        // the buttons of the next test's first question.
        g_kro_advise_nocancel = 0;
    }
};

using Labels = std::vector<std::string>;

TEST_F(Alerts, AdviseFormatsItsMessageAndAsksYesNoCancel)
{
    // The function's answer comes back unchanged: 2 is the position of "No".
    g_answers = {2};
    EXPECT_EQ(advise("x %d", 3), 2);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].message, "x 3");
    EXPECT_EQ(g_asked[0].labels, (Labels{"Yes", "No", "Cancel"}));
    EXPECT_EQ(g_asked[0].cancel, 3);
}

TEST_F(Alerts, NoCancelLeavesOutTheThirdButtonOfTheNextQuestionOnly)
{
    // The request is used up by one question: "a" loses its third button and its cancel position
    // becomes 0, while "b" is back to three buttons.
    wind_nocancel();
    advise("a");
    advise("b");
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0].labels, (Labels{"Yes", "No", "-"}));
    EXPECT_EQ(g_asked[0].cancel, 0);
    EXPECT_EQ(g_asked[1].labels, (Labels{"Yes", "No", "Cancel"}));
}

TEST_F(Alerts, TheSaveQuestionHasItsOwnButtons)
{
    g_answers = {3};
    EXPECT_EQ(wind_advise(nullptr, "Save %s?", "it"), 3);
    EXPECT_EQ(g_asked[0].message, "Save it?");
    EXPECT_EQ(g_asked[0].labels, (Labels{"Save", "Don't Save", "Cancel"}));
}

TEST_F(Alerts, ANoteWithoutLabelsShowsOK)
{
    advise_explain("m", "e", nullptr, nullptr, nullptr);
    // An empty second label differs from a null one: null leaves the button out, while "" gives it
    // the text "Cancel" and makes its position, 2, the cancel answer.
    advise_explain("m", "e", "Go", "", "Other");
    EXPECT_EQ(g_asked[0].labels, (Labels{"OK", "-", "-"}));
    EXPECT_EQ(g_asked[0].explanation, "e");
    EXPECT_EQ(g_asked[1].labels, (Labels{"Go", "Cancel", "Other"}));
    EXPECT_EQ(g_asked[1].cancel, 2);
}

TEST_F(Alerts, LongTextsAreCutNotOverflowed)
{
    const std::string long_text(1000, 'w');
    advise("%s", long_text.c_str());
    advise_explain("m", "", long_text.c_str(), nullptr, nullptr);
    // The 1,000 letters are cut to 255 both in a formatted message and in a button label, which
    // reach the question by different calls.
    EXPECT_EQ(g_asked[0].message.size(), 255u);
    EXPECT_EQ(g_asked[1].labels[0].size(), 255u);
}

TEST_F(Alerts, AWarningFromAnotherThreadWhileOneWaitsIsDropped)
{
    // The join makes sure both warnings have been raised before g_asked is read, and that the
    // worker no longer runs when the main thread goes on.
    std::thread([] {
        ouchstring("first %d", 1);
        ouchstring("second");
    }).join();
    EXPECT_TRUE(g_asked.empty());  // kept for the main thread
    // The first call asks the waiting warning and empties the place; the second finds nothing. One
    // question in all shows that "second" was dropped, not queued behind "first 1".
    warn_exec();
    warn_exec();
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].message, "first 1");
}

TEST_F(Alerts, AStackOverflowNamesItsObjectAndLeavesTheSchedulerStopped)
{
    auto *culprit = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("dictionary"), 0, nullptr));
    ASSERT_NE(culprit, nullptr);
    // Set by hand, so the report can be tested without overflowing a real stack.
    g_kro_overflow_owner = culprit;
    stackouch();
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].message, "Stack overflow.");
    EXPECT_EQ(g_asked[0].labels[0], "OK");
    const auto lines = kro_test::console_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "this object was involved in a stack overflow");
    // The report leaves the stop flag raised; sched_restart below has to follow this check, and
    // keeps the stopped state from reaching later tests.
    EXPECT_EQ(g_kro_ouchstop.load(), 1);
    // The report also clears the owner, so no global still points at culprit when it is freed.
    EXPECT_EQ(g_kro_overflow_owner, nullptr);
    sched_restart();
    object_free(culprit);
}

// Outside the fixture, so no scripted function is installed. Each question then answers its cancel
// position, 3 for Yes, No and Cancel, while a note with just "OK" answers 1. Message and
// explanation are posted as separate lines.
TEST(AlertsWithoutAFunction, PostTheirTextsAndAnswerTheCancelButton)
{
    shellhooks_install(nullptr);
    kro_test::console_texts();
    EXPECT_EQ(advise("no one %s", "here"), 3);
    EXPECT_EQ(advise_explain("note", "why", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{"no one here", "note", "why"}));
}

// The toolkit's window: buttons answer their position; the save question's
// keys press its buttons.
TEST(AlertWindow, ButtonsAnswerTheirPositionAndTheSaveKeysWork)
{
    const shellhooks_alert save = {"Save?", "", {"Save", "Don't Save", "Cancel"}, 3, 1};
    // JUCE's commandModifier is Ctrl on Linux and Windows but Cmd on macOS, so the cases follow
    // the platform's own shortcut key.
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    const struct {
        juce::KeyPress key;
        int answer;
    } cases[] = {
        {juce::KeyPress('s', ctrl, 0), 1},
        {juce::KeyPress('d', ctrl, 0), 2},
        {juce::KeyPress('.', ctrl, 0), 3},
        {juce::KeyPress(juce::KeyPress::escapeKey), 3},
    };
    for (const auto &c : cases) {
        // A new window for each case, since the key press ends the window's modal loop.
        auto window = alertwindow_make(save);
        ASSERT_EQ(window->getNumButtons(), 3);
        juce::AlertWindow *w = window.get();
        // Scheduled before runModalLoop, which blocks: the timer fires inside that loop and
        // presses the key there. The lambda copies the key and holds a plain pointer to the
        // window, which the local window keeps alive until the loop has returned.
        juce::Timer::callAfterDelay(100, [w, key = c.key] { static_cast<juce::Component *>(w)->keyPressed(key); });
        EXPECT_EQ(w->runModalLoop(), c.answer) << c.key.getTextDescription();
    }
}

}  // namespace
