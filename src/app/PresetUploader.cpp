// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetUploader.h"

#include "GuardedMidiOutput.h"
#include "PresetDocument.h"

PresetUploader::PresetUploader(PresetStore& storeToUse, UserMessages& messagesToUse,
                               std::function<void()> moduleHoldsChanged)
    : store(storeToUse), messages(messagesToUse), changed(std::move(moduleHoldsChanged))
{
}

void PresetUploader::upload(const Send& send, int presetIndex)
{
    const auto& presets = store.getPresets();
    if (juce::isPositiveAndBelow(presetIndex, presets.size()) &&
        refused("error uploading preset!",
                PresetDocument::findValueOutsideRange(presets.getReference(presetIndex), presetIndex + 1)))
        return;
    sendPreset(send, presetIndex);
}

void PresetUploader::uploadAll(const Send& send)
{
    // All or none: a module left with some presets new and some old is worse than a clear refusal.
    if (refused("error uploading presets!", PresetDocument::findValueOutsideRange(store.getPresets())))
        return;
    for (int presetIndex = 0; presetIndex < SysexCodec::numPresets; ++presetIndex)
        sendPreset(send, presetIndex);
}

void PresetUploader::sendPreset(const Send& send, int presetIndex)
{
    if (store.upload(presetIndex, send))
        changed();
}

bool PresetUploader::refused(const juce::String& title, const juce::String& valueOutsideRange)
{
    if (valueOutsideRange.isEmpty())
        return false;
    messages.warn(title, valueOutsideRange);
    return true;
}

PresetUploader::Send PresetUploader::sendOn(GuardedMidiOutput& output)
{
    return [&output](const SysexCodec::Bytes& dump) { return output.send(dump.data(), static_cast<int>(dump.size())); };
}
