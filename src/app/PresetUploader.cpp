// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetUploader.h"

#include "GuardedMidiOutput.h"
#include "PresetDocument.h"

PresetUploader::PresetUploader(PresetStore& storeToUse, std::function<void()> moduleHoldsChanged)
    : store(storeToUse), changed(std::move(moduleHoldsChanged))
{
}

void PresetUploader::upload(const Send& send, int presetIndex)
{
    if (store.upload(presetIndex, send))
        changed();
}

void PresetUploader::uploadAll(const Send& send)
{
    for (int presetIndex = 0; presetIndex < PresetDocument::numPresets; ++presetIndex)
        upload(send, presetIndex);
}

PresetUploader::Send PresetUploader::sendOn(GuardedMidiOutput& output)
{
    return [&output](const SysexCodec::Bytes& dump) { return output.send(dump.data(), static_cast<int>(dump.size())); };
}
