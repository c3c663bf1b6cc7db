// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortFollower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pentrix::midi;

// One chosen port followed over scripted looks and announcements: no ports, no framework.

namespace
{
using Port = PortFollower::Port;
using Ports = PortFollower::Ports;
using State = PortFollower::State;

// The ports share either a name or an identifier, so a case can tell which of the two the follower
// went by. module and moduleElsewhere have the same name under different identifiers. stranger and
// renamed both sit on module's identifier, 20-0, under another name, and only the announcements
// before a look tell a renamed port from a different one.
const Port module {"Pentrix", "20-0"};
const Port moduleElsewhere {"Pentrix", "24-0"};
const Port stranger {"Stranger", "20-0"};
const Port renamed {"Pentrix Renamed", "20-0"};
const Port keyboard {"Keyboard", "16-0"};
// Three ports of one name: only the identifier tells them apart, so a name match alone can't
// settle which one was chosen.
const Port twin1 {"Twin", "30-0"}, twin2 {"Twin", "31-0"}, twin3 {"Twin", "32-0"};

// One scripted input for the follower. Which members count depends on what: ports for look and
// pickGone, port for exited, started, pick and pickGone, ok for pick alone.
struct Step
{
    enum class What
    {
        look,     // the system lists `ports`
        exited,   // the exit of `port` is announced
        started,  // its start is announced
        gap,      // listening had a gap
        pick,     // the user picks `port` (from a list that may be stale); it opens if `ok`
        pickGone, // the user picks `port` from a list of `ports` that the view no longer matches
    };
    What what;
    // The defaults let a step give only what it needs: {What::gap} leaves the lists empty and is
    // complete as it stands.
    Ports ports {};
    Port port {};
    bool ok = true;
};

using What = Step::What;

Step look(Ports ports)
{
    return {What::look, std::move(ports)};
}
Step exited(const Port& port)
{
    return {What::exited, {}, port};
}
Step started(const Port& port)
{
    return {What::started, {}, port};
}
// With ok false the pick still reaches choose, but opened is then told that the port did not open,
// as for a port that is gone or can't be opened.
Step pick(const Port& port, bool ok = true)
{
    return {What::pick, {}, port, ok};
}
// shown is the list the user picked from, not what the system lists now. The current list is the
// one from the look step before it.
Step pickGone(const Port& port, Ports shown)
{
    return {What::pickGone, std::move(shown), port};
}

// A script and what run must find after it. Open with an empty lastBack means the port was kept;
// open with an identifier means it was lost and given back.
struct Case
{
    const char* name;
    std::vector<Step> steps;
    // After the last step: the state, and which port was given back by the last look ("" none).
    State state;
    std::string lastBack;
};

// What run saw: the follower's state at the end, the last port given back, and how many changes
// told the owner to let go of a port.
struct Outcome
{
    State state;
    std::string lastBack;
    int releases = 0;
};

// Plays the steps into one new follower and acts as its owner: it takes each returned change,
// counts releases and opens what is given back. No state carries over from one script to the next.
Outcome run(const std::vector<Step>& steps)
{
    PortFollower follower;
    Outcome outcome {State::none, {}};
    const auto apply = [&](const PortFollower::Change& change)
    {
        // lostFrom other than none marks a change that takes the port away from the owner. A port
        // picked while gone was never open or tried, so losing it must not count here.
        if (change.lostFrom != State::none)
            ++outcome.releases;
        // Overwritten by each change, also with an empty string, so an earlier return does not
        // show once a later look gives nothing. Steps that yield no change, gap and pick, leave it
        // as it was.
        outcome.lastBack = change.back ? change.back->identifier : "";
        if (change.back)
        {
            // The owner opens what it is given back; here it always opens.
            follower.choose(*change.back);
            // choose and opened go together, as in a pick by the user: the follower learns the
            // result of opening only from this call, and the cases that get a port back expect
            // State::open after it.
            follower.opened(true);
        }
    };
    for (const auto& step : steps)
        switch (step.what)
        {
            case What::look:
                apply(follower.look(step.ports));
                break;
            case What::exited:
            case What::started:
                // An announcement carries an identifier and no name. Whose port started on 20-0
                // shows only in the next look, which is why the cases put a look after the
                // announcements.
                apply(follower.announced(step.what == What::started, step.port.identifier));
                break;
            case What::gap:
                // Returns no change: it only affects what the follower makes of later looks, as in
                // the case where an exit heard before the gap no longer bars the listed port.
                follower.listeningGap();
                break;
            case What::pick:
                follower.choose(step.port);
                follower.opened(step.ok);
                break;
            case What::pickGone:
            {
                // chooseGone gets only the identifiers of the list the user saw. A port of the
                // right name that was in it is known not to be the chosen one; one that was not in
                // it may be the chosen one under a new identifier, and is given back at once.
                std::vector<std::string> shown;
                for (const auto& port : step.ports)
                    shown.push_back(port.identifier);
                apply(follower.chooseGone(step.port, shown));
                break;
            }
        }
    // Read after the last step, so states passed through on the way are not checked.
    outcome.state = follower.state();
    return outcome;
}
} // namespace

