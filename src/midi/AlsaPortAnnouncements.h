// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"

#include <memory>

namespace pentrix::midi
{
/** The ALSA sequencer's own word on ports that start and exit, heard on its announce port by a
    client and a thread of our own. Only ports that JUCE lists (those others may subscribe to) are
    told, under the identifiers JUCE gives them, on the message thread and in the sequencer's order.
    The listening port takes no subscriptions and is not exported, so no port list shows it.

    Create and destroy it on the message thread; nothing is delivered once it is gone. */
class AlsaPortAnnouncements
{
public:
    /** nullptr when the sequencer or its announce port cannot be opened. */
    static std::unique_ptr<AlsaPortAnnouncements> open(MidiPorts::AnnouncementListener listener);

    ~AlsaPortAnnouncements();

    /** False once the listening thread has ended on an error (the sequencer went, for example):
        nothing is announced from then on. */
    bool isListening() const;

    /** The sequencer client that listens, which is never announced. */
    int getClientId() const;

private:
    struct Listening;

    explicit AlsaPortAnnouncements(std::unique_ptr<Listening> state);

    std::unique_ptr<Listening> listening;

    JUCE_DECLARE_NON_COPYABLE(AlsaPortAnnouncements)
};

namespace AlsaSequencer
{
/** Whether the sequencer can be opened now. Tried without alsa-lib's lines on stderr, which it
    writes at every failed open. */
bool canBeOpened();
} // namespace AlsaSequencer
} // namespace pentrix::midi
