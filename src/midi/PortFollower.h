// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pentrix::midi
{
/** Follows one chosen port over what the system lists at each look and what it announces, with
    no framework: its owner opens and closes the ports it is told to.

    A chosen port that goes stays chosen, disconnected, and is taken again when it returns: under
    its identifier and name, or else as the one newcomer with its name (a port whose identifier was
    neither listed nor announced as started when the chosen one went). A port of another name under
    its identifier is a stranger that took the number when its exit was heard or it was not listed
    in between; otherwise it is the chosen port renamed: kept, and taken as renamed at the second
    look that shows the new name, by when an exit on its way has been heard. An exit announced and not yet
    followed by a start leaves a port still listed under the identifier for the old one. A choice
    that could not be opened is lost in the same way when its port is not listed, so that its return
    is taken; so is an entry picked from a list shown before its port went, against the ports that
    list showed. */
class PortFollower
{
public:
    struct Port
    {
        std::string name, identifier;
        bool operator==(const Port& other) const { return name == other.name && identifier == other.identifier; }
    };
    using Ports = std::vector<Port>;

    enum class State
    {
        none,
        open,
        cannotOpen,
        disconnected
    };

    /** What the owner must do after a look or an announcement. */
    struct Change
    {
        /** The chosen port was lost while in this state (open or cannotOpen): release it. */
        State lostFrom = State::none;
        /** The chosen port is back as this port: open it afresh and tell opened(). */
        std::optional<Port> back;
    };

    explicit PortFollower(Ports systemNow = {}) : system(std::move(systemNow)) {}

    /** The user's choice, or the port given back: the owner opens it and tells opened(). */
    void choose(const Port& port);
    /** A choice from a list shown before its port went (the view lists no such port): chosen as
        lost, the ports that list showed known at the loss; it may be back at once. */
    Change chooseGone(const Port& port, std::vector<std::string> shownIdentifiers);
    void chooseNone();
    void opened(bool ok);

    /** The system's list now. */
    Change look(const Ports& now);
    Change announced(bool started, const std::string& identifier);
    /** Listening to announcements had a gap: an exit heard before it says nothing any more. */
    void listeningGap() { exitAnnounced = false; }

    State state() const { return current; }
    const Port& port() const { return chosen; }
    /** The system's list at the last look. */
    const Ports& listed() const { return system; }
    bool isListed(const std::string& identifier) const;
    /** Whether the view lists this port under its identifier and name. */
    bool isCurrent(const Port& port) const;

private:
    void lose();
    std::optional<Port> returned(const Ports& now) const;

    Port chosen;
    State current = State::none;
    Ports system;
    // The identifiers listed when the chosen port went: a port of its name under one of them is
    // not the chosen one back.
    std::vector<std::string> knownAtLoss;
    // Started by announcement since the last look: known at a loss as the list would have shown them.
    std::vector<std::string> startedSinceLook;
    // The name the chosen port showed under its identifier at the last look, not yet taken.
    std::string renamedTo;
    // Its exit was announced and no start since.
    bool exitAnnounced = false;
};
} // namespace pentrix::midi
