// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"
#include "UserMessages.h"

#include <functional>

class GuardedMidiOutput;

/** Presets to the module, one PresetDump each; the store learns which ones the module holds. A
    value a dump cannot carry as it is (a channel outside 1–16, a CC outside 1–127, which only a
    preset file can bring) stops the upload before anything is sent, and the user is told where. */
class PresetUploader
{
public:
    /** Sends a dump; true when the module holds it from then on. */
    using Send = std::function<bool(const SysexCodec::Bytes&)>;

    /** `moduleHoldsChanged` runs after each dump the module holds from then on. */
    PresetUploader(PresetStore& storeToUse, UserMessages& messagesToUse, std::function<void()> moduleHoldsChanged);

    void upload(const Send& send, int presetIndex);
    /** The nine presets in order, back to back, or none. */
    void uploadAll(const Send& send);

    /** Sending on a bare port: the module holds what went out. */
    static Send sendOn(GuardedMidiOutput& output);

private:
    void sendPreset(const Send& send, int presetIndex);
    /** Warns and says true when there is a reason. */
    bool refused(const juce::String& title, const juce::String& valueOutsideRange);

    PresetStore& store;
    UserMessages& messages;
    std::function<void()> changed;
};
