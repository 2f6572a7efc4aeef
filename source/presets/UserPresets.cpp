/*
 * Turns typed names into user preset file names, and saves or deletes user presets in root/User. A
 * save runs the name through sanitisePresetName, forms the id "User/<name>", and resolves it with
 * resolvePresetIdToFile. writePresetFileAtomically then checks the target folder, serialises a
 * copy of the parameter state in memory, and moves a temporary file into place. Every failure
 * returns a PresetSaveResult whose code and message come from the first check that failed. Delete
 * goes through the same id resolution but also requires the file to lie inside the user folder.
 */
#include "UserPresets.h"

#include "PresetLibrary.h"

#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>
#include <state/SlotTrees.h>

namespace
{
// Counted in characters, not bytes; a longer name is cut, and the cut can leave it shorter still
// once trailing dots and spaces go.
constexpr int maxNameLength = 64;
// Buffer size handed to writeThroughTemporary for the temporary file's stream.
constexpr std::size_t presetWriteBufferSize = 32 * 1024;

// The first trim also removes trailing tabs and newlines, and the last one removes whitespace that
// only shows once dots are gone: "Bass\t." becomes "Bass\t", then "Bass".
juce::String dropTrailingDotsAndSpaces (juce::String name)
{
    name = name.trim();

    while (name.isNotEmpty() && (name.getLastCharacter() == '.' || name.getLastCharacter() == ' '))
        name = name.dropLastCharacters (1);

    return name.trim();
}

bool isEmptyOrDots (const juce::String& name)
{
    return name.isEmpty() || name == "." || name == "..";
}

// Control characters, the characters Windows refuses in file names, and '/', which would otherwise
// make a sub-folder below User.
bool isForbiddenCharacter (juce::juce_wchar c)
{
    return c < 32 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?'
           || c == '\\' || c == '|';
}

// Windows opens a device instead of a file for these names, with any extension, and ignores
// trailing blanks before the extension. It also counts the superscript digits as COM and LPT
// port numbers.
bool isReservedDeviceName (const juce::String& name)
{
    // Only the part before the first dot counts, so "con.txt" and "CON .qel" both match.
    const auto base = name.toUpperCase().upToFirstOccurrenceOf (".", false, false).trimEnd();

    for (auto* reserved : { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" })
        if (base == reserved)
            return true;

    // COM and LPT are reserved only with exactly one further character.
    if (base.length() != 4 || ! (base.startsWith ("COM") || base.startsWith ("LPT")))
        return false;

    const auto last = base.getLastCharacter();
    return (last >= '1' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

// One cleaning pass; sanitisePresetName repeats it until the result stops changing.
juce::String sanitiseOnce (const juce::String& input)
{
    auto name = input.trim();

    // Case-insensitive, so "Warm.QEL" loses its extension too; four is the length of ".qel".
    if (name.endsWithIgnoreCase (PresetLibrary::presetExtension))
        name = name.dropLastCharacters (4).trim();

    if (name.isEmpty())
        return {};

    juce::String cleaned;
    bool inWhitespace = false;

    // getAndAdvance yields whole code points, so multi-byte characters are tested and copied
    // intact.
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (isForbiddenCharacter (c))
            c = ' ';

        // Runs of whitespace, including forbidden characters already turned into spaces, become
        // one space: "a//b" becomes "a b". A leading space left by this is removed by
        // dropTrailingDotsAndSpaces.
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            if (! inWhitespace)
                cleaned += (juce::juce_wchar) ' ';

            inWhitespace = true;
            continue;
        }

        inWhitespace = false;
        cleaned += c;
    }

    name = dropTrailingDotsAndSpaces (cleaned);

    // Empty, "." or ".." would not name a file inside the folder.
    if (isEmptyOrDots (name))
        return {};

    if (name.length() > maxNameLength)
    {
        name = dropTrailingDotsAndSpaces (name.substring (0, maxNameLength));

        if (isEmptyOrDots (name))
            return {};
    }

    // A reserved name is refused rather than altered.
    return isReservedDeviceName (name) ? juce::String() : name;
}

// Code 0 with an empty message is what wasOk tests for.
PresetSaveResult ok() { return { 0, {} }; }

// A zero-length file counts as a failed save.
bool existsAsNonEmptyFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() > 0;
}
} // namespace

juce::String sanitisePresetName (const juce::String& name)
{
    // Until nothing changes: one pass turns "Warm.qel.qel" into "Warm.qel" and "Warm.qel." into
    // "Warm.qel", which would then not name the file that the overwrite question asked about.
    auto current = sanitiseOnce (name);

    // After the first pass only a ".qel" ending and what it exposes can still change, and each
    // such change shortens the name, so the loop ends.
    for (;;)
    {
        auto next = sanitiseOnce (current);

        if (next == current)
            return current;

        current = std::move (next);
    }
}

// Uses the same steps as savePreset, so an overwrite check looks at the file that the save will
// write.
juce::File getUserPresetFile (const PresetLibrary& library, const juce::String& name)
{
    const auto sanitised = sanitisePresetName (name);

    if (sanitised.isEmpty())
        return {};

    return resolvePresetIdToFile (library, juce::String (PresetLibrary::userFolderName) + "/" + sanitised);
}

// Maps the access check to codes 2 and 3; a writable target gives code 0.
PresetSaveResult preparePresetTarget (const PresetLibrary&, const juce::File& target)
{
    switch (Lumbrex::files::prepareWriteTarget (target))
    {
        case Lumbrex::files::TargetAccess::noFolder: return { 2, PresetSaveMessages::cannotCreateFolder };
        case Lumbrex::files::TargetAccess::denied:   return { 3, PresetSaveMessages::accessDenied };
        case Lumbrex::files::TargetAccess::writable: break;
    }

    return ok();
}

PresetSaveResult writePresetFileAtomically (PresetLibrary& library, const juce::File& target)
{
    auto prepared = preparePresetTarget (library, target);

    if (! prepared.wasOk())
        return prepared;

    // Works on a copy, so removing the property leaves the live state untouched.
    auto state = library.getParameterState().copyState();
    state.removeProperty (document::isStateAProperty, nullptr);

    // Written like slot documents, so the numbers do not depend on the host's locale.
    const auto xml = slotTreeToXml (state);

    if (xml == nullptr)
        return { 7, PresetSaveMessages::cannotSerialise };

    // Serialised in memory first, so the size check below happens before anything on disk changes.
    juce::MemoryOutputStream document;
    xml->writeTo (document);

    // The reader refuses anything larger: such a save would report success for a preset that
    // never loads.
    if (document.getDataSize() > Lumbrex::xml::presetFileLimits.maxBytes)
        return { 7, PresetSaveMessages::cannotSerialise };

    // The lambda writes the whole document at once and returns whether the stream accepted it.
    const auto outcome = Lumbrex::files::writeThroughTemporary (target, presetWriteBufferSize,
                                                                [&document] (juce::OutputStream& out)
                                                                { return out.write (document.getData(), document.getDataSize()); });

    switch (outcome)
    {
        case Lumbrex::files::WriteOutcome::couldNotOpen:    return { 4, PresetSaveMessages::cannotOpenTemporary };
        case Lumbrex::files::WriteOutcome::writeFailed:     return { 5, PresetSaveMessages::writeFailed };
        case Lumbrex::files::WriteOutcome::couldNotReplace: return { 6, PresetSaveMessages::cannotReplace };
        case Lumbrex::files::WriteOutcome::written:         break;
    }

    if (! existsAsNonEmptyFile (target))
        return { 6, PresetSaveMessages::missingAfterCommit };

    return ok();
}

// Both outputs are cleared first, so a failed save never leaves the caller with values from an
// earlier save.
PresetSaveResult savePreset (PresetLibrary& library, const juce::String& name, juce::String& newId, juce::String& newPath)
{
    newId.clear();
    newPath.clear();

    const auto sanitised = sanitisePresetName (name);

    if (sanitised.isEmpty())
        return { 1, PresetSaveMessages::emptyName };

    const auto id = juce::String (PresetLibrary::userFolderName) + "/" + sanitised;
    const auto file = resolvePresetIdToFile (library, id);

    // No path when there is no root or the id does not resolve inside it.
    if (file.getFullPathName().isEmpty())
        return { 1, PresetSaveMessages::invalidPath };

    auto result = writePresetFileAtomically (library, file);

    if (! result.wasOk())
        return result;

    if (! existsAsNonEmptyFile (file))
        return { 6, PresetSaveMessages::tryAgain };

    newId = id;
    newPath = file.getFullPathName();
    return ok();
}

// The prefix test ignores case, so "user/x" passes it; the isAChildOf test then confines deletion
// to the user folder, and existsAsFile keeps folders from being deleted.
bool deleteUserPreset (const PresetLibrary& library, const juce::String& id)
{
    if (! id.startsWithIgnoreCase (juce::String (PresetLibrary::userFolderName) + "/"))
        return false;

    const auto file = resolvePresetIdToFile (library, id);

    if (file.getFullPathName().isEmpty() || ! file.isAChildOf (library.getUserFolder()) || ! file.existsAsFile())
        return false;

    return file.deleteFile();
}
