// alertwindow.cpp - questions shown in JUCE's modal AlertWindow.
//
// Each button returns its position (1..3); closing the window otherwise
// returns 0, which the kernel takes as the cancel button. Main thread.
#include "shell/alertwindow.h"

#include "kro/uishims.h"
#include "platform/display.h"
#include "shell/shellplatform.h"
#include "shell/uishims_internal.h"

namespace {

// Ctrl with a character, as the toolkit spells it.
juce::KeyPress ctrl(juce::juce_wchar c) { return juce::KeyPress(int(c), juce::ModifierKeys::commandModifier, 0); }

}  // namespace

std::unique_ptr<juce::AlertWindow> alertwindow_make(const shellhooks_alert &question)
{
    auto window = std::make_unique<juce::AlertWindow>(juce::String::fromUTF8(question.message),
                                                      juce::String::fromUTF8(question.explanation),
                                                      juce::MessageBoxIconType::WarningIcon);
    for (int i = 0; i < 3; i++) {
        if (!question.labels[i])
            continue;
        const int answer = i + 1;
        juce::KeyPress first, second;
        if (answer == 1)
            first = question.savekeys ? ctrl('s') : juce::KeyPress(juce::KeyPress::returnKey);
        if (answer == 2 && question.savekeys)
            first = ctrl('d');
        if (answer == question.cancel) {
            first = juce::KeyPress(juce::KeyPress::escapeKey);
            second = ctrl('.');
        }
        window->addButton(juce::String::fromUTF8(question.labels[i]), answer, first, second);
    }
    return window;
}

int alertwindow_run(const shellhooks_alert &question)
{
    auto window = alertwindow_make(question);
    return window->runModalLoop();
}

static int ask_in_window(const shellhooks_alert *question) { return question ? alertwindow_run(*question) : 0; }

void alertwindow_install(void)
{
    shellhooks_table table = {};
    table.cmdperioddown = keymap_cmdperioddown;
    if (display_available())
        table.ask = ask_in_window;
    shellplatform_install(&table);
    shellhooks_install(&table);
}
