// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a preset file: what loads must become nine records, and saving those records must
// give a file that loads back to the same mappings.

#include "FuzzCheck.h"
#include "PresetDocument.h"
#include "PresetFile.h"

#include <cstdint>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
using SysexCodec::numButtons;
using SysexCodec::numPresets;

juce::Array<ButtonMapping> firstButtons(const Preset& preset)
{
    juce::Array<ButtonMapping> buttons;
    buttons.addArray(preset.buttons, 0, numButtons);
    return buttons;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<juce::XmlElement> document;
    const auto error = PresetFile::parse(data, size, document).getErrorMessage();

    if (document == nullptr)
    {
        FUZZ_CHECK(error.isNotEmpty());
        return 0;
    }

    FUZZ_CHECK(size <= static_cast<std::size_t>(PresetFile::maxFileSize));
    FUZZ_CHECK(PresetDocument::isComplete(*document));
    const auto presets = PresetDocument::readPresets(*document);
    FUZZ_CHECK(presets.size() == numPresets);
    for (const auto& preset : presets)
        FUZZ_CHECK(preset.buttons.size() >= numButtons);

    // Saved as a preset file is written, then loaded again.
    const auto saved = PresetDocument::createPresetFile(presets);
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    const auto text = saved->toString(format);

    std::unique_ptr<juce::XmlElement> reloaded;
    const auto reloadError = PresetFile::parse(text.toRawUTF8(), text.getNumBytesAsUTF8(), reloaded).getErrorMessage();
    if (reloaded == nullptr)
        std::fprintf(stderr, "%s\n", reloadError.toRawUTF8());
    FUZZ_CHECK(reloaded != nullptr);

    const auto again = PresetDocument::readPresets(*reloaded);
    for (int p = 0; p < numPresets; ++p)
        FUZZ_CHECK(again.getReference(p).buttons == firstButtons(presets.getReference(p)));
    return 0;
}
