// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Presets.h"

#include <array>
#include <optional>
#include <vector>

// The user's work: presets the user made (an edit, a paste, a partial load, a restore) that are in
// no file and not on the module. It is kept until the user takes it back or drops it, or until its
// very values are in a file or on the module.
namespace pentrix::core::KeptWork
{
/** What kept work may take on disk before this session's older runs are thinned out to make
    room; earlier sessions' sets are never dropped for it. About 4 KB a set. */
constexpr std::size_t maxKeptBytes = 2 * 1024 * 1024;

/** Per button of the nine presets: what the module was last known to hold, and what the file
    last written or read holds. */
struct Holds
{
    std::array<std::optional<ButtonMapping>, protocol::SysexCodec::numMappings> module, file;

    /** False for the defaults, and for presets whose every button is, by value, on the module or in
        a file: there is nothing to lose then. */
    bool isWork(const juce::Array<Preset>& presets) const;
};

/** One state of the nine presets, kept. */
struct Set
{
    juce::String id;
    /** When its values last changed, in milliseconds since 1970: shown, never used to order. */
    juce::int64 time = 0;
    juce::Array<Preset> presets;
    /** Its place in the order of all sets: the number of the session that last changed it (from the
        folder's counter), and the change's number in that session. Sets of earlier versions have
        session 0 and their time as step. */
    juce::int64 session = 0, step = 0;
};

/** Whether `a` comes after `b`, by session and step, whatever the clocks said. */
bool isNewer(const Set& a, const Set& b);

/** The same channels and CC numbers, button by button. */
bool sameValues(const Preset& a, const Preset& b);
bool sameValues(const juce::Array<Preset>& a, const juce::Array<Preset>& b);

/** The sets one editor keeps: the runs of work states of its own session, and what it took over
    from editors that ended. A run is a series of work states that follow one another; its set
    holds the latest of them. Newest first. */
class SetList
{
public:
    /** The number this session's sets are ordered by: above every session's before it. */
    void setSession(juce::int64 number) { session = number; }
    juce::int64 getSession() const { return session; }

    /** Sets of earlier sessions, as read; one whose id or values are here already is not taken
        twice: the newest copy stays. */
    void add(const std::vector<Set>& earlier);
    /** The presets that run `run` reached (0: the presets are not work, so no run goes on). A new
        run closes the one before, whose set stays. */
    void keep(int run, const juce::Array<Preset>& presets, juce::int64 time);
    /** The run goes on from a kept set, under its id: the set was brought back. */
    void takeOver(int run, const juce::String& id);
    /** Sets whose very values are now on the module or in a file go; so does a duplicate. */
    void dropSettled(const Holds& holds);
    /** Every set but the one of `run`. */
    void dropAllBut(int run);
    /** Makes room: the oldest closed run of this session goes. False when there is none; the
        sets of earlier sessions and the run going on never go. */
    bool thinOldestOfThisSession();

    /** Newest first, each state once. */
    std::vector<Set> getSets() const;
    int size() const { return static_cast<int>(getSets().size()); }

private:
    int indexOf(const juce::String& id) const;
    void sort();

    std::vector<Set> sets;
    int openRun = 0;
    juce::String openId;
    juce::int64 session = 1, step = 0;
};
} // namespace pentrix::core::KeptWork
