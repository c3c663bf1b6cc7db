// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pentrix::app
{
/** A transparent stand-in for the painted badge, so that a screen reader can tell the connection
    state; its tooltip and description say why it is inactive. */
class ConnectionBadge : public juce::Component, public juce::TooltipClient
{
public:
    ConnectionBadge(std::function<bool()> isActive, std::function<juce::String()> reasonOfState);
    juce::String getStateText() const;
    juce::String getTooltip() override { return reason(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    /** The state or its reason changed: screen readers hear it. */
    void stateChanged();

private:
    std::function<bool()> active;
    std::function<juce::String()> reason;
};
} // namespace pentrix::app
