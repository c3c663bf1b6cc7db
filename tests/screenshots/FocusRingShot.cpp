// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the focus ring on each kind of control (a port list, a preset button, a command
// button), one strip of the panel each, as a PNG for the README.
#include "PanelRig.h"
#include "Screenshot.h"

#include <functional>
#include <iostream>

namespace
{
struct Strip
{
    juce::Component* focused;
    juce::Rectangle<int> area; // of the panel
    std::function<void()> keys = [] {};
};

int render(const juce::File& target)
{
    PanelRig rig;
    rig.chooseInput(PanelRig::moduleInId);
    rig.chooseOutput(PanelRig::moduleOutId);
    rig.clickPreset(3);
    if (!rig.settle() || !rig.badgeShows(PanelLayout::activeGreen))
    {
        std::cerr << "the panel did not connect to the simulated module\n";
        return 1;
    }

    // The width of the command buttons' three columns, with a margin of the backdrop.
    const int left = PanelLayout::save.bounds.getX() - 10;
    const int width = PanelLayout::uploadAllPresets.bounds.getRight() + 10 - left;
    const auto around = [&](juce::Rectangle<int> area)
    { return juce::Rectangle<int>(left, area.getY() - 8, width, area.getHeight() + 16); };
    auto& table = rig.panel->getPresetTable();
    const Strip strips[] = {
        {&rig.panel->getMidiInputList(), around(PanelLayout::inputList.getUnion(PanelLayout::outputList))},
        {&rig.presetButton(5), around(PanelLayout::presetRow)},
        // The table's header and first rows, its cursor moved by a key to button 3's channel.
        {&table, around(PanelLayout::table.withBottom(PanelLayout::cell(2, 2).getBottom() + 2)),
         [&table]
         {
             table.moveCursorTo(1, 2);
             table.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
         }},
        {&rig.commandButton(PanelLayout::requestPreset.name),
         around(PanelLayout::requestPreset.bounds.getUnion(PanelLayout::uploadPreset.bounds))},
    };

    constexpr int gap = 6;
    int height = -gap;
    for (const auto& strip : strips)
        height += strip.area.getHeight() + gap;
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);

    int y = 0;
    for (const auto& strip : strips)
    {
        strip.focused->grabKeyboardFocus();
        strip.keys();
        if (!strip.focused->hasKeyboardFocus(true) || !PanelRig::handlePendingMessages())
        {
            std::cerr << "the focus did not go to " << strip.focused->getTitle() << "\n";
            return 1;
        }
        g.drawImageAt(rig.panel->createComponentSnapshot(strip.area), 0, y);
        y += strip.area.getHeight() + gap;
    }

    return screenshot::writePng(image, target);
}
} // namespace

int main(int argc, char** argv)
{
    return screenshot::run(argc, argv, "focus-ring-shot", render);
}
