// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortFollower.h"

#include <algorithm>

namespace pentrix::midi
{
namespace
{
const PortFollower::Port* find(const PortFollower::Ports& ports, const std::string& identifier)
{
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [&](const PortFollower::Port& port) { return port.identifier == identifier; });
    return found != ports.end() ? &*found : nullptr;
}
} // namespace

void PortFollower::choose(const Port& port)
{
    chosen = port;
    current = State::open;
    knownAtLoss.clear();
    renamedTo.clear();
    exitAnnounced = false;
}

PortFollower::Change PortFollower::chooseGone(const Port& port, std::vector<std::string> shownIdentifiers)
{
    chosen = port;
    current = State::disconnected;
    knownAtLoss = std::move(shownIdentifiers);
    exitAnnounced = false;

    Change change;
    change.back = returned(system);
    return change;
}

void PortFollower::chooseNone()
{
    chosen = {};
    current = State::none;
    exitAnnounced = false;
}

void PortFollower::opened(bool ok)
{
    if (current != State::open || ok)
        return;
    current = State::cannotOpen;
    // Picked from a list that was open while its port went.
    if (!isListed(chosen.identifier))
        lose();
}

bool PortFollower::isListed(const std::string& identifier) const
{
    return find(system, identifier) != nullptr;
}

bool PortFollower::isCurrent(const Port& port) const
{
    const auto* same = find(system, port.identifier);
    return same != nullptr && *same == port;
}

PortFollower::Change PortFollower::look(const Ports& now)
{
    Change change;
    const auto* same = find(now, chosen.identifier);
    // Listed at the last look and now under another name, with no exit heard: renamed.
    bool renaming = false;
    if (current == State::open && same != nullptr && same->name != chosen.name && !exitAnnounced &&
        isListed(chosen.identifier))
    {
        renaming = renamedTo != same->name;
        renamedTo = renaming ? same->name : std::string();
        if (!renaming)
            chosen.name = same->name;
    }
    if ((current == State::open && !renaming && (same == nullptr || !(*same == chosen))) ||
        (current == State::cannotOpen && same == nullptr))
    {
        change.lostFrom = current;
        lose();
    }
    system = now;
    startedSinceLook.clear();

    if (current == State::disconnected)
        if ((change.back = returned(now)))
            exitAnnounced = false;
    return change;
}

PortFollower::Change PortFollower::announced(bool started, const std::string& identifier)
{
    Change change;
    if (started && !isListed(identifier))
        startedSinceLook.push_back(identifier);
    if (identifier != chosen.identifier || current == State::none)
        return change;

    // An exit is a loss even if the port is listed again by the next look: the system may have
    // given its identifier to a newcomer, or to the same port started again.
    if (started)
        exitAnnounced = false;
    else if (current == State::open || current == State::cannotOpen)
    {
        change.lostFrom = current;
        lose();
        exitAnnounced = true;
    }
    return change;
}

void PortFollower::lose()
{
    // What the system listed, not what a list on screen shows: a twin that came meanwhile is known.
    knownAtLoss = startedSinceLook;
    for (const auto& port : system)
        knownAtLoss.push_back(port.identifier);
    current = State::disconnected;
}

std::optional<PortFollower::Port> PortFollower::returned(const Ports& now) const
{
    if (const auto* same = find(now, chosen.identifier); same != nullptr && !exitAnnounced && same->name == chosen.name)
        return *same;

    std::optional<Port> found;
    for (const auto& port : now)
        if (port.name == chosen.name &&
            std::find(knownAtLoss.begin(), knownAtLoss.end(), port.identifier) == knownAtLoss.end())
        {
            if (found)
                return std::nullopt;
            found = port;
        }
    return found;
}
} // namespace pentrix::midi
