// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptWorkFolder.h"

#include "PresetDocument.h"
#include "PresetFile.h"
#include "RecoveryFile.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pentrix::core::KeptWork
{
namespace
{
// Far above what the keeper writes (maxKeptBytes and one set more per session), so that work kept
// near the bound is never refused as damaged; a set is about a hundred elements.
constexpr PresetFile::Limits limits {
    16 * 1024 * 1024, 400000, 1300000, 32, 8, "The file is larger than kept work can be (16 MB)."};
// A session's files share its id: "<id>.lock", "<id>.xml" and, during a write, "<id>.xml.tmp".
// takeLeftovers() cuts these endings off to find the ids, so the counter's own files must end in
// none of them.
const juce::String lockSuffix = ".lock", fileSuffix = ".xml", temporarySuffix = ".xml.tmp";
// The counter that orders sessions, and its lock: names no session can have.
const juce::String counterName = "counter", counterLockName = "counter.lck";

juce::String quoted(const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

// Used by write() to check a file read back. Order counts, since both lists should be in the order
// written; the time is not compared.
bool sameSets(const std::vector<Set>& a, const std::vector<Set>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Set& x, const Set& y) {
                          return x.id == y.id && x.session == y.session && x.step == y.step &&
                                 sameValues(x.presets, y.presets);
                      });
}
} // namespace

