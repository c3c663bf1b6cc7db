// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetUploader.h"

#include "GuardedMidiOutput.h"

namespace pentrix::app
{
// Passes each upload to the store together with the caller's send function; when the store reports
// a failure, the user is warned and the same result still goes back to the caller.
juce::Result PresetUploader::upload(const Send& send, int presetIndex)
{
    const auto result = store.uploadPreset(presetIndex, send);
    if (result.failed())
        messages.warn("error uploading preset!", result.getErrorMessage());
    return result;
}

juce::Result PresetUploader::uploadAll(const Send& send)
{
    const auto result = store.uploadAll(send);
    if (result.failed())
        messages.warn("error uploading presets!", result.getErrorMessage());
    return result;
}

// The returned function keeps a reference to the port, so the port must outlive it.
PresetUploader::Send PresetUploader::sendOn(midi::GuardedMidiOutput& output)
{
    return [&output](const protocol::SysexCodec::Bytes& dump)
    { return output.send(dump.data(), static_cast<int>(dump.size())); };
}
} // namespace pentrix::app
