// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptWork.h"

#include "DefaultDocument.h"
#include "PresetDocument.h"

#include <algorithm>

namespace pentrix::core::KeptWork
{
namespace
{
// A button with no known value matches nothing, so what was never read or written cannot settle a
// preset.
bool sameButton(const ButtonMapping& a, const std::optional<ButtonMapping>& b)
{
    return b.has_value() && a.ch == b->ch && a.cc == b->cc;
}
} // namespace

bool sameValues(const Preset& a, const Preset& b)
{
    // Lists of different lengths are unequal, and fields other than channel and CC number play no
    // part.
    return std::equal(a.buttons.begin(), a.buttons.end(), b.buttons.begin(), b.buttons.end(),
                      [](const ButtonMapping& x, const ButtonMapping& y) { return x.ch == y.ch && x.cc == y.cc; });
}

bool sameValues(const juce::Array<Preset>& a, const juce::Array<Preset>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Preset& x, const Preset& y) { return sameValues(x, y); });
}

// Each button is judged alone and may be settled by either side: one button on the module and the
// next only in the file is still no work. A button on channel 1, CC 20 is work when the module's
// value is unknown and the file has CC 21. The defaults return early, since they are no work even
// when neither side holds them.
bool Holds::isWork(const juce::Array<Preset>& presets) const
{
    if (sameValues(presets, DefaultDocument::contents().presets))
        return false;

    for (int p = 0; p < juce::jmin(presets.size(), protocol::SysexCodec::numPresets); ++p)
    {
        const auto& buttons = presets.getReference(p).buttons;
        for (int k = 0; k < juce::jmin(buttons.size(), protocol::SysexCodec::numButtons); ++k)
        {
            const auto slot = PresetDocument::buttonSlot(p, k);
            const auto& button = buttons.getReference(k);
            if (!sameButton(button, module[slot]) && !sameButton(button, file[slot]))
                return true;
        }
    }
    return false;
}

bool isNewer(const Set& a, const Set& b)
{
    // The step counts only within one session: session 3, step 1 comes before session 2, step 90.
    return a.session != b.session ? a.session > b.session : a.step > b.step;
}

//==============================================================================
int SetList::indexOf(const juce::String& id) const
{
    const auto found = std::find_if(sets.begin(), sets.end(), [&id](const Set& set) { return set.id == id; });
    return found != sets.end() ? static_cast<int>(found - sets.begin()) : -1;
}

void SetList::add(const std::vector<Set>& earlier)
{
    // An empty id is refused because openId is empty while no run is open, and indexOf(openId)
    // must find nothing then.
    for (const auto& set : earlier)
        if (set.id.isNotEmpty() && indexOf(set.id) < 0)
            sets.push_back(set);

    // Sorting has to come first: the loop below keeps the first copy it meets of equal presets,
    // which is the newest only in this order.
    sort();
    // Two editors that ended may have kept the same presets: the newest copy is enough.
    std::vector<Set> distinct;
    for (auto& set : sets)
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&set](const Set& other) { return sameValues(other.presets, set.presets); }))
            distinct.push_back(std::move(set));
    sets = std::move(distinct);
}

void SetList::sort()
{
    std::stable_sort(sets.begin(), sets.end(), isNewer);
}

void SetList::keep(int run, const juce::Array<Preset>& presets, juce::int64 time)
{
    if (run != openRun)
    {
        // The set of the run that ends keeps its last state; an older set of the same values goes.
        if (const int closing = indexOf(openId); closing >= 0)
        {
            // A copy, not a reference: remove_if moves sets about within the vector while the
            // comparison still needs these values.
            const auto last = sets[(std::size_t)closing];
            sets.erase(std::remove_if(sets.begin(), sets.end(),
                                      [&last](const Set& set)
                                      { return set.id != last.id && sameValues(set.presets, last.presets); }),
                       sets.end());
        }
        openRun = run;
        openId = run != 0 ? juce::Uuid().toDashedString() : juce::String();
    }
    if (run == 0)
        return;

    if (const int index = indexOf(openId); index >= 0)
        sets.erase(sets.begin() + index);
    // A later state of the same run replaces its set under the same id, with a higher step, so a
    // run takes one place however often it changes.
    sets.insert(sets.begin(), Set {openId, time, presets, session, ++step});
    // A session that started later and ended sooner may be numbered above this one.
    sort();
}

void SetList::takeOver(int run, const juce::String& id)
{
    // An id that is not in the list changes nothing, and the run already open goes on.
    if (run == 0 || indexOf(id) < 0)
        return;
    // Run 0 closes the open run first, as any change of run in keep() does; the id is then set by
    // hand so that the next keep() replaces the set brought back.
    if (run != openRun)
        keep(0, {}, 0);
    openRun = run;
    openId = id;
}

void SetList::dropSettled(const Holds& holds)
{
    sets.erase(
        std::remove_if(sets.begin(), sets.end(), [&holds](const Set& set) { return !holds.isWork(set.presets); }),
        sets.end());
}

void SetList::dropAllBut(int run)
{
    // With run 0, or a run that is not the open one, no set qualifies and the list ends up empty.
    sets.erase(std::remove_if(sets.begin(), sets.end(),
                              [this, run](const Set& set) { return run == 0 || run != openRun || set.id != openId; }),
               sets.end());
}

bool SetList::thinOldestOfThisSession()
{
    for (auto set = sets.rbegin(); set != sets.rend(); ++set)
        if (set->session == session && set->id != openId)
        {
            // The list is newest first, so walking it backwards meets the oldest set first. A
            // reverse iterator's base() is one place past its element, hence the step on before
            // erase(): for the last set, base() is end() and next(set).base() is the set itself.
            sets.erase(std::next(set).base());
            return true;
        }
    return false;
}

std::vector<Set> SetList::getSets() const
{
    // A closed set equal to the open one is only left out of the result, not erased: the open run
    // may change again, and the closed set is then a state of its own. With no open set, all are
    // returned.
    const int open = indexOf(openId);
    std::vector<Set> result;
    for (int i = 0; i < static_cast<int>(sets.size()); ++i)
        if (i == open || open < 0 || !sameValues(sets[(std::size_t)i].presets, sets[(std::size_t)open].presets))
            result.push_back(sets[(std::size_t)i]);
    return result;
}
} // namespace pentrix::core::KeptWork
