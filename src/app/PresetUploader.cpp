// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetUploader.h"

#include "GuardedMidiOutput.h"

namespace pentrix::app
{
void PresetUploader::upload(const Send& send, int presetIndex)
{
    if (const auto result = store.uploadPreset(presetIndex, send); result.failed())
        messages.warn("error uploading preset!", result.getErrorMessage());
}

void PresetUploader::uploadAll(const Send& send)
{
    if (const auto result = store.uploadAll(send); result.failed())
        messages.warn("error uploading presets!", result.getErrorMessage());
}

PresetUploader::Send PresetUploader::sendOn(midi::GuardedMidiOutput& output)
{
    return [&output](const protocol::SysexCodec::Bytes& dump)
    { return output.send(dump.data(), static_cast<int>(dump.size())); };
}
} // namespace pentrix::app
