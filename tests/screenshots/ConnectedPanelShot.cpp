// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the panel connected to the simulated module, which holds distinct presets, with
// preset 3 received and shown, as a PNG for the README.
#include "PanelRig.h"
#include "PresetDocument.h"
#include "PresetFile.h"
#include "Screenshot.h"

#include <iostream>

using namespace pentrix::core;

namespace
{
int render(const juce::File& target)
{
    std::unique_ptr<juce::XmlElement> document;
    const auto error = PresetFile::read(juce::File(PENTRIX_DISTINCT_PRESETS), document).getErrorMessage();
    if (document == nullptr)
    {
        std::cerr << "cannot read the presets: " << error << "\n";
        return 1;
    }

    PanelRig rig(PresetDocument::readPresets(*document));
    rig.chooseInput(PanelRig::moduleInId);
    rig.chooseOutput(PanelRig::moduleOutId);
    rig.clickPreset(3);
    rig.click("download preset");
    if (!rig.settle() || !rig.badgeShows(PanelLayout::activeGreen))
    {
        std::cerr << "the panel did not connect to the simulated module\n";
        return 1;
    }

    const auto image = rig.panel->createComponentSnapshot(rig.panel->getLocalBounds());
    return screenshot::writePng(image, target);
}
} // namespace

int main(int argc, char** argv)
{
    return screenshot::run(argc, argv, "connected-panel-shot", render);
}
