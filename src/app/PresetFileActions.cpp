// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFileActions.h"

#include "PresetDocument.h"
#include "PresetFile.h"
#include "SysexFile.h"

PresetFileActions::PresetFileActions(PresetStore& storeToUse, UserMessages& messagesToUse, std::function<void()> saved,
                                     std::function<void()> loaded)
    : store(storeToUse), messages(messagesToUse), afterSave(std::move(saved)), afterLoad(std::move(loaded))
{
}

void PresetFileActions::save(const juce::File& file, const juce::Array<Preset>& presets)
{
    const auto result = SysexFile::isSysexName(file)
                            ? SysexFile::write(presets, file)
                            : PresetFile::write(*PresetDocument::createPresetFile(presets), file);
    if (result.failed())
        messages.warn("error saving file!", result.getErrorMessage());
    else
    {
        store.markSavedToFile(presets);
        afterSave();
    }
}

void PresetFileActions::load(const juce::File& file)
{
    juce::String reason;
    std::unique_ptr<juce::XmlElement> document;
    // Before anything opens it: a named pipe would hold the window until something writes to it.
    if (const auto checked = PresetFile::checkIsRegularFile(file); checked.failed())
        reason = checked.getErrorMessage();
    // Told apart by what the file holds: a name says little about a file from elsewhere.
    else if (SysexFile::holdsSysex(file))
    {
        if (const auto dumps = SysexFile::read(file, reason))
        {
            store.loadDumps(*dumps);
            afterLoad();
            return;
        }
    }
    else if (const auto result = PresetFile::read(file, document); result.failed())
        reason = result.getErrorMessage();
    else
    {
        store.load(std::move(document));
        afterLoad();
        return;
    }
    messages.warn("error loading file!", reason);
}
