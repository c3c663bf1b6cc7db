// SPDX-License-Identifier: GPL-3.0-or-later
#include "FocusRing.h"

#include "PanelLayout.h"

#include <utility>

namespace pentrix::app
{
namespace
{
// About the controls' own corners, so the ring follows their outline.
constexpr float corner = 4.0f;
} // namespace

bool isVisibleWithin(const juce::Component& component, const juce::Component& ancestor)
{
    for (auto* part = &component; part != &ancestor; part = part->getParentComponent())
        if (part == nullptr || !part->isVisible())
            return false;
    return true;
}

FocusRing::FocusRing(juce::Component& panelToRing, std::function<juce::Component*(const juce::Component*)> stopOfToUse)
    : panel(panelToRing), stopOf(std::move(stopOfToUse))
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void FocusRing::paint(juce::Graphics& g)
{
    // Read now rather than kept: the ring is where the focus is, whenever the panel is drawn.
    auto* stop = stopOf(juce::Component::getCurrentlyFocusedComponent());
    if (stop == nullptr || !isVisibleWithin(*stop, panel))
        return;

    const auto thickness = (float)PanelLayout::focusRingThickness;
    g.setColour(juce::Colour(PanelLayout::focusRing));
    g.drawRoundedRectangle(areaOf(*stop).toFloat().reduced(thickness / 2.0f), corner, thickness);
}

juce::Rectangle<int> FocusRing::areaOf(juce::Component& stop) const
{
    return panel.getLocalArea(&stop, stop.getLocalBounds());
}

void FocusRing::globalFocusChanged(juce::Component* focusedComponent)
{
    auto* stop = stopOf(focusedComponent);
    const auto area = stop != nullptr ? areaOf(*stop) : juce::Rectangle<int>();
    if (area == shown)
        return;

    panel.repaint(shown);
    panel.repaint(area);
    shown = area;
}
} // namespace pentrix::app
