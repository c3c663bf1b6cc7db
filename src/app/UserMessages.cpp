// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserMessages.h"

namespace pentrix::app
{
// Hands the warning to JUCE's message box without a callback, so the user's answer is dropped.
void AlertBoxMessages::warn(const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text, "OK");
}
} // namespace pentrix::app
