// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorProtocol.h"

#include <algorithm>
#include <bitset>

namespace pentrix::protocol::EditorProtocol
{
namespace
{
constexpr std::size_t numValues = SysexCodec::numPresets * SysexCodec::numButtons;
using Buttons = std::bitset<numValues>;

// Each value maps to bit preset * numButtons + button, so button 3 of preset 2 is bit 23. Both
// indices must be in range: button 10 of preset 0 would pass for button 0 of preset 1, and set()
// throws from bit 90 on.
Buttons buttonsOf(const DumpUpdate& update)
{
    Buttons buttons;
    for (const auto& value : update.values)
        buttons.set(static_cast<std::size_t>(value.presetIndex) * SysexCodec::numButtons +
                    static_cast<std::size_t>(value.buttonIndex));
    return buttons;
}
} // namespace

bool DumpUpdate::covers(const DumpUpdate& earlier) const
{
    const auto mine = buttonsOf(*this);
    // Compares which buttons are written, not their values; an earlier update without values is
    // covered by any update.
    return (buttonsOf(earlier) & ~mine).none();
}

int DumpUpdate::presetIndex() const
{
    // Past this check exactly one bit is set, which ends the loop below within the bitset.
    if (presets.count() != 1)
        return -1;
    int presetIndex = 0;
    while (!presets[static_cast<std::size_t>(presetIndex)])
        ++presetIndex;
    return presetIndex;
}

bool operator==(const DumpUpdate& a, const DumpUpdate& b)
{
    const auto same = [](const SysexCodec::ButtonValue& x, const SysexCodec::ButtonValue& y)
    { return x.presetIndex == y.presetIndex && x.buttonIndex == y.buttonIndex && x.ch == y.ch && x.cc == y.cc; };
    return a.presets == b.presets &&
           std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(), same);
}

DumpUpdate decodeDump(const std::uint8_t* data, std::size_t size)
{
    return decodeDump(data, SysexCodec::recognise(data, size));
}

DumpUpdate decodeDump(const std::uint8_t* data, SysexCodec::Kind kind)
{
    DumpUpdate update {{}, SysexCodec::valuesOf(kind, data)};
    // Without values, presets stays empty and neither formOf's result nor front() is touched.
    if (!update.values.empty())
    {
        if (SysexCodec::formOf(kind)->carries == SysexCodec::Carries::onePreset)
            update.presets.set(static_cast<std::size_t>(update.values.front().presetIndex));
        else
            update.presets.set();
    }
    return update;
}

void enqueue(std::vector<DumpUpdate>& pending, DumpUpdate update, std::size_t limit)
{
    // This update is applied last, so a queued one it fully covers can go from any position.
    // Partial cover is not enough: ten buttons of one preset leave a waiting update of all 90 in
    // place.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&update](const DumpUpdate& queued) { return update.covers(queued); }),
                  pending.end());
    pending.push_back(std::move(update));

    // The floor of 2 keeps the update just pushed out of the merge even at limit 0 or 1: with
    // three waiting, the first two become one.
    while (pending.size() > std::max<std::size_t>(limit, 2))
    {
        // The later one's values are written after the earlier one's, as they would have been.
        auto& merged = pending[0];
        merged.presets |= pending[1].presets;
        merged.values.insert(merged.values.end(), pending[1].values.begin(), pending[1].values.end());
        pending.erase(pending.begin() + 1);
    }
}

Response respond(const std::uint8_t* data, std::size_t size)
{
    Response response;
    response.kind = SysexCodec::recognise(data, size);

    switch (response.kind)
    {
        case SysexCodec::Kind::allPresetsDump:
            response.replies.push_back(SysexCodec::allPresetsAck());
            break;
        case SysexCodec::Kind::presetDump:
            response.replies.push_back(SysexCodec::presetAck());
            break;
        case SysexCodec::Kind::probeReply:
            // The count of 1 below refers to this order: ProbeAck goes out before the connection
            // turns active, the preset request after it.
            response.replies = {SysexCodec::probeAck(), SysexCodec::requestAllPresets()};
            response.connects = true;
            response.repliesBeforeConnecting = 1;
            break;
        default:
            // A ConfigDump is never acknowledged.
            break;
    }
    return response;
}
} // namespace pentrix::protocol::EditorProtocol
