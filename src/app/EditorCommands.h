// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModuleConnection.h"
#include "PresetFileActions.h"
#include "PresetStore.h"
#include "PresetUploader.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace pentrix::app
{
/** What a command did, in the words the user is told. */
struct CommandOutcome
{
    enum class Kind
    {
        /** Done: sent, saved, loaded, received, compared. */
        done,
        /** Asked the module; its answer, or its silence, is told later. */
        waiting,
        /** Nothing happened, and why. */
        failed
    };

    Kind kind = Kind::done;
    juce::String text;

    bool isError() const { return kind == Kind::failed; }
};

/** The commands that move presets between the editor, the module and files, and what came of
    each: the one place where a command and its outcome meet. The panel and the keys call it and
    show what it says; it holds no component.

    A request waits for the module's answer for answerMillis; a compare asks for all presets and
    holds the module's dump against the editor's presets without replacing them. Every dump the
    module sends comes through dumpArrived. Message thread only. */
class EditorCommands : private juce::Timer
{
public:
    /** How long a request waits for the module's answer. */
    static constexpr int answerMillis = 2000;

    /** `tell` hears each outcome that comes after the command returned: an answer, a silence. */
    EditorCommands(core::PresetStore& store, midi::ModuleConnection& connection, UserMessages& messages,
                   std::function<void(const CommandOutcome&)> tell, int answerMillisToUse = answerMillis);
    ~EditorCommands() override;

    CommandOutcome uploadPreset(int presetNumber);
    CommandOutcome uploadAll();
    CommandOutcome requestPreset(int presetNumber);
    CommandOutcome requestAll();
    /** Asks the module for all presets and tells where they differ from the editor's. */
    CommandOutcome compare();
    /** Writes these presets, which the user saw when the save began, and marks them saved. */
    CommandOutcome save(const juce::File& file, const juce::Array<core::Preset>& presets);
    CommandOutcome load(const juce::File& file);

    /** A dump the module sent, already acknowledged: into the store, or held against it when a
        compare waits for it. */
    void dumpArrived(const protocol::EditorProtocol::DumpUpdate& update);

private:
    enum class Waiting
    {
        nothing,
        preset,
        allPresets,
        comparison
    };

    /** Sends a request; the outcome says where it went, or why it did not. */
    CommandOutcome ask(const protocol::SysexCodec::Bytes& request, Waiting what, int presetNumber,
                       const juce::String& whatFor);
    CommandOutcome upload(const std::function<juce::Result(const core::PresetStore::Send&)>& send,
                          const juce::String& sentText);
    /** Why nothing can be sent, or empty when the output is open. */
    juce::String whyNothingCanBeSent() const;
    juce::String outputName() const;
    juce::String differences(const protocol::EditorProtocol::DumpUpdate& update) const;
    void timerCallback() override;

    core::PresetStore& store;
    midi::ModuleConnection& connection;
    PresetUploader uploader;
    PresetFileActions files;
    std::function<void(const CommandOutcome&)> tell;
    const int answerTime;
    Waiting waiting = Waiting::nothing;
    int waitingPreset = 0;
};
} // namespace pentrix::app