juce::MemoryBlock writeSets(const std::vector<Set>& sets)
{
    juce::XmlElement root("KEPT_WORK");
    for (const auto& set : sets)
    {
        auto* element = root.createNewChildElement("SET");
        element->setAttribute("id", set.id);
        // The 64-bit numbers are stored as text because setAttribute() takes numbers only as int
        // or double, and milliseconds since 1970 do not fit an int.
        element->setAttribute("time", juce::String(set.time));
        // A set of session 0 gets neither attribute; parseSets() then takes its time as the step
        // again.
        if (set.session > 0)
        {
            element->setAttribute("session", juce::String(set.session));
            element->setAttribute("step", juce::String(set.step));
        }
        // An element is made for each preset number even when the set holds fewer presets, with a
        // null pointer for those beyond its end. release() hands the element to its new parent,
        // which deletes it.
        for (int n = 1; n <= protocol::SysexCodec::numPresets; ++n)
            element->addChildElement(PresetDocument::createPresetElement(
                                         n <= set.presets.size() ? &set.presets.getReference(n - 1) : nullptr, n)
                                         .release());
    }
    const auto text = root.toString();
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

Reading parseSets(const void* data, std::size_t size)
{
    Reading reading;
    // The outcome starts as damaged, so each early return below reports damage; only reaching the
    // end makes it read.
    reading.outcome = Reading::Outcome::damaged;
    std::unique_ptr<juce::XmlElement> root;
    if (const auto parsed = PresetFile::parseDocument(data, size, limits, root); parsed.failed())
    {
        reading.reason = parsed.getErrorMessage();
        return reading;
    }
    if (!root->hasTagName("KEPT_WORK"))
    {
        reading.reason = "The file is not kept work.";
        return reading;
    }

    // All or nothing: one bad element discards the sets already read, so that a caller never takes
    // part of a file for the whole. A root with no children is a valid, empty list.
    for (auto* element : root->getChildIterator())
    {
        const auto id = element->getStringAttribute("id");
        if (!element->hasTagName("SET") || id.isEmpty() || !PresetDocument::isComplete(*element))
        {
            reading.reason = "The file holds something that is not a complete set of nine presets.";
            reading.sets.clear();
            return reading;
        }
        Set set {id, element->getStringAttribute("time").getLargeIntValue(),
                 PresetDocument::readPresets(*PresetDocument::keepWhatIsUsed(*element))};
        if (element->hasAttribute("session"))
        {
            // A negative session counts as 0, so it falls under the rule for sets ordered by time
            // below.
            set.session = juce::jmax((juce::int64)0, element->getStringAttribute("session").getLargeIntValue());
            set.step = element->getStringAttribute("step").getLargeIntValue();
        }
        // Kept by a version that ordered by the clock: below every counted set, by their times.
        if (set.session == 0)
            set.step = set.time;
        reading.sets.push_back(std::move(set));
    }
    reading.outcome = Reading::Outcome::read;
    return reading;
}

Reading readFile(const juce::File& file)
{
    Reading reading;
    if (!file.exists())
        return reading;

    // One byte more than allowed tells a file too large: damaged, where a failure to read is not.
    juce::MemoryBlock bytes;
    if (const auto read = PresetFile::readStart(file, static_cast<std::size_t>(limits.size) + 1, bytes); read.failed())
    {
        reading.outcome = Reading::Outcome::unreadable;
        reading.reason = read.getErrorMessage();
        return reading;
    }
    return parseSets(bytes.getData(), bytes.getSize());
}

//==============================================================================
Folder::Folder(const juce::File& folderToUse, const juce::File& legacyFile)
    : folder(folderToUse), legacy(legacyFile), id(juce::Uuid().toDashedString())
{
    // A failure here does not stop the construction: the reason stays in lockProblem for
    // whyNotKept(), and write() tries again through retry().
    takeLock();
}

// Deletes no file: the session's kept work stays on disk for a later editor's takeLeftovers(), and
// the lock file is removed by finish() only.
Folder::~Folder() = default;

void Folder::takeLock()
{
    if (const auto made = folder.createDirectory(); made.failed())
    {
        lockProblem = "The folder cannot be made (" + made.getErrorMessage().trimCharactersAtEnd(".") + ").";
        return;
    }
    lock = std::make_unique<DurableFiles::FileLock>(folder.getChildFile(id + lockSuffix));
    lockProblem = lock->getProblem();
    // The number is taken once. A later takeLock() asks again only while it is still 0, the value
    // that stands for a failed attempt.
    if (lock->isHeld() && sessionNumber == 0)
        sessionNumber = takeSessionNumber();
}

bool Folder::retry()
{
    if (!canKeep())
        takeLock();
    return canKeep();
}

juce::String Folder::whyNotKept() const
{
    if (canKeep())
        return {};
    // lockProblem is empty when another holder had the lock, so a general sentence stands in for
    // it.
    return lockProblem.isNotEmpty() ? lockProblem : juce::String("The folder cannot be written.");
}

// Returns one more than the counter holds, or 0 on failure. A counter of "41" becomes "42" and the
// session is 42; a counter that is missing, unreadable or not a number counts as 0 and gives 1. A
// busy lock is tried 100 times with 10 ms between, so the caller waits about a second at most in
// sleeps.
juce::int64 Folder::takeSessionNumber() const
{
    // Taken by one starting editor at a time; another one holds the lock for a moment only.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const DurableFiles::FileLock counterLock(folder.getChildFile(counterLockName));
        if (counterLock.isHeld())
        {
            const auto counter = folder.getChildFile(counterName);
            juce::MemoryBlock bytes;
            juce::int64 last = 0;
            if (PresetFile::readStart(counter, 32, bytes).wasOk())
                last = juce::jmax((juce::int64)0, bytes.toString().trim().getLargeIntValue());
            const auto next = juce::String(last + 1);
            // The number is handed out only after it is on disk and while the lock is still held,
            // so two sessions cannot get the same one, even across a crash.
            const auto written = DurableFiles::replace(counter, folder.getChildFile(counterName + ".tmp"),
                                                       juce::MemoryBlock(next.toRawUTF8(), next.length()));
            return written.wasOk() ? last + 1 : 0;
        }
        // Not held and not busy means the lock file itself cannot be used, and waiting would not
        // change that.
        if (!counterLock.isBusy())
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Unreadable and damaged are kept apart: a file that could not be read may be fine next time and
// stays in place, while a damaged one is renamed so that it is not read again at each start.
Reading Folder::readEnded(const juce::File& file)
{
    auto reading = readFile(file);
    if (reading.outcome == Reading::Outcome::unreadable)
        problems.add("The kept work in " + quoted(file) + " cannot be read (" +
                     reading.reason.trimCharactersAtEnd(".") + "); it was left where it is.");
    else if (reading.outcome == Reading::Outcome::damaged && !DurableFiles::setAside(file))
        problems.add("The kept work in " + quoted(file) + " is damaged and could not be set aside.");
    return reading;
}

// Collects the work of editors that ended, newest first. Files whose sets were taken in go to
// `ended` with their locks still held, so no other editor takes the same work; write() or
// dropFiles() removes them later. Nothing that was read is deleted here.
std::vector<Set> Folder::takeLeftovers()
{
    // The ids are gathered before any lock is opened, because opening one can create a file in the
    // folder being listed. Any of the three endings is enough, so kept work is found even when its
    // lock file is gone.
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
        if (sessionLock->isBusy())
            continue;

        const auto file = folder.getChildFile(session + fileSuffix);
        if (!sessionLock->isHeld())
        {
            // Perhaps a live editor's, perhaps not: its work is offered, and its files stay.
            problems.add("The lock " + quoted(lockFile) + " cannot be opened (" +
                         sessionLock->getProblem().trimCharactersAtEnd(".") +
                         "); the kept work beside it stays where it is.");
            // Read with readFile(), not readEnded(): without the lock a damaged file must not be
            // renamed, as a live editor may own it. Nothing is added to `ended` either, so these
            // files are not removed later.
            if (const auto reading = readFile(file); reading.outcome == Reading::Outcome::read)
                found.insert(found.end(), reading.sets.begin(), reading.sets.end());
            continue;
        }

        // Left by a crash between a write and its rename; the session's file is still whole.
        folder.getChildFile(session + temporarySuffix).deleteFile();
        if (const auto reading = readEnded(file); reading.outcome == Reading::Outcome::read)
        {
            found.insert(found.end(), reading.sets.begin(), reading.sets.end());
            // The lock moves into `ended` and so outlives this loop; let go here, another editor
            // could take in the same file before this session has written it.
            ended.push_back({std::move(sessionLock), lockFile, file});
        }
        // An unreadable file keeps its lock file, so that it is looked at again.
        else if (reading.outcome != Reading::Outcome::unreadable)
            lockFile.deleteFile();
    }

    if (legacy.exists())
    {
        // The older single file is guarded the same way, by a lock beside it. If that lock is not
        // held, for whatever reason, the file is passed over.
        const auto lockFile = legacy.getSiblingFile(legacy.getFileName() + lockSuffix);
        auto legacyLock = std::make_unique<DurableFiles::FileLock>(lockFile);
        if (legacyLock->isHeld())
        {
            juce::String unreadable;
            if (const auto presets = RecoveryFile::read(legacy, unreadable))
            {
                // Named by its time, so that one taken in twice (a crash before its removal) is one.
                const auto time = legacy.getLastModificationTime().toMilliseconds();
                // Session 0 with the time as step puts it below each set with a counted session,
                // and among the other uncounted ones by time.
                found.push_back({"recovery-" + juce::String(time), time, *presets, 0, time});
                ended.push_back({std::move(legacyLock), lockFile, legacy});
            }
            else
            {
                if (unreadable.isNotEmpty())
                    problems.add("The kept work in " + quoted(legacy) + " cannot be read (" +
                                 unreadable.trimCharactersAtEnd(".") + "); it was left where it is.");
                lockFile.deleteFile();
            }
        }
    }

    // Without a file of this session's own they stay where they are, for the next editor.
    if (!canKeep())
        ended.clear();

    std::stable_sort(found.begin(), found.end(), isNewer);
    return found;
}

// The order protects the work: the new file is written, read back and compared before the ended
// sessions' files go. On any failure `ended` stays as it is, locks included, so the old files
// remain and the next write() can finish the job. An empty list removes this session's file
// instead, and the old files go as well.
juce::Result Folder::write(const std::vector<Set>& sets)
{
    if (!retry())
        return juce::Result::fail(whyNotKept());

    const auto file = getFile();
    auto result = juce::Result::ok();
    if (!sets.empty())
    {
        result = DurableFiles::replace(file, folder.getChildFile(id + temporarySuffix), writeSets(sets));
        if (result.failed())
            result = juce::Result::fail(DurableFiles::causeOf(result));
        // What the ended sessions' files held goes only once the new file is known to hold it.
        else if (const auto back = readFile(file); back.outcome != Reading::Outcome::read || !sameSets(back.sets, sets))
            result = juce::Result::fail("The file written did not read back as it was written.");
    }
    else if (file.exists() && !file.deleteFile())
        result = juce::Result::fail("The file that held the kept work cannot be removed.");

    // What was taken in is in this session's file now, or was dropped: the old files go.
    if (result.wasOk())
    {
        // Both files are deleted while the lock is still held; clearing `ended` afterwards lets
        // the locks go.
        for (const auto& taken : ended)
        {
            taken.keptFile.deleteFile();
            taken.lockFile.deleteFile();
        }
        ended.clear();
    }
    return result;
}

// Stops at the first failure, with `moved` telling how many files had gone by then and `ended`
// untouched. If the second of three files fails, `moved` is 1; a further call starts from 0 and
// skips the first file, which no longer exists.
juce::Result Folder::dropFiles(bool deleteWithoutTrash, int& moved)
{
    moved = 0;
    std::vector<juce::File> files;
    for (const auto& taken : ended)
        files.push_back(taken.keptFile);
    files.push_back(getFile());

    for (const auto& file : files)
    {
        if (!file.exists())
            continue;
        if (deleteWithoutTrash)
        {
            if (!file.deleteFile())
                return juce::Result::fail(quoted(file) + " could not be deleted.");
        }
        else if (const auto trashed = DurableFiles::moveToTrash(file); trashed.failed())
            return trashed;
        ++moved;
    }
    // Reached only when no kept file is left, so a lock file is not removed while the work it
    // guards is still there.
    for (const auto& taken : ended)
        taken.lockFile.deleteFile();
    ended.clear();
    return juce::Result::ok();
}

void Folder::finish()
{
    // Deleted before the lock is let go, so that no other editor can lock a file that is about to
    // vanish. The kept work itself stays, to be found by its own ending.
    if (canKeep())
        folder.getChildFile(id + lockSuffix).deleteFile();
    lock = nullptr;
}
} // namespace pentrix::core::KeptWork
