// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectionBadge.h"

#include <utility>

namespace pentrix::app
{
ConnectionBadge::ConnectionBadge(std::function<bool()> isActive, std::function<juce::String()> reasonOfState)
    : active(std::move(isActive)), reason(std::move(reasonOfState))
{
    // Hovered for its tooltip; a click on it does nothing.
    setInterceptsMouseClicks(true, false);
}

juce::String ConnectionBadge::getStateText() const
{
    return active() ? "Connection: active" : "Connection: inactive";
}

void ConnectionBadge::stateChanged()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

std::unique_ptr<juce::AccessibilityHandler> ConnectionBadge::createAccessibilityHandler()
{
    // Read when asked, so the spoken state never lags behind the flag.
    struct Handler : public juce::AccessibilityHandler
    {
        explicit Handler(ConnectionBadge& badge)
            : juce::AccessibilityHandler(badge, juce::AccessibilityRole::staticText), owner(badge)
        {
        }

        juce::String getTitle() const override { return owner.getStateText(); }
        juce::String getDescription() const override { return owner.reason(); }

        ConnectionBadge& owner;
    };

    return std::make_unique<Handler>(*this);
}
} // namespace pentrix::app
