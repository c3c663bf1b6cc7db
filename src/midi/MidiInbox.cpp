// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiInbox.h"

MidiInbox::MidiInbox(Handler handlerToUse) : handler(std::move(handlerToUse)) {}

MidiInbox::~MidiInbox()
{
    cancelPendingUpdate();
}

void MidiInbox::post(const std::uint8_t* data, std::size_t size)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pending.emplace_back(data, data + size);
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
    {
        const std::lock_guard<std::mutex> lock(mutex);
        arrived.swap(pending);
    }

    for (const auto& message : arrived)
        handler(message);
}
