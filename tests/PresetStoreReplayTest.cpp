// SPDX-License-Identifier: GPL-3.0-or-later
// A session replayed on the store without a window: after each step the rows shown (Button text,
// channel, CC, in view order), the nine presets, whether they are work and which differ from the
// module must be what the editor of before showed, and every save the same bytes, XML and SysEx.
#include "PresetStore.h"
#include "ScratchFolder.h"
#include "StoreScript.h"
#include "SysexFile.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
using namespace storescript;

// Both presetIndex and k count from 0 while the stored button is k + 1, so position 0 holds button
// 1. A paste step passes index 0 whichever preset is shown.
Preset seededPreset(int seed, int presetIndex)
{
    Preset preset;
    for (int k = 0; k < SysexCodec::numButtons; ++k)
        preset.buttons.add({k + 1, seededChannel(seed, presetIndex, k), seededCc(seed, presetIndex, k)});
    return preset;
}

EditorProtocol::DumpUpdate decoded(const std::vector<std::uint8_t>& bytes)
{
    return EditorProtocol::decodeDump(bytes.data(), bytes.size());
}

/** An upload, and the module's dump of what it received. */
void confirmUpload(PresetStore& store, int presetIndex)
{
    // Only an upload that returned a message gets an answer; after one that returned nothing, the
    // store's idea of the module stays as it was. The reply goes through learnModuleHolds and not
    // applyDump, because it tells what the module holds and is not a dump to be taken over.
    if (const auto sent = store.upload(presetIndex))
        store.learnModuleHolds(decoded(*sent));
}

// Plays one step on the store. What a and b mean depends on the op: for an edit they are row and
// value, for a preset dump the preset index and the generator's second argument. An ASSERT that
// fails here leaves only this function; the test then still describes the store, so one failed
// load can bring a second failure at the same step.
void run(PresetStore& store, const Step& step, const juce::File& folder)
{
    const juce::File fixtures(PENTRIX_TEST_FIXTURES);
    switch (step.op)
    {
        case Op::show:
            store.showPreset(step.a);
            break;
        case Op::editCh:
            store.edit(step.a, PresetStore::Column::channel, step.b);
            break;
        case Op::editCc:
            store.edit(step.a, PresetStore::Column::cc, step.b);
            break;
        case Op::paste:
            store.replaceShownPreset(seededPreset(step.a, 0));
            break;
        case Op::sort:
            // The number from the script is cast to a Column unchecked, so the script has to hold
            // a valid one. A b other than 1 passes false.
            store.sortRows(static_cast<PresetStore::Column>(step.a), step.b == 1);
            break;
        case Op::dumpPreset:
            store.applyDump(decoded(presetDump(step.a, step.b)));
            break;
        case Op::dumpAll:
            store.applyDump(decoded(allPresetsDump(step.b)));
            break;
        case Op::dumpConfig:
            store.applyDump(decoded(partialConfigDump()));
            break;
        case Op::loadFile:
            ASSERT_TRUE(store.load(fixtures.getChildFile(step.file)).wasOk());
            break;
        case Op::loadSysexPart:
        {
            // A file that carries some presets only: the dumps for indexes 2, 4 and 8, presets 3,
            // 5 and 9, one after another. The braces give these variables their own scope; without
            // them the later case labels would jump over their initialisation, which does not
            // compile.
            std::vector<std::uint8_t> bytes;
            for (int presetIndex : {2, 4, 8})
            {
                const auto dump = presetDump(presetIndex, step.b);
                bytes.insert(bytes.end(), dump.begin(), dump.end());
            }
            // The name is the same for each such step, and replaceWithData swaps the whole
            // content, so no bytes of an earlier part remain.
            const auto file = folder.getChildFile("part.syx");
            ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
            ASSERT_TRUE(store.load(file).wasOk());
            break;
        }
        case Op::loadKept:
        {
            juce::Array<Preset> kept;
            for (int p = 0; p < SysexCodec::numPresets; ++p)
                kept.add(seededPreset(step.b, p));
            store.loadKept(kept);
            break;
        }
        case Op::undo:
            store.undo();
            break;
        case Op::redo:
            store.redo();
            break;
        case Op::save:
        {
            // One set of presets, saved twice: both files hold them.
            const auto presets = store.getPresets();
            // The test rebuilds this name from the same step.a to find the file and its recorded
            // counterpart, so both places must change together, and two save steps need different
            // numbers to keep both results.
            for (const char* extension : {".xml", ".syx"})
                ASSERT_TRUE(
                    store.save(folder.getChildFile("save-" + juce::String(step.a) + extension), presets).wasOk());
            break;
        }
        // The editor of before counted an upload as held; here the module's dump shows it.
        case Op::uploadPreset:
            confirmUpload(store, step.a);
            break;
        case Op::uploadAll:
            // Each preset is confirmed before the next one is uploaded, as nine single uploads
            // would be.
            for (int presetIndex = 0; presetIndex < SysexCodec::numPresets; ++presetIndex)
                confirmUpload(store, presetIndex);
            break;
    }
}