// Runs each script on its own follower and compares both the final state and the last port given
// back, since the state alone can't tell a port that was kept from one that came back.
TEST(PortFollower, TakesTheChosenPortBackWhenItReturnsAndNothingElse)
{
    // Take "gone and back under a new identifier": module is picked on 20-0, the look with only
    // keyboard loses it, and the next look adds 24-0. That is the one newcomer of its name, so it
    // is given back, run opens it, and the case ends open with lastBack "24-0". With two
    // newcomers, 24-0 and 25-0, neither can be told to be the module, so the state stays
    // disconnected and lastBack empty.
    const Case cases[] = {
        {"chosen by identifier, still there",
         {look({keyboard, module}), pick(module), look({module, keyboard})},
         State::open,
         ""},
        {"gone and back under its identifier",
         {look({module}), pick(module), look({}), look({module})},
         State::open,
         module.identifier},
        {"gone and back under a new identifier",
         {look({module}), pick(module), look({keyboard}), look({keyboard, moduleElsewhere})},
         State::open,
         moduleElsewhere.identifier},
        {"gone, then two newcomers of its name: neither",
         {look({module}), pick(module), look({}), look({moduleElsewhere, {"Pentrix", "25-0"}})},
         State::disconnected,
         ""},
        {"a stranger on its identifier, then the module under a new one",
         {look({module}), pick(module), look({}), look({stranger}), look({stranger, moduleElsewhere})},
         State::open,
         moduleElsewhere.identifier},
        {"another name under its identifier, no exit heard: renamed, and kept",
         {look({module}), pick(module), look({renamed}), look({renamed})},
         State::open,
         ""},
        {"renamed, then gone: followed under its new name",
         {look({module}), pick(module), look({renamed}), look({renamed}), look({}), look({renamed})},
         State::open,
         renamed.identifier},
        {"a stranger under its identifier after an exit heard is a loss",
         {look({module}), pick(module), exited(module), started(stranger), look({stranger})},
         State::disconnected,
         ""},
        {"a stranger whose exit is heard after the look that showed it is a loss",
         {look({module}), pick(module), look({stranger}), exited(module), started(stranger), look({stranger})},
         State::disconnected,
         ""},
        {"a twin announced just before the chosen one's exit, in one batch, is known",
         {look({twin1}), pick(twin1), started(twin3), exited(twin1), look({twin3})},
         State::disconnected,
         ""},
        {"the chosen one's exit and a newcomer of its name in one batch: the newcomer is it",
         {look({module}), pick(module), exited(module), started(moduleElsewhere), look({moduleElsewhere})},
         State::open,
         moduleElsewhere.identifier},
        {"picked from a stale list: its identifier now a stranger's, the module back under a new one",
         {look({stranger, moduleElsewhere}), pickGone(module, {module, keyboard})},
         State::open,
         moduleElsewhere.identifier},
        {"picked from a stale list: a port of its name that the list showed is not it",
         {look({stranger, moduleElsewhere}), pickGone(module, {module, moduleElsewhere})},
         State::disconnected,
         ""},
        {"of twins, the other one re-plugged is not the chosen one",
         {look({twin1, twin2}), pick(twin2), look({twin1}), look({}), look({twin1})},
         State::disconnected,
         ""},
        {"of twins, the chosen one back under its identifier",
         {look({twin1, twin2}), pick(twin2), look({twin1}), look({twin1, twin2})},
         State::open,
         twin2.identifier},
        {"a twin that came before the loss, unseen on screen, is known",
         {look({twin1}), pick(twin1), look({twin1, twin3}), look({twin3})},
         State::disconnected,
         ""},
        {"an exit announced: the old port still listed is not taken",
         {look({module}), pick(module), exited(module), look({module})},
         State::disconnected,
         ""},
        {"an exit announced, then its start",
         {look({module}), pick(module), exited(module), look({module}), started(module), look({module})},
         State::open,
         module.identifier},
        {"an exit announced before a gap in listening is forgotten",
         {look({module}), pick(module), exited(module), {What::gap}, look({module})},
         State::open,
         module.identifier},
        {"picked from a stale list while gone, then back",
         {look({keyboard}), pick(module, false), look({keyboard, module})},
         State::open,
         module.identifier},
        {"picked while gone, then back under a new identifier",
         {look({keyboard}), pick(module, false), look({keyboard, moduleElsewhere})},
         State::open,
         moduleElsewhere.identifier},
        {"listed but cannot be opened: not retried at every look",
         {look({module}), pick(module, false), look({module}), look({module})},
         State::cannotOpen,
         ""},
        {"cannot be opened, then gone and back",
         {look({module}), pick(module, false), look({}), look({module})},
         State::open,
         module.identifier},
        {"cannot be opened, then restarted faster than a look, announced",
         {look({module}), pick(module, false), exited(module), started(module), look({module})},
         State::open,
         module.identifier},
    };

    for (const auto& c : cases)
    {
        // Puts the case's name into a failure message, which would otherwise show only the two
        // differing values.
        SCOPED_TRACE(c.name);
        const auto outcome = run(c.steps);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.lastBack, c.lastBack);
    }
}

// Checks the count of releases alone. The first script sees the loss three times, in two empty
// looks and an announced exit, and must still give 1: a second release would tell the owner to
// close a port it has already let go.
TEST(PortFollower, TellsTheOwnerToReleaseOnlyWhatWasOpenOrTried)
{
    // Lost while open: released once, however often it is seen gone.
    EXPECT_EQ(run({look({module}), pick(module), look({}), look({}), exited(module)}).releases, 1);
    // Picked while gone: nothing was opened, nothing to release.
    EXPECT_EQ(run({look({}), pick(module, false), look({})}).releases, 0);
    // An announcement about another port changes nothing.
    EXPECT_EQ(run({look({module, keyboard}), pick(module), exited(keyboard)}).releases, 0);
}
