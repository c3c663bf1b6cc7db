// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptWorkFolder.h"

#include "PresetDocument.h"
#include "PresetFile.h"
#include "RecoveryFile.h"

#include <algorithm>

namespace pentrix::core::KeptWork
{
namespace
{
// Twenty sets take about 120 KB.
constexpr juce::int64 maxFileSize = 4 * 1024 * 1024;
const juce::String lockSuffix = ".lock", fileSuffix = ".xml", temporarySuffix = ".xml.tmp";
} // namespace

juce::MemoryBlock writeSets(const std::vector<Set>& sets)
{
    juce::XmlElement root("KEPT_WORK");
    for (const auto& set : sets)
    {
        auto* element = root.createNewChildElement("SET");
        element->setAttribute("id", set.id);
        element->setAttribute("time", juce::String(set.time));
        for (int n = 1; n <= protocol::SysexCodec::numPresets; ++n)
            element->addChildElement(PresetDocument::createPresetElement(
                                         n <= set.presets.size() ? &set.presets.getReference(n - 1) : nullptr, n)
                                         .release());
    }
    const auto text = root.toString();
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::optional<std::vector<Set>> readSets(const juce::File& file, bool& damaged)
{
    damaged = false;
    if (!file.exists())
        return std::nullopt;

    damaged = true;
    juce::MemoryBlock bytes;
    if (PresetFile::readBytes(file, maxFileSize, "The file is too large.", bytes).failed())
        return std::nullopt;
    // Never written by the editor, and the only way for a file to make the parser expand entities.
    const auto text = bytes.toString();
    if (text.contains("<!DOCTYPE"))
        return std::nullopt;
    const auto root = juce::parseXML(text);
    if (root == nullptr || !root->hasTagName("KEPT_WORK"))
        return std::nullopt;

    std::vector<Set> sets;
    for (auto* element : root->getChildIterator())
    {
        const auto id = element->getStringAttribute("id");
        if (!element->hasTagName("SET") || id.isEmpty() || !PresetDocument::isComplete(*element))
            return std::nullopt;
        sets.push_back({id, element->getStringAttribute("time").getLargeIntValue(),
                        PresetDocument::readPresets(*PresetDocument::keepWhatIsUsed(*element))});
    }
    damaged = false;
    return sets;
}

//==============================================================================
Folder::Folder(const juce::File& folderToUse, const juce::File& legacyFile)
    : folder(folderToUse), legacy(legacyFile), id(juce::Uuid().toDashedString())
{
    if (folder.createDirectory().wasOk())
        lock = std::make_unique<DurableFiles::FileLock>(folder.getChildFile(id + lockSuffix));
}

Folder::~Folder() = default;

std::vector<Set> Folder::takeLeftovers()
{
    juce::StringArray sessions;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        for (const auto& suffix : {temporarySuffix, fileSuffix, lockSuffix})
            if (name.endsWith(suffix))
            {
                sessions.addIfNotAlreadyThere(name.dropLastCharacters(suffix.length()));
                break;
            }
    }

    std::vector<Set> found;
    for (const auto& session : sessions)
    {
        if (session == id)
            continue;
        const auto lockFile = folder.getChildFile(session + lockSuffix);
        auto sessionLock = std::make_unique<DurableFiles::FileLock>(lockFile);
        // A live editor's: not ours to offer or to touch.
        if (!sessionLock->isHeld())
            continue;

        // Left by a crash between a write and its rename; the session's file is still whole.
        folder.getChildFile(session + temporarySuffix).deleteFile();
        const auto file = folder.getChildFile(session + fileSuffix);
        bool damaged = false;
        const auto sets = readSets(file, damaged);
        if (damaged)
            DurableFiles::setAside(file);
        if (sets.has_value())
        {
            found.insert(found.end(), sets->begin(), sets->end());
            ended.push_back({std::move(sessionLock), lockFile, file});
        }
        else
            lockFile.deleteFile();
    }

    if (legacy.exists())
    {
        const auto lockFile = legacy.getSiblingFile(legacy.getFileName() + lockSuffix);
        auto legacyLock = std::make_unique<DurableFiles::FileLock>(lockFile);
        if (legacyLock->isHeld())
        {
            if (const auto presets = RecoveryFile::read(legacy))
            {
                // Named by its time, so that one taken in twice (a crash before its removal) is one.
                const auto time = legacy.getLastModificationTime().toMilliseconds();
                found.push_back({"recovery-" + juce::String(time), time, *presets});
                ended.push_back({std::move(legacyLock), lockFile, legacy});
            }
            else
                lockFile.deleteFile();
        }
    }

    // Without a file of this session's own they stay where they are, for the next editor.
    if (!canKeep())
        ended.clear();

    std::stable_sort(found.begin(), found.end(), [](const Set& a, const Set& b) { return a.time > b.time; });
    return found;
}

juce::Result Folder::write(const std::vector<Set>& sets)
{
    if (!canKeep())
        return juce::Result::fail("The folder \"" + folder.getFullPathName() + "\" cannot be written.");

    const auto file = getFile();
    auto result = juce::Result::ok();
    if (!sets.empty())
        result = DurableFiles::replace(file, folder.getChildFile(id + temporarySuffix), writeSets(sets));
    else if (file.exists() && !file.deleteFile())
        result = juce::Result::fail("\"" + file.getFullPathName() + "\" cannot be removed.");

    // What was taken in is in this session's file now, or was dropped: the old files go.
    if (result.wasOk())
    {
        for (const auto& taken : ended)
        {
            taken.keptFile.deleteFile();
            taken.lockFile.deleteFile();
        }
        ended.clear();
    }
    return result;
}

void Folder::finish()
{
    if (canKeep())
        folder.getChildFile(id + lockSuffix).deleteFile();
    lock = nullptr;
}
} // namespace pentrix::core::KeptWork
