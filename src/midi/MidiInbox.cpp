#include "MidiInbox.h"

#include "SysexCodec.h"

#include <algorithm>

namespace
{
constexpr std::size_t presetIndexPosition = 4;
constexpr std::uint8_t presetCount = 9;
} // namespace

MidiInbox::MidiInbox(Handler handlerToUse) : handler(std::move(handlerToUse))
{
    pending.reserve(maxPending);
}

MidiInbox::~MidiInbox()
{
    cancelPendingUpdate();
}

void MidiInbox::post(const std::uint8_t* data, std::size_t size)
{
    const auto kind = SysexCodec::recognise(data, size);
    const bool wholeStore = kind == SysexCodec::Kind::allPresetsDump || kind == SysexCodec::Kind::configDump;
    const bool onePreset = kind == SysexCodec::Kind::presetDump && data[presetIndexPosition] < presetCount;

    if (!wholeStore && !onePreset)
        return;

    // Copied before the lock, so the message thread never waits for an allocation.
    Bytes message(data, data + size);
    {
        const std::lock_guard<std::mutex> lock(mutex);

        if (wholeStore)
            pending.clear();
        else
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&message](const Bytes& queued)
                                         {
                                             return SysexCodec::recognise(queued) == SysexCodec::Kind::presetDump &&
                                                    queued[presetIndexPosition] == message[presetIndexPosition];
                                         }),
                          pending.end());

        pending.push_back(std::move(message));
    }
    triggerAsyncUpdate();
}

void MidiInbox::deliverNow()
{
    handleUpdateNowIfNeeded();
}

void MidiInbox::handleAsyncUpdate()
{
    std::vector<Bytes> arrived;
    arrived.reserve(maxPending);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        arrived.swap(pending);
    }

    for (const auto& message : arrived)
        handler(message);
}
