// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiInbox.h"

#include <algorithm>

namespace pentrix::midi
{
MidiInbox::MidiInbox(Handler handlerToUse) : handler(std::move(handlerToUse))
{
    pending.reserve(maxPending + 1);
}

MidiInbox::~MidiInbox()
{
    cancelPendingUpdate();
}

void MidiInbox::post(Update update)
{
    // An update without values is dropped before the lock is taken and triggers nothing.
    if (update.values.empty())
        return;

    {
        const std::lock_guard<std::mutex> lock(mutex);
        protocol::EditorProtocol::enqueue(pending, std::move(update), maxPending);
    }
    triggerAsyncUpdate();
}

void MidiInbox::deliverNow()
{
    handleUpdateNowIfNeeded();
}

void MidiInbox::handleAsyncUpdate()
{
    // The fresh vector is reserved before the lock and swapped under it, so a posting thread waits
    // for a swap and never for the handler.
    std::vector<Update> arrived;
    arrived.reserve(maxPending);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        arrived.swap(pending);
    }

    for (const auto& update : arrived)
        handler(update);
}
} // namespace pentrix::midi
