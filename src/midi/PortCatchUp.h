// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"

#include <map>
#include <vector>

namespace pentrix::midi
{
/** Ports by identifier, with their names. */
using NamedPorts = std::map<juce::String, juce::String>;

/** What to announce when announcements were lost (the listener's queue overflowed): against the
    ports told before, those gone are told as exited and new ones as started. A port under the same
    identifier and name is taken to be the one told, so that a chosen port is not opened afresh and
    the module not asked for its presets again over unsent edits; one whose name changed is told as
    exited and started, since a stranger may have taken its number. */
std::vector<PortAnnouncement> catchUp(const NamedPorts& told, const NamedPorts& now);
} // namespace pentrix::midi
