#include "StateChunk.h"

#include <core/StrictParsers.h>
#include <state/ParameterDocument.h>

namespace
{
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
} // namespace

namespace stateChunk
{
juce::String presetIdFromChunk (const juce::String& id)
{
    // Editing such an id could turn it into the name of another, real preset: replace it whole.
    if (id.length() > maxPresetIdLength)
        return document::defaultPresetId;

    for (auto p = id.getCharPointer(); ! p.isEmpty();)
        if (isControlCharacter (p.getAndAdvance()))
            return document::defaultPresetId;

    return id;
}

bool parseBaselineEntry (const juce::String& token, double& value)
{
    if (token.isEmpty() || token.trim() != token)
        return false;

    double parsed = 0.0;

    if (! parseStrictNumber (token, parsed))
        return false;

    value = parsed;
    return true;
}
} // namespace stateChunk
