// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryFile.h"

#include "PresetDocument.h"
#include "PresetFile.h"

namespace RecoveryFile
{
juce::File defaultLocation()
{
#if JUCE_WINDOWS
    const auto dataHome = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#else
    // Only an absolute path counts, as the XDG base directory rules say.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    const auto dataHome =
        juce::File::isAbsolutePath(fromEnvironment)
            ? juce::File(fromEnvironment)
            : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
#endif
    return dataHome.getChildFile("pentrix-midiconfig").getChildFile("recovery.xml");
}

juce::Result write(const juce::Array<Preset>& presets, const juce::File& file)
{
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return created;
    return PresetFile::write(*PresetDocument::createPresetFile(presets), file);
}

std::optional<juce::Array<Preset>> read(const juce::File& file)
{
    if (!file.exists())
        return std::nullopt;

    juce::String reason;
    if (auto document = PresetFile::read(file, reason))
        return PresetDocument::readPresets(*PresetDocument::keepWhatIsUsed(*document));

    const auto setAside = file.getSiblingFile(file.getFileName() + ".damaged");
    if (!file.moveFileTo(setAside))
        file.deleteFile();
    return std::nullopt;
}
} // namespace RecoveryFile
