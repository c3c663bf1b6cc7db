// SPDX-License-Identifier: GPL-3.0-or-later
// TableDemoComponent's preset store operations: each calls the store, then redraws the table where
// the shown rows may have changed and tells the panel where the presets did.
#include "TableWidgets.h"

#include "GuardedMidiOutput.h"
#include "PresetDocument.h"
#include "PresetFile.h"
#include "SysexFile.h"

// Hands preset operations on to the store and decides what has to follow each one. Loads, pastes,
// undo and redo redraw the table at once, while arriving dumps only ask for a later update, so
// that a burst is merged into one. Incoming messages are decoded, checked for the expected kind
// and then applied; outgoing dumps leave through a send function, so the upload code does not
// depend on the MIDI output. storeChanged comes after the store has been altered, because its
// callback may read the new state.
void TableDemoComponent::loadData()
{
    store.loadData();
}

// Neither redraws the table nor tells the panel; a caller that needs either must ask for it.
void TableDemoComponent::setCurrentPreset(int preset)
{
    store.setCurrentPreset(preset);
}

void TableDemoComponent::loadData(int preset)
{
    store.loadData(preset);
    refreshTable();
}

void TableDemoComponent::loadPresetsVector()
{
    store.loadPresetsVector();
}

void TableDemoComponent::loadDataFromXml()
{
    store.loadDataFromXml();
    refreshTable();
}

void TableDemoComponent::setMasterPresetDataFromPresetVector()
{
    store.setMasterPresetDataFromPresetVector();
    triggerAsyncUpdate();
}

void TableDemoComponent::setMasterPresetPDataFromPresetVector(int presetNumber)
{
    store.setMasterPresetPDataFromPresetVector(presetNumber);
    triggerAsyncUpdate();
}

//==============================================================================
void TableDemoComponent::uploadPData(const UploadSend& send, int presetIndex)
{
    // presetIndex counts from 0 here, as the loop in uploadAllData shows. The panel is told only
    // when the store's upload returns true.
    if (store.upload(presetIndex, send))
        storeChanged();
}

void TableDemoComponent::uploadAllData(const UploadSend& send)
{
    // One preset's failed upload does not stop the ones after it, and the panel is told once for
    // each that succeeds.
    for (int presetIndex = 0; presetIndex < PresetDocument::numPresets; ++presetIndex)
        uploadPData(send, presetIndex);
}

namespace
{
TableDemoComponent::UploadSend sendOn(GuardedMidiOutput& output)
{
    // The lambda holds the output by reference, so it must not be kept longer than the output
    // lives. Both callers use it up within their own call.
    return [&output](const SysexCodec::Bytes& dump) { return output.send(dump.data(), static_cast<int>(dump.size())); };
}
} // namespace

void TableDemoComponent::uploadPData(GuardedMidiOutput& output, int presetIndex)
{
    uploadPData(sendOn(output), presetIndex);
}

void TableDemoComponent::uploadAllData(GuardedMidiOutput& output)
{
    uploadAllData(sendOn(output));
}

void TableDemoComponent::setConfigPDataFromSysex(const juce::MidiMessage& message)
{
    applyDumpOfKind(message, SysexCodec::Kind::presetDump);
}

void TableDemoComponent::setConfigAllDataFromSysex(const juce::MidiMessage& message)
{
    applyDumpOfKind(message, SysexCodec::Kind::allPresetsDump);
}

void TableDemoComponent::setConfigDataFromSysex(const juce::MidiMessage& message)
{
    applyDumpOfKind(message, SysexCodec::Kind::configDump);
}

void TableDemoComponent::applyDumpOfKind(const juce::MidiMessage& message, SysexCodec::Kind kind)
{
    // Only a message of the dump's own form reaches the records: anything else would still move
    // the table to the master document.
    const auto update = EditorProtocol::decodeDump(message.getRawData(), (std::size_t)message.getRawDataSize());
    // A dump of another kind is dropped without a word, even when it decodes well.
    if (update.kind == kind)
        applyDump(update);
}

void TableDemoComponent::applyDump(const EditorProtocol::DumpUpdate& update)
{
    // An update without values leaves the store, the table and the panel alone.
    if (update.values.empty())
        return;

    store.applyDump(update);
    triggerAsyncUpdate();
    storeChanged();
}

//==============================================================================
void TableDemoComponent::saveDataToXml(juce::File file)
{
    // The file's name picks the format when saving; loadXmlFile goes by the content instead.
    const auto result = SysexFile::isSysexName(file) ? SysexFile::write(store.getPresets(), file)
                                                     : PresetFile::write(*store.createFileDocument(), file);
    if (result.failed())
        userMessages->warn("error saving file!", result.getErrorMessage());
    else
    {
        // Marked only after the write succeeded, so a failed save does not pass for a saved one.
        store.markSavedToFile();
        storeChanged();
    }
}

void TableDemoComponent::loadXmlFile(juce::File file)
{
    // Told apart by what the file holds: a name says little about a file from elsewhere.
    juce::String reason;
    std::unique_ptr<juce::XmlElement> document;
    // A file that holds sysex but cannot be read as dumps is not tried as XML: it goes on to the
    // warning below with the reason that read filled in. On either failure the store is not
    // touched.
    if (SysexFile::holdsSysex(file))
    {
        if (const auto dumps = SysexFile::read(file, reason))
        {
            store.loadDumps(*dumps);
            presetsReplaced();
            return;
        }
    }
    else if (const auto result = PresetFile::read(file, document); result.failed())
        reason = result.getErrorMessage();
    else
    {
        store.load(std::move(document));
        presetsReplaced();
        return;
    }
    userMessages->warn("error loading file!", reason);
}

void TableDemoComponent::loadKeptPresets(const juce::Array<Preset>& kept)
{
    store.loadKept(kept);
    presetsReplaced();
}

ChangedPresets TableDemoComponent::pastePreset(const Preset& preset)
{
    const auto changed = store.replaceShownPreset(preset);
    presetsReplaced();
    return changed;
}

void TableDemoComponent::presetsReplaced()
{
    refreshTable();
    storeChanged();
}

//==============================================================================
ChangedPresets TableDemoComponent::undo()
{
    // The result is kept until the table and the panel have caught up, so the caller gets it with
    // both already up to date.
    const auto changed = store.undo();
    refreshTable();
    storeChanged();
    return changed;
}

ChangedPresets TableDemoComponent::redo()
{
    const auto changed = store.redo();
    refreshTable();
    storeChanged();
    return changed;
}

void TableDemoComponent::setValue(int rowNumber, const juce::Identifier& attribute, int ModuleButton::*field, int value)
{
    // The panel is told after each call, whether or not the value differs; the table is not
    // redrawn from here.
    store.edit(rowNumber, attribute, field, value);
    storeChanged();
}

void TableDemoComponent::storeChanged()
{
    if (onStoreChanged != nullptr)
        onStoreChanged();
}
