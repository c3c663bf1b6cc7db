// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFile.h"

#include "DurableFiles.h"
#include "PresetDocument.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <pugixml.hpp>
#include <system_error>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pentrix::core::PresetFile
{
namespace
{
const char* const tooLarge = presetFileLimits.tooLarge;

/** Offset of the first byte that is not part of well-formed UTF-8 (shortest forms only, no
    surrogates, nothing past U+10FFFF), or `size` when there is none. NUL counts as bad: a
    document cannot hold it, and a reader that stops at it would never see what follows. */
std::size_t firstBadUtf8(const std::uint8_t* bytes, std::size_t size)
{
    // Each pass takes one whole sequence, so `i` stands on a lead byte whenever the loop starts
    // again, and a returned offset names the start of the bad sequence.
    std::size_t i = 0;
    while (i < size)
    {
        const auto lead = bytes[i];
        if (lead >= 0x01 && lead <= 0x7f)
        {
            ++i;
            continue;
        }

        // The allowed range of the first continuation byte narrows for E0, ED, F0 and F4.
        int continuations = 0;
        // These bounds hold for the second byte alone. E0 80 80 fails because E0 needs at least A0
        // (a longer form than necessary), ED A0 80 because it would be the surrogate D800, F4 90
        // 80 80 because it lies past U+10FFFF.
        std::uint8_t low = 0x80, high = 0xbf;
        // C0 and C1 could only spell values below 0x80 in two bytes, so they match no branch and
        // end in the final else, as do NUL and a continuation byte without a lead.
        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuations = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuations = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return i;

        // The lead and its continuations must all be there: with three bytes left, a lead that
        // needs three more fails since 3 <= 3. This also keeps the reads below inside the buffer.
        if (size - i <= static_cast<std::size_t>(continuations))
            return i;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return i;
        for (int k = 2; k <= continuations; ++k)
            if (bytes[i + static_cast<std::size_t>(k)] < 0x80 || bytes[i + static_cast<std::size_t>(k)] > 0xbf)
                return i;

        i += static_cast<std::size_t>(continuations) + 1;
    }
    return size;
}

/** Counts the parsed tree against the limits before anything else is built from it; empty when
    it fits. */
juce::String checkShape(pugi::xml_node root, const Limits& limits)
{
    struct Counter : pugi::xml_tree_walker
    {
        explicit Counter(const Limits& limitsToUse) : limits(limitsToUse) {}

        bool for_each(pugi::xml_node& node) override
        {
            // Text and other nodes do not count against the limits; true lets the walk go on.
            if (node.type() != pugi::node_element)
                return true;

            // The walker gives depth 0 to the root's children, which are level 2 of the document.
            // With a limit of 32, depth 30 still fits and depth 31 is refused.
            if (depth() + 2 > limits.depth)
                problem = "The file is nested too deeply to be a preset file.";
            else if (++elements > limits.elements)
                problem = "The file has more elements than a preset file can have.";
            else
            {
                int here = 0;
                for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
                    ++here;
                // Two limits apply: one to this element alone, one to the sum over the tree, which
                // starts from the root's own attributes.
                attributes += here;
                if (here > limits.attributesPerElement || attributes > limits.attributes)
                    problem = "The file has more attributes than a preset file can have.";
            }
            // False ends the walk at once, so a huge tree is not walked to its end and the first
            // problem is the one reported.
            return problem.isEmpty();
        }

        const Limits& limits;
        // Starts at 1 because the walk visits the root's descendants but not the root itself.
        int elements = 1;
        int attributes = 0;
        juce::String problem;
    } counter {limits};

    // The root's attributes are counted by hand for the same reason, and checked before the walk
    // starts.
    counter.attributes = static_cast<int>(std::distance(root.attributes_begin(), root.attributes_end()));
    if (counter.attributes > limits.attributesPerElement)
        return "The file has more attributes than a preset file can have.";

    root.traverse(counter);
    return counter.problem;
}

/** Copies the checked tree into framework elements. Children are prepended from the last one,
    and attributes per element are few, so the copy is linear in the size of the tree. */
std::unique_ptr<juce::XmlElement> convert(const pugi::xml_node& root)
{
    auto result = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(root.name()));
    // A list of work instead of recursion: nesting in the file does not use up the call stack. The
    // element pointers own nothing; the tree under `result` does.
    std::vector<std::pair<pugi::xml_node, juce::XmlElement*>> pending {{root, result.get()}};

    while (!pending.empty())
    {
        const auto [source, target] = pending.back();
        pending.pop_back();

        for (auto attribute : source.attributes())
            target->setAttribute(juce::String::fromUTF8(attribute.name()), juce::String::fromUTF8(attribute.value()));

        // Children A, B, C are prepended as C, B, A and so end up in file order. That order
        // matters, since buttons are paired with elements by position.
        for (auto child = source.last_child(); child; child = child.previous_sibling())
        {
            // Text between elements is dropped here, so it takes no place among a preset's
            // children.
            if (child.type() != pugi::node_element)
                continue;

            // Once prepended, the element belongs to `target`.
            auto* element = new juce::XmlElement(juce::String::fromUTF8(child.name()));
            target->prependChildElement(element);
            pending.emplace_back(child, element);
        }
    }

    return result;
}
} // namespace

