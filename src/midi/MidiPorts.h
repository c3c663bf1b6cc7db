// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace pentrix::midi
{
// The MIDI ports the panel needs, behind an interface: the application uses JUCE's MIDI
// classes, tests an in-process bus with a simulated module.
//
// Ports are told apart by identifier, never by name: two interfaces of one model share a name, and
// a port that is unplugged and plugged in again (or a program that is restarted) comes back under
// a new identifier.
//
// Locks on the MIDI path, outermost first; a thread holding one may take only those below it:
//   1. The MIDI client's callback lock (JUCE's ALSA client): held by the MIDI input thread while
//      it delivers a message, and taken by opening, closing or destroying any port of the client.
//   2. The device manager's MIDI-callback lock: held inside 1 around the connection's callback,
//      and taken by adding or removing a callback.
//   3. GuardedMidiOutput's mutex: taken by the callback to acknowledge, and by the message thread
//      to send or to swap the port. ModuleConnection keeps its Handshake (the generation, the
//      Probes outstanding, whether it is active) under it too, so that a reply is judged against
//      the port it would be answered on. Nothing is opened, closed or destroyed under it, and no
//      callback is added or removed, since those take 1 or 2.
//   4. MidiInbox's queue and the framework's message queue: taken last, only to post.
// The port announcements' queue (AlsaPortAnnouncements) is taken alone: by its thread to post and
// by the message thread to take one entry; nothing else is held or taken under it.
// The virtual bus of the tests has one callback lock that stands for 1 and 2 together; under it
// the bus takes its own list of ports, which stands for JUCE's client state (its input thread
// among it) and under which nothing else is taken.

/** An open output port. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
};

/** A port that started or exited, as the system announced it. A port that exits and starts again
    under the same identifier is a new port: its old subscriptions and connections are gone. */
struct PortAnnouncement
{
    enum class Kind
    {
        started,
        exited
    };

    Kind kind = Kind::started;
    juce::String identifier;
};

class MidiPorts
{
public:
    using AnnouncementListener = std::function<void(const PortAnnouncement&)>;

    virtual ~MidiPorts() = default;

    /** Hands each port start and exit that the system announces to `listener`, on the message
        thread and in the order announced, until this object goes. Returns false where the system
        announces nothing or cannot be heard: the caller must then look at the lists itself. */
    virtual bool listenForPortChanges(AnnouncementListener listener) = 0;
    /** False once the listening started by listenForPortChanges has ended, on an error or with the
        system's MIDI service: what happens from then on is not announced until it is started again. */
    virtual bool isListeningForPortChanges() { return false; }

    /** Empty while the system offers MIDI ports at all; otherwise why it does not (for example no
        MIDI service on this machine), said once rather than at every look. */
    virtual juce::String unavailableReason() { return {}; }

    /** The ports as the system lists them now, each with its name and identifier. An input that
        was enabled here and is no longer listed is disabled, so that a port that comes back under
        the same identifier is opened anew when it is enabled. */
    virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputs() = 0;

    virtual bool isInputEnabled(const juce::String& identifier) = 0;
    virtual void setInputEnabled(const juce::String& identifier, bool enabled) = 0;

    /** Registers on one enabled input; an input that is not enabled takes no callback. Removing
        waits for a callback that is running at that moment. */
    virtual void addInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
    virtual void removeInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) = 0;

    /** nullptr when no such port is listed or it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) = 0;
};
} // namespace pentrix::midi
