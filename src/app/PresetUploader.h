// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"
#include "UserMessages.h"

namespace pentrix::midi
{
class GuardedMidiOutput;
}

namespace pentrix::app
{

/** Presets to the module through the store, which learns which ones the module holds. An upload
    the store refuses (a channel outside 1–16, a CC outside 1–127, which only a preset file can
    bring) warns the user with the preset, button and value. */
class PresetUploader
{
public:
    using Send = core::PresetStore::Send;

    PresetUploader(core::PresetStore& storeToUse, UserMessages& messagesToUse)
        : store(storeToUse), messages(messagesToUse)
    {
    }

    /** The refusal, already told in a box, or ok. */
    juce::Result upload(const Send& send, int presetIndex);
    /** The nine presets in order, back to back, or none. */
    juce::Result uploadAll(const Send& send);

    /** Sending on a bare port. */
    static Send sendOn(midi::GuardedMidiOutput& output);

private:
    core::PresetStore& store;
    UserMessages& messages;
};
} // namespace pentrix::app
