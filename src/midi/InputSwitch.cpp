// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputSwitch.h"

#include <algorithm>

namespace pentrix::midi
{
// Moves one callback between inputs in steps: close() takes it back and remembers that input as
// previous, then open() enables the new input, disables previous and registers the callback. If
// the last enabled input was disabled just before, open() stores the identifier in pending and a
// clock call completes it through finishDeferred(). Other enabled inputs and bridges are sought
// only in the list lookAtInputs() last saved, so that call comes first.
InputSwitch::InputSwitch(MidiPorts& portsToUse, ConnectionClock& clockToUse, juce::MidiInputCallback& callbackToUse,
                         std::function<void(Result)> whenDone)
    : ports(portsToUse), clock(clockToUse), callback(callbackToUse), whenDeferredDone(std::move(whenDone))
{
}

InputSwitch::~InputSwitch()
{
    // Expires the weak pointer held by a queued clock call, which then does nothing instead of
    // touching a destroyed object.
    alive.reset();
    close();
}

juce::Array<juce::MidiDeviceInfo> InputSwitch::lookAtInputs()
{
    // The port layer disables an enabled input whose port is gone. When that was the last one,
    // JUCE's input thread winds down from now on, and an input enabled meanwhile would be deaf.
    juce::StringArray candidates;
    for (const auto& input : listed)
        candidates.add(input.identifier);
    // Either may have dropped out of the saved list when its port went, yet still be enabled.
    candidates.addIfNotAlreadyThere(registered);
    candidates.addIfNotAlreadyThere(previous);
    candidates.removeEmptyStrings();
    const auto anyEnabled = [&]
    {
        return std::any_of(candidates.begin(), candidates.end(),
                           [&](const juce::String& identifier) { return ports.isInputEnabled(identifier); });
    };

    const bool enabledBefore = anyEnabled();
    listed = ports.getInputs();
    if (enabledBefore && !anyEnabled())
        noteLoneDisable();
    return listed;
}

void InputSwitch::noteLoneDisable()
{
    lastLoneDisableAt = clock.now();
    loneDisableSeen = true;
}

bool InputSwitch::anotherEnabled(const juce::String& besides)
{
    return std::any_of(listed.begin(), listed.end(),
                       [&](const juce::MidiDeviceInfo& input)
                       { return input.identifier != besides && ports.isInputEnabled(input.identifier); });
}

InputSwitch::Result InputSwitch::open(const juce::String& identifier)
{
    close();

    if (ports.isInputEnabled(identifier))
    {
        juce::String bridge;
        // With inputs A and B and only A enabled, reopening A turns B on, A off, A on, B off, so
        // one stays enabled throughout.
        if (!anotherEnabled(identifier))
            for (const auto& input : listed)
                if (input.identifier != identifier && bridge.isEmpty())
                {
                    ports.setInputEnabled(input.identifier, true);
                    if (ports.isInputEnabled(input.identifier))
                        bridge = input.identifier;
                }

        const bool alone = bridge.isEmpty() && !anotherEnabled(identifier);
        ports.setInputEnabled(identifier, false);
        // Without a bridge the input stays disabled here, and the check below defers it for about
        // the full 250 ms.
        if (alone)
            noteLoneDisable();
        else
            ports.setInputEnabled(identifier, true);
        if (bridge.isNotEmpty())
            ports.setInputEnabled(bridge, false);
    }

    if (!ports.isInputEnabled(identifier))
    {
        // Unsigned subtraction survives the counter's wrap: a disable at 4294967290 and a now of 4
        // give 10 ms, so the call is set 240 ms ahead.
        const auto sinceDisable = clock.now() - lastLoneDisableAt;
        if (loneDisableSeen && sinceDisable < windDownMillis && !anotherEnabled(identifier))
        {
            deferred = true;
            pending = identifier;
            clock.callAfter((int)(windDownMillis - sinceDisable),
                            [weak = std::weak_ptr<bool>(alive), this, token = ++deferredToken]
                            {
                                if (weak.lock() != nullptr)
                                    finishDeferred(token);
                            });
            return Result::deferred;
        }
        ports.setInputEnabled(identifier, true);
    }

    // The one it replaces goes only now that the new one is enabled, so that the input thread runs
    // on: JUCE's one parser for all enabled inputs drops a SysEx in pieces when any of them brings
    // a status byte between two pieces.
    if (previous == identifier)
        previous = {};
    else if (previous.isNotEmpty() && ports.isInputEnabled(identifier))
    {
        ports.setInputEnabled(previous, false);
        previous = {};
    }

    if (!ports.isInputEnabled(identifier))
        return Result::failed;
    ports.addInputCallback(identifier, &callback);
    registered = identifier;
    return Result::subscribed;
}

void InputSwitch::finishDeferred(std::uint64_t token)
{
    // A newer deferral raises deferredToken and close() clears deferred, so a call left over from
    // an earlier open is dropped.
    if (!deferred || token != deferredToken)
        return;
    // Cleared so that open() does not defer again on the same disable if the clock call comes a
    // little early.
    loneDisableSeen = false;
    whenDeferredDone(open(pending));
}

void InputSwitch::close()
{
    deferred = false;
    if (registered.isNotEmpty())
    {
        ports.removeInputCallback(registered, &callback);
        previous = registered;
    }
    registered = {};
}

void InputSwitch::lose(const juce::String& identifier)
{
    // During a deferred open nothing is registered, so the lost identifier itself is kept for a
    // later open() to disable.
    previous = registered.isNotEmpty() ? registered : identifier;
    close();
}
} // namespace pentrix::midi