// Gives twelve lines for nine presets: the step, the shown rows, one line per preset and the
// flags. They are compared with session.txt as text, so a change of wording or spacing here fails
// the replay even if the store behaves the same. The rows follow the view and the preset lines the
// stored order, so a sort that moved stored buttons would show.
juce::StringArray describe(const PresetStore& store, int stepNumber)
{
    juce::StringArray lines {"step " + juce::String(stepNumber)};
    juce::StringArray rows;
    for (int row = 0; row < store.getRowCount(); ++row)
        rows.add(store.getTextForRow(row, PresetStore::Column::button) + " " +
                 store.getTextForRow(row, PresetStore::Column::channel) + " " +
                 store.getTextForRow(row, PresetStore::Column::cc));
    lines.add("shown preset " + juce::String(store.getCurrentPreset()) + ": " + rows.joinIntoString(", "));
    for (const auto& preset : store.getPresets())
    {
        juce::StringArray buttons;
        for (const auto& button : preset.buttons)
            buttons.add(juce::String(button.ch) + "/" + juce::String(button.cc));
        lines.add("  " + buttons.joinIntoString(" "));
    }
    juce::StringArray differing;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        if (store.differsFromModule(n))
            differing.add(juce::String(n));
    const auto yesNo = [](bool b) { return juce::String(b ? "yes" : "no"); };
    lines.add("unsaved: " + yesNo(store.hasUnsavedPresets()) +
              ", differs from the module: " + differing.joinIntoString(" ") + ", undo: " + yesNo(store.canUndo()) +
              ", redo: " + yesNo(store.canRedo()));
    return lines;
}
} // namespace

TEST(PresetStoreReplay, ShowsAndSavesWhatTheEditorOfBeforeDid)
{
    const auto earlier = juce::File(PENTRIX_TEST_FIXTURES).getChildFile("earlier-build");
    juce::StringArray expected;
    expected.addLines(earlier.getChildFile("session.txt").loadFileAsString());
    // A blank line would shift the comparisons after it and spoil the final count. Nothing is
    // lost, since describe() gives no blank line for presets that have buttons.
    expected.removeEmptyStrings();

    ScratchFolder scratch;
    PresetStore store;
    juce::StringArray lines;
    const auto steps = session();
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const int stepNumber = static_cast<int>(i) + 1;
        SCOPED_TRACE(stepNumber);
        run(store, steps[i], scratch.folder);
        const auto described = describe(store, stepNumber);
        // Step by step, so that a failure names the first step that differs.
        ASSERT_LE(lines.size() + described.size(), expected.size());
        // The lines matched so far tell where this step's block begins: at twelve lines a step,
        // step 3 is compared with entries 24 to 35. The check above keeps the slice inside the
        // array.
        ASSERT_EQ(described.joinIntoString("\n"),
                  juce::StringArray(expected.begin() + lines.size(), described.size()).joinIntoString("\n"));
        lines.addArray(described);

        if (steps[i].op == Op::save)
            for (const char* extension : {".xml", ".syx"})
            {
                const auto name = "save-" + juce::String(steps[i].a) + extension;
                juce::MemoryBlock saved, before;
                ASSERT_TRUE(scratch.folder.getChildFile(name).loadFileAsData(saved));
                ASSERT_TRUE(earlier.getChildFile(name).loadFileAsData(before));
                EXPECT_TRUE(saved == before) << name << " differs from the earlier build's";

                // And the earlier build's file loads here as what was saved.
                PresetStore reader;
                // The reader is a store of its own, so no value the session left behind can stand
                // in for one the file failed to give.
                ASSERT_TRUE(reader.load(earlier.getChildFile(name)).wasOk()) << name;
                EXPECT_TRUE(KeptWork::sameValues(reader.getPresets(), store.getPresets())) << name;
            }
    }
    // Catches a recorded session that goes on after the script has ended, which the checks inside
    // the loop cannot see.
    EXPECT_EQ(lines.size(), expected.size());
}
