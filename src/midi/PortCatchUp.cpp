// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortCatchUp.h"

namespace pentrix::midi
{
std::vector<PortAnnouncement> catchUp(const NamedPorts& told, const NamedPorts& now)
{
    std::vector<PortAnnouncement> changes;
    // Exits must all come before starts: told {7: A} and now {7: B} gives exited 7, then started
    // 7. Reversed, a PortFollower on that port would end with an exit and no start after it.
    for (const auto& [identifier, name] : told)
        if (const auto there = now.find(identifier); there == now.end() || there->second != name)
            changes.push_back({PortAnnouncement::Kind::exited, identifier});
    for (const auto& [identifier, name] : now)
        if (const auto before = told.find(identifier); before == told.end() || before->second != name)
            changes.push_back({PortAnnouncement::Kind::started, identifier});
    return changes;
}
} // namespace pentrix::midi