juce::Result parseDocument(const void* data, std::size_t size, const Limits& limits,
                           std::unique_ptr<juce::XmlElement>& tree)
{
    // The checks run from the cheapest to the dearest: length, then bytes, then parsing, then
    // shape. Each one relies on those before it.
    if (size == 0)
        return juce::Result::fail("The file is empty.");

    if (size > static_cast<std::size_t>(limits.size))
        return juce::Result::fail(limits.tooLarge);

    // Checked before parsing, so that the names and values later handed to fromUTF8 are
    // well-formed. The offset in the message counts from 0.
    const auto badByte = firstBadUtf8(static_cast<const std::uint8_t*>(data), size);
    if (badByte < size)
        return juce::Result::fail("The file is not UTF-8 text (byte " +
                                  juce::String(static_cast<juce::int64>(badByte)) + ").");

    // The parser expands no custom entity and reads nothing beyond these bytes; a document type
    // declaration, which a preset file never has, is refused outright.
    pugi::xml_document document;
    // parse_doctype keeps a declaration as a node in the tree; without it the parser would skip
    // the declaration and the loop below would find nothing. Naming the encoding stops the parser
    // from guessing another one from the first bytes.
    const auto parsed =
        document.load_buffer(data, size, pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    // Parsing also fails when there is no element at all, so document_element() below gives a real
    // node.
    if (!parsed)
        return juce::Result::fail("The file is not well-formed XML: " + juce::String(parsed.description()) +
                                  " at byte " + juce::String(static_cast<juce::int64>(parsed.offset)) + ".");

    // Looking at the top level is enough: a declaration cannot stand inside an element.
    for (auto node : document.children())
        if (node.type() == pugi::node_doctype)
            return juce::Result::fail("The file declares a document type, which a preset file never does.");

    // Must come before convert(), which builds a framework element for each element it meets,
    // without limits of its own.
    if (const auto shape = checkShape(document.document_element(), limits); shape.isNotEmpty())
        return juce::Result::fail(shape);

    // Assigned after the last check, so a failure leaves the caller's tree as it was.
    tree = convert(document.document_element());
    return juce::Result::ok();
}

juce::Result parse(const void* data, std::size_t size, std::unique_ptr<juce::XmlElement>& document)
{
    // Parsed into a local tree, because the checks below can still refuse it and the caller's
    // document must then stay.
    std::unique_ptr<juce::XmlElement> root;
    if (const auto parsed = parseDocument(data, size, presetFileLimits, root); parsed.failed())
        return parsed;

    if (!PresetDocument::isComplete(*root))
        return juce::Result::fail("The file does not hold nine presets of ten buttons.");
    // This looks at how numbers are written, not at their range: channel "200" passes here and is
    // refused when the preset is uploaded, while "1.9" is refused now.
    if (const auto problem = PresetDocument::findNumberNotWhole(*root); problem.isNotEmpty())
        return juce::Result::fail(problem);

    document = std::move(root);
    return juce::Result::ok();
}

namespace
{
juce::String quoted(const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

#if JUCE_WINDOWS
juce::Result describeKind(const juce::File& file, std::filesystem::file_type type)
{
    using Type = std::filesystem::file_type;
    switch (type)
    {
        case Type::regular:
            return juce::Result::ok();
        case Type::not_found:
            return juce::Result::fail(quoted(file) + " does not exist.");
        case Type::directory:
            return juce::Result::fail(quoted(file) + " is a folder, not a file.");
        default:
            return juce::Result::fail(quoted(file) + " is not a regular file.");
    }
}
#else
// Serves both the check by name and the check of a file already open, so the two give the same
// reasons.
juce::Result describeKind(const juce::File& file, mode_t mode)
{
    if (S_ISREG(mode))
        return juce::Result::ok();
    if (S_ISDIR(mode))
        return juce::Result::fail(quoted(file) + " is a folder, not a file.");
    if (S_ISFIFO(mode))
        return juce::Result::fail(quoted(file) + " is a named pipe, not a file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return juce::Result::fail(quoted(file) + " is a device, not a file.");
    if (S_ISSOCK(mode))
        return juce::Result::fail(quoted(file) + " is a socket, not a file.");
    return juce::Result::fail(quoted(file) + " is not a regular file.");
}

// The error code comes in as a value, so building the text here cannot change it through errno.
juce::Result cannotRead(const juce::File& file, int error)
{
    return juce::Result::fail(quoted(file) +
                              " cannot be read: " + juce::String(std::generic_category().message(error)));
}

/** Closes what it holds. */
struct Descriptor
{
    // Takes over the descriptor and closes it on each way out of readStart. A negative number,
    // from a failed open, is left alone. Copying is deleted because two holders would close the
    // same number twice.
    explicit Descriptor(int fdToUse) : fd(fdToUse) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd;
};
#endif
} // namespace

juce::Result checkIsRegularFile(const juce::File& file)
{
#if JUCE_WINDOWS
    std::error_code ec;
    // When the status cannot be had, its type is none, which the default branch refuses.
    return describeKind(file, std::filesystem::status(file.getFullPathName().toWideCharPointer(), ec).type());
#else
    struct stat status = {};
    // stat follows links, so a link to a regular file passes as one, and a link whose target is
    // gone reads as a file that does not exist.
    if (::stat(file.getFullPathName().toRawUTF8(), &status) != 0)
        return errno == ENOENT ? juce::Result::fail(quoted(file) + " does not exist.") : cannotRead(file, errno);
    return describeKind(file, status.st_mode);
#endif
}

juce::Result readStart(const juce::File& file, std::size_t count, juce::MemoryBlock& bytes)
{
    // Asked by name first, so that a device or a pipe is turned away without being opened.
    if (const auto checked = checkIsRegularFile(file); checked.failed())
        return checked;

    juce::MemoryBlock read;
#if JUCE_WINDOWS
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return juce::Result::fail(quoted(file) + " cannot be read: " + stream.getStatus().getErrorMessage());
    stream.readIntoMemoryBlock(read, static_cast<juce::pointer_sized_int>(count));
#else
    // Not blocking: a file swapped for a named pipe since the check would wait here for a writer.
    const Descriptor opened(::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (opened.fd < 0)
        return cannotRead(file, errno);

    struct stat status = {};
    // Asks the open descriptor, not the name: what is judged here is the very thing that will be
    // read, even if the name has come to mean another file since the first check.
    if (::fstat(opened.fd, &status) != 0)
        return cannotRead(file, errno);
    if (const auto kind = describeKind(file, status.st_mode); kind.failed())
        return kind;

    // What the file holds and one byte more, to tell one that grows meanwhile.
    const auto wanted = std::min(count, static_cast<std::size_t>(status.st_size) + 1);
    // With `count` 1048577, a file of 600 bytes gives 601 and one of 5 MB gives 1048577, so a
    // small file does not cost a megabyte of memory.
    read.setSize(wanted);
    std::size_t total = 0;
    while (total < wanted)
    {
        // A read may return fewer bytes than asked for, so each one goes on where the last ended.
        const auto got = ::read(opened.fd, static_cast<char*>(read.getData()) + total, wanted - total);
        // A signal broke in before any byte was read; nothing is lost by asking again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return cannotRead(file, errno);
        // The end of the file, the usual way out, since one byte more than its size was asked for.
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    // Cuts the block to what was read; the extra byte would otherwise pass as content.
    read.setSize(total);
#endif
    bytes = std::move(read);
    return juce::Result::ok();
}

juce::Result readBytes(const juce::File& file, juce::int64 limit, const juce::String& tooLargeText,
                       juce::MemoryBlock& bytes)
{
    // One byte more than allowed tells a file that is too large, even one that grew since it was
    // measured.
    juce::MemoryBlock read;
    // With a limit of 1048576 up to 1048577 bytes are asked for: a file of exactly the limit
    // passes, and the one extra byte gives away a larger one.
    if (const auto result = readStart(file, static_cast<std::size_t>(limit) + 1, read); result.failed())
        return result;
    if (static_cast<juce::int64>(read.getSize()) > limit)
        return juce::Result::fail(tooLargeText);

    bytes = std::move(read);
    return juce::Result::ok();
}

juce::Result read(const juce::File& file, std::unique_ptr<juce::XmlElement>& document)
{
    juce::MemoryBlock bytes;
    // `document` is handed on to parse(), which sets it after its own checks, so a failure at
    // either stage leaves it alone.
    if (const auto result = readBytes(file, maxFileSize, tooLarge, bytes); result.failed())
        return result;
    return parse(bytes.getData(), bytes.getSize(), document);
}

juce::String presetText(const Preset& preset, int presetNumber)
{
    // Without the header the text is the bare element, with no XML declaration before it.
    return PresetDocument::createPresetElement(&preset, presetNumber)
        ->toString(juce::XmlElement::TextFormat().withoutHeader());
}

juce::Result parsePreset(const juce::String& text, Preset& preset)
{
    // These are UTF-8 bytes, so the size limit below counts bytes and not characters.
    const auto bytes = text.toStdString();
    if (bytes.empty())
        return juce::Result::fail("There is no text.");
    // Much tighter than the 1 MB that parseDocument allows under the file limits.
    if (bytes.size() > maxPresetTextSize)
        return juce::Result::fail("The text is longer than one preset can be.");

    std::unique_ptr<juce::XmlElement> element;
    if (const auto parsed = parseDocument(bytes.data(), bytes.size(), presetFileLimits, element); parsed.failed())
        return parsed;

    bool isPreset = false;
    // Any of the nine names will do, and the number in it goes no further: a copied PRESET3 can be
    // pasted over preset 7.
    for (int n = 1; n <= protocol::SysexCodec::numPresets; ++n)
        isPreset = isPreset || element->hasTagName(PresetDocument::presetElementName(n));

    int items = 0;
    // A child with another name counts as 11, which alone takes the sum past ten: nine ITEMs and
    // one stranger make 20, not 10.
    for (auto* item : element->getChildIterator())
        items += item->hasTagName("ITEM") ? 1 : protocol::SysexCodec::numButtons + 1;

    if (!isPreset || items != protocol::SysexCodec::numButtons)
        return juce::Result::fail("The text is not one preset of ten ITEMs.");

    // Must come before readPreset, which turns the texts into numbers; after that "1.9" could no
    // longer be told from a whole number.
    if (const auto problem = PresetDocument::findNumberNotWhole(*element, 0); problem.isNotEmpty())
        return juce::Result::fail(problem);
    // A file may hold any value, but a paste is the user's own edit: it takes only what a cell offers.
    auto read = PresetDocument::readPreset(*element);
    if (const auto outside = PresetDocument::findValueOutsideRange(read, 0); outside.isNotEmpty())
        return juce::Result::fail(outside);

    // The caller's preset is written once, after the last check.
    preset = read;
    return juce::Result::ok();
}

juce::Result checkTarget(const juce::File& file)
{
    // Replacing a pipe or a device with a file would take it from whatever else uses it.
    if (file.exists())
        if (const auto kind = checkIsRegularFile(file); kind.failed())
            return kind;

    // A file that does not exist yet is a valid target as long as its folder is there.
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        return juce::Result::fail("The folder \"" + folder.getFullPathName() + "\" does not exist.");

    // A new file needs write access to the folder alone, an existing one needs it to both the
    // folder and the file.
    if (!folder.hasWriteAccess() || (file.exists() && !file.hasWriteAccess()))
        return juce::Result::fail("There is no permission to write \"" + file.getFullPathName() + "\".");

    return juce::Result::ok();
}

juce::Result write(const juce::XmlElement& document, const juce::File& file)
{
    if (const auto checked = checkTarget(file); checked.failed())
        return checked;

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    // The whole document is written to memory first, so the file on disk is not involved until the
    // text is complete.
    juce::MemoryOutputStream text;
    document.writeTo(text, format);
    return DurableFiles::replace(file, text.getMemoryBlock());
}
} // namespace pentrix::core::PresetFile
