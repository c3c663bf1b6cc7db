// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryFile.h"

#include "DurableFiles.h"
#include "PresetDocument.h"
#include "PresetFile.h"

namespace pentrix::core::RecoveryFile
{
juce::File defaultLocation()
{
    // Only an absolute path counts, as the XDG base directory rules say; PENTRIX_DATA_HOME lets
    // tests and scripts give the editor a folder of their own on any system.
    const auto fromEnvironment = [](const char* name)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable(name, {});
        return juce::File::isAbsolutePath(value) ? juce::File(value) : juce::File();
    };

    auto dataHome = fromEnvironment("PENTRIX_DATA_HOME");
#if JUCE_WINDOWS
    if (dataHome == juce::File())
        dataHome = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#else
    if (dataHome == juce::File())
        dataHome = fromEnvironment("XDG_DATA_HOME");
    if (dataHome == juce::File())
        dataHome = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
#endif
    return dataHome.getChildFile("pentrix-midiconfig").getChildFile("recovery.xml");
}

juce::File keptWorkFolder()
{
    return defaultLocation().getSiblingFile("kept");
}

juce::Result write(const juce::Array<Preset>& presets, const juce::File& file)
{
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return created;
    return PresetFile::write(*PresetDocument::createPresetFile(presets), file);
}

std::optional<juce::Array<Preset>> read(const juce::File& file, juce::String& unreadable)
{
    if (!file.exists())
        return std::nullopt;

    // One byte more than a preset file may hold tells one too large, which is damaged, not unreadable.
    juce::MemoryBlock bytes;
    if (const auto read = PresetFile::readStart(file, static_cast<std::size_t>(PresetFile::maxFileSize) + 1, bytes);
        read.failed())
    {
        unreadable = read.getErrorMessage();
        return std::nullopt;
    }
    std::unique_ptr<juce::XmlElement> document;
    if (PresetFile::parse(bytes.getData(), bytes.getSize(), document).wasOk())
        return PresetDocument::readPresets(*PresetDocument::keepWhatIsUsed(*document));

    DurableFiles::setAside(file);
    return std::nullopt;
}
} // namespace pentrix::core::RecoveryFile
