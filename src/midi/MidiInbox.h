// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EditorProtocol.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace pentrix::midi
{
/** Carries what the module's dumps change, decoded on the MIDI input thread, to the message thread
    without ever waiting for it: `post` moves an update into a queue under a short lock and
    triggers an update; the handler then receives them in arrival order on the message thread.

    The queue is bounded however fast dumps arrive (EditorProtocol::enqueue): a dump supersedes
    every queued one whose buttons it all writes, so a whole-store dump everything and a PresetDump
    a queued one for the same preset. What is left keeps its order, so the presets end up as the last dumps
    sent left them. An update without values (a PresetDump for a preset the module cannot hold)
    writes nothing and is not queued. Owned by the receiver, it cancels what is still pending when it
    goes, so nothing arrives at a receiver that is gone. */
class MidiInbox : private juce::AsyncUpdater
{
public:
    using Update = protocol::EditorProtocol::DumpUpdate;
    using Handler = std::function<void(const Update&)>;

    /** One whole-store dump and one PresetDump for each of the nine presets. */
    static constexpr std::size_t maxPending = 10;

    explicit MidiInbox(Handler handlerToUse);
    ~MidiInbox() override;

    /** Any thread; never blocks on the message thread. */
    void post(Update update);

    /** Message thread: handles what has arrived so far at once, for tests that hold the clock. */
    void deliverNow();

private:
    void handleAsyncUpdate() override;

    Handler handler;
    std::mutex mutex;
    std::vector<Update> pending;

    JUCE_DECLARE_NON_COPYABLE(MidiInbox)
};
} // namespace pentrix::midi
