// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the panel connected to the simulated module, which holds distinct presets, with
// preset 3 received and shown, as a PNG for the README.
#include "PanelRig.h"
#include "PresetDocument.h"
#include "PresetFile.h"

#include <iostream>

using namespace pentrix::core;

namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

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
    target.deleteFile();
    juce::FileOutputStream out(target);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
    {
        std::cerr << "cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: connected-panel-shot FILE.png\n";
        return 2;
    }
    // As in the test runner: windows get JUCE's X error handling, as in an application.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    return render(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
}
