// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorCommands.h"

#include <utility>

namespace pentrix::app
{
namespace
{
using Kind = CommandOutcome::Kind;
using protocol::SysexCodec::numButtons;
using protocol::SysexCodec::numPresets;

// Runs the user's preset commands against the store, the MIDI connection and files, and words what
// came of each as a CommandOutcome. Uploads, saves and loads return their final outcome at once. A
// request returns Kind::waiting, and its end reaches the user later through tell, either from
// dumpArrived or from timerCallback. One waiting state and one timer serve all requests, so at
// most one is pending at a time. Preset numbers count from 1 here and are turned into indexes from
// 0 for the codec and the uploader.
const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");
// Buttons named in a comparison before the rest is only counted: the notice has two lines.
constexpr int differencesNamed = 3;

juce::String presetName(int presetNumber)
{
    return "Preset " + juce::String(presetNumber);
}

// Whole seconds read as such and anything else stays in milliseconds: 1000 gives "1 second", 2000
// "2 seconds" and 1500 "1500 ms".
juce::String duration(int millis)
{
    return millis % 1000 == 0 ? juce::String(millis / 1000) + (millis == 1000 ? " second" : " seconds")
                              : juce::String(millis) + " ms";
}
} // namespace

EditorCommands::EditorCommands(core::PresetStore& storeToUse, midi::ModuleConnection& connectionToUse,
                               UserMessages& messagesToUse, std::function<void(const CommandOutcome&)> tellToUse,
                               int answerMillisToUse)
    : store(storeToUse), connection(connectionToUse), uploader(storeToUse, messagesToUse),
      files(storeToUse, messagesToUse), tell(std::move(tellToUse)), answerTime(answerMillisToUse)
{
}

EditorCommands::~EditorCommands()
{
    // Stopped before the members go, as timerCallback uses waiting, tell and answerTime.
    stopTimer();
}

juce::String EditorCommands::outputName() const
{
    const auto choice = connection.choice(midi::ModuleConnection::Direction::output);
    // The name from the list comes first, as it is the one the user sees; the port's own name
    // stands in when that is empty.
    return choice.shownAs.isNotEmpty() ? choice.shownAs : choice.port.name;
}

juce::String EditorCommands::whyNothingCanBeSent() const
{
    // An empty text means that sending may go ahead; upload and ask test for just that.
    if (connection.isOutputOpen())
        return {};
    const auto choice = connection.choice(midi::ModuleConnection::Direction::output);
    if (choice.state == midi::ModuleConnection::PortState::none)
        return "Nothing sent: no MIDI output port is chosen.";
    return "Nothing sent: the MIDI output " + choice.text + " is not open.";
}

CommandOutcome EditorCommands::upload(const std::function<juce::Result(const core::PresetStore::Send&)>& send,
                                      const juce::String& sentText)
{
    if (const auto why = whyNothingCanBeSent(); why.isNotEmpty())
        return {Kind::failed, why};

    // Captured by reference below, so send has to be finished with the callback when it returns.
    // One dump that does not go keeps this false, whatever follows it.
    bool allWent = true;
    const auto result = send(
        [this, &allWent](const protocol::SysexCodec::Bytes& dump)
        {
            const bool went = connection.send(dump) != midi::ModuleConnection::Sent::notSent;
            allWent = allWent && went;
            return went;
        });
    // The refusal's box is the uploader's.
    if (result.failed())
        return {Kind::failed, "Nothing sent: " + result.getErrorMessage()};
    // The port can go between the presets of an upload of all.
    if (!allWent)
        return {Kind::failed, "Not all sent: the MIDI output " + outputName() + " closed on the way."};
    return {Kind::done, sentText + " sent to " + outputName() + "."};
}

CommandOutcome EditorCommands::uploadPreset(int presetNumber)
{
    return upload([this, presetNumber](const core::PresetStore::Send& send)
                  { return uploader.upload(send, presetNumber - 1); },
                  presetName(presetNumber));
}

CommandOutcome EditorCommands::uploadAll()
{
    return upload([this](const core::PresetStore::Send& send) { return uploader.uploadAll(send); }, "All nine presets");
}

CommandOutcome EditorCommands::ask(const protocol::SysexCodec::Bytes& request, Waiting what, int presetNumber,
                                   const juce::String& whatFor)
{
    if (const auto why = whyNothingCanBeSent(); why.isNotEmpty())
        return {Kind::failed, why};
    // Tested although the output was open a moment ago, as it can close in between. Nothing is
    // marked as waiting then, so no silence is reported later.
    if (connection.send(request) == midi::ModuleConnection::Sent::notSent)
        return {Kind::failed, "Nothing sent: the MIDI output " + outputName() + " is not open."};

    // A new request replaces the one still waiting: its answer is the one that counts now.
    waiting = what;
    // Read only while waiting is Waiting::preset; the requests for all presets pass 0.
    waitingPreset = presetNumber;
    // Starting a running timer begins its count again, so a replacing request gets the full answer
    // time.
    startTimer(answerTime);
    return {Kind::waiting, "Asked " + outputName() + " for " + whatFor + ellipsis};
}

CommandOutcome EditorCommands::requestPreset(int presetNumber)
{
    // Checked before the subtraction below, so the codec gets an index from 0 to numPresets - 1.
    if (presetNumber < 1 || presetNumber > numPresets)
        return {Kind::failed, "Nothing sent: there is no preset " + juce::String(presetNumber) + "."};
    return ask(protocol::SysexCodec::requestPreset(presetNumber - 1), Waiting::preset, presetNumber,
               "preset " + juce::String(presetNumber));
}

CommandOutcome EditorCommands::requestAll()
{
    return ask(protocol::SysexCodec::requestAllPresets(), Waiting::allPresets, 0, "all presets");
}

CommandOutcome EditorCommands::compare()
{
    // The same bytes go out as for requestAll; the waiting state alone makes dumpArrived compare
    // the dump instead of applying it.
    return ask(protocol::SysexCodec::requestAllPresets(), Waiting::comparison, 0, "all presets to compare");
}

CommandOutcome EditorCommands::save(const juce::File& file, const juce::Array<core::Preset>& presets)
{
    if (const auto result = files.save(file, presets); result.failed())
        return {Kind::failed, "Not saved: " + result.getErrorMessage()};
    return {Kind::done, "Saved to " + file.getFullPathName() + "."};
}

CommandOutcome EditorCommands::load(const juce::File& file)
{
    if (const auto result = files.load(file); result.failed())
        return {Kind::failed, "Not loaded: " + result.getErrorMessage()};
    return {Kind::done, "Loaded " + file.getFullPathName() + "."};
}

void EditorCommands::dumpArrived(const protocol::EditorProtocol::DumpUpdate& update)
{
    // True when the dump covers every preset. A smaller dump that comes during a compare is
    // applied to the store below, and the compare goes on waiting.
    const bool allPresets = update.presets.all();

    if (waiting == Waiting::comparison && allPresets)
    {
        // Cleared before tell runs, so a command started from tell finds no request pending and
        // its own waiting state is kept.
        waiting = Waiting::nothing;
        stopTimer();
        const auto text = differences(update);
        store.learnModuleHolds(update);
        tell({Kind::done, text});
        return;
    }

    // Applied whether or not a request is waiting, since the module can also send a dump unasked.
    store.applyDump(update);

    // A dump of all presets also answers a request for one, as its bit is set too: for preset 3,
    // bit 2 is tested. A dump of one preset does not answer a request for all.
    const bool answers =
        (waiting == Waiting::allPresets && allPresets) ||
        (waiting == Waiting::preset && update.presets.test(static_cast<std::size_t>(waitingPreset - 1)));
    if (!answers)
        return;
    stopTimer();
    const auto answered = std::exchange(waiting, Waiting::nothing);
    tell({Kind::done, answered == Waiting::preset ? presetName(waitingPreset) + " received."
                                                  : juce::String("All nine presets received.")});
}

juce::String EditorCommands::differences(const protocol::EditorProtocol::DumpUpdate& update) const
{
    const auto& presets = store.getPresets();
    juce::StringArray named;
    int count = 0;
    for (const auto& value : update.values)
    {
        // Values outside the editor's presets or buttons have nothing to be compared with and are
        // passed over.
        if (!juce::isPositiveAndBelow(value.presetIndex, juce::jmin(numPresets, presets.size())) ||
            !juce::isPositiveAndBelow(value.buttonIndex, numButtons))
            continue;
        const auto& buttons = presets.getReference(value.presetIndex).buttons;
        // A button that the store's preset lacks is compared as a default ButtonMapping.
        const auto shown =
            value.buttonIndex < buttons.size() ? buttons.getReference(value.buttonIndex) : core::ButtonMapping {};
        const bool channelDiffers = shown.ch != value.ch, ccDiffers = shown.cc != value.cc;
        if (!channelDiffers && !ccDiffers)
            continue;
        // The count goes on past the named ones, so the total in the text stays right.
        if (++count > differencesNamed)
            continue;
        // Only what differs is named. With channel 5 against 1 and equal CCs this reads "module
        // channel 5, editor 1"; when both differ, each side gives its channel and its CC.
        const auto moduleSide = juce::String(channelDiffers ? "channel " + juce::String(value.ch) : "") +
                                (channelDiffers && ccDiffers ? " " : "") +
                                (ccDiffers ? "CC " + juce::String(value.cc) : "");
        const auto editorSide = channelDiffers && ccDiffers
                                    ? "channel " + juce::String(shown.ch) + " CC " + juce::String(shown.cc)
                                    : juce::String(channelDiffers ? shown.ch : shown.cc);
        named.add("preset " + juce::String(value.presetIndex + 1) + ", button " + juce::String(value.buttonIndex + 1) +
                  ": module " + moduleSide + ", editor " + editorSide);
    }
    if (count == 0)
        return "The module holds what the editor shows.";
    return juce::String(count) + (count == 1 ? " button differs: " : " buttons differ: ") + named.joinIntoString("; ") +
           (count > differencesNamed ? "; " + ellipsis : juce::String("."));
}

void EditorCommands::timerCallback()
{
    // A JUCE timer repeats until it is stopped; one silence is to be told once.
    stopTimer();
    if (std::exchange(waiting, Waiting::nothing) != Waiting::nothing)
        tell({Kind::failed, "No answer to the request within " + duration(answerTime) + "."});
}
} // namespace pentrix::app
