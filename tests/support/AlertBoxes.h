// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace alertboxes
{
/** The warning box on the desktop, or nullptr. */
inline juce::AlertWindow* openAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            return alert;
    return nullptr;
}

/** "title: what the box says" of the box that opens within a second, which is then closed; empty
    when none opens. */
inline juce::String takeAlertText()
{
    for (int i = 0; i < 200 && openAlert() == nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    auto* alert = openAlert();
    if (alert == nullptr)
        return {};
    const auto text = alert->getName() + ": " + alert->getDescription();
    delete alert;
    return text;
}
} // namespace alertboxes
