// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"

#include <functional>

class GuardedMidiOutput;

/** Presets to the module, one PresetDump each; the store learns which ones the module holds. */
class PresetUploader
{
public:
    /** Sends a dump; true when the module holds it from then on. */
    using Send = std::function<bool(const SysexCodec::Bytes&)>;

    /** `moduleHoldsChanged` runs after each dump the module holds from then on. */
    PresetUploader(PresetStore& storeToUse, std::function<void()> moduleHoldsChanged);

    void upload(const Send& send, int presetIndex);
    /** The nine presets in order, back to back. */
    void uploadAll(const Send& send);

    /** Sending on a bare port: the module holds what went out. */
    static Send sendOn(GuardedMidiOutput& output);

private:
    PresetStore& store;
    std::function<void()> changed;
};
