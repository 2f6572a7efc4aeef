// The state chunk: getStateInformation writes both snapshot slots with their metadata,
// setStateInformation reads them back, checking everything before it changes anything.

#include "StateChunk.h"

#include "NumberText.h"

#include "PluginProcessor.h"
#include "SlotSpinLock.h"
#include "SlotTrees.h"

#include <presets/PresetFormat.h>
#include <presets/SafeXmlReader.h>

#include <array>
#include <climits>

namespace
{
const juce::String rootTag ("VYNStateV3_RESET");
const juce::String uiTag ("UI");
#ifdef JucePlugin_VersionString
constexpr const char* pluginVersion = JucePlugin_VersionString;
#else
constexpr const char* pluginVersion = "1.5.4";
#endif
constexpr int baselineDecimals = 9;
constexpr int chunkSuppressWindowMs = 300;
constexpr juce::uint32 shortcutsKnownBit = 2;
constexpr std::array<const char*, VantorraVynAudioProcessor::numSlots> slotLetters { "A", "B" };

/** The six-bit value of a character of JUCE's base-64 alphabet, or -1. */
int sixBitValue (juce::juce_wchar c) noexcept
{
    if (c == '.')
        return 0;

    if (c >= 'A' && c <= 'Z')
        return 1 + (int) (c - 'A');

    if (c >= 'a' && c <= 'z')
        return 27 + (int) (c - 'a');

    if (c >= '0' && c <= '9')
        return 53 + (int) (c - '0');

    if (c == '+')
        return 63;

    return -1;
}

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

/** Closes the suppression window when a commit leaves early, by an exception included. */
struct CloseSuppressWindowOnExit
{
    VantorraVynAudioProcessor& processor;
    ~CloseSuppressWindowOnExit() { processor.closeSuppressWindow(); }
};
} // namespace

namespace stateChunk
{
bool decodeBase64Block (const juce::String& input, juce::MemoryBlock& out, std::size_t maxBytes)
{
    const auto text = input.trim();
    auto p = text.getCharPointer();

    std::size_t count = 0;
    int digits = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        count = count * 10 + (std::size_t) (*p - '0');

        if (++digits > 9 || count > maxBytes)
            return false;
    }

    if (digits == 0 || *p != '.')
        return false;

    ++p;

    // JUCE's writer spends one character on every six bits, the last one partly filled.
    const auto charactersNeeded = (count * 8 + 5) / 6;

    if ((std::size_t) text.getNumBytesAsUTF8() < charactersNeeded)
        return false;

    juce::MemoryBlock decoded (count, true);
    auto* bytes = static_cast<juce::uint8*> (decoded.getData());
    std::size_t characters = 0, bit = 0;

    for (;;)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        const auto value = sixBitValue (c);

        if (value < 0 || ++characters > charactersNeeded)
            return false;

        // Little-endian bit order within the stream, as juce::MemoryBlock::setBitRange lays it.
        for (int b = 0; b < 6; ++b, ++bit)
            if (((value >> b) & 1) != 0 && (bit >> 3) < count)
                bytes[bit >> 3] = (juce::uint8) (bytes[bit >> 3] | (1u << (bit & 7)));
    }

    if (characters != charactersNeeded)
        return false;

    out.swapWith (decoded);
    return true;
}

int parseLeadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    // Saturates one past INT_MAX, so that INT_MIN itself still reads exactly.
    constexpr long long limit = (long long) INT_MAX + 1;
    long long magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = juce::jmin (limit, magnitude * 10 + (long long) (*p - '0'));

    if (negative)
        return (int) -magnitude;

    return (int) juce::jmin ((long long) INT_MAX, magnitude);
}

juce::String presetIdFromChunk (const juce::String& id)
{
    // Editing such an id could turn it into the name of another, real preset: replace it whole.
    if (id.length() > maxPresetIdLength)
        return VantorraVynAudioProcessor::defaultPresetId;

    for (auto p = id.getCharPointer(); ! p.isEmpty();)
        if (isControlCharacter (p.getAndAdvance()))
            return VantorraVynAudioProcessor::defaultPresetId;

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

//==============================================================================
juce::String VantorraVynAudioProcessor::formatBaselineList (int slot)
{
    std::vector<float> values;
    getSlotBaseline (slot, values);

    juce::StringArray texts;

    for (auto value : values)
        texts.add (numberText::formatFixed ((double) value, baselineDecimals));

    return texts.joinIntoString (",");
}

void VantorraVynAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The host called us: nothing may escape into it, not even an allocation failure.
    try
    {
        juce::MemoryBlock chunk;
        writeStateChunk (chunk);
        destData.swapWith (chunk);
    }
    catch (...)
    {
    }
}

void VantorraVynAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        readStateChunk (data, sizeInBytes);
    }
    catch (...)
    {
        closeSuppressWindow();
    }
}

void VantorraVynAudioProcessor::writeStateChunk (juce::MemoryBlock& destination)
{
    const juce::ScopedLock guard (slotLock);

    juce::XmlElement root (rootTag);
    root.setAttribute ("isStateA", isStateA.load() ? 1 : 0);
    root.setAttribute ("uiShortcutsEnabled", (int) (shortcutFlagState.load() & 1u));

    const auto* bypass = parameters.getRawParameterValue (ParameterIds::bypassOn);
    root.setAttribute ("globalBypassOn", bypass != nullptr && bypass->load() > 0.5f ? 1 : 0);

    // The active slot's block follows the live parameters only now; both are current after this.
    juce::MemoryBlock live;
    captureLiveSlotState (live);

    std::array<juce::MemoryBlock, numSlots> blocks;
    {
        const Lumbrex::rt::ScopedSpinLock spin (slotStateSpinLock);
        slotState[(size_t) getActiveSlot()].swapWith (live);

        for (size_t slot = 0; slot < blocks.size(); ++slot)
            copyBlock (slotState[slot], blocks[slot]);
    }

    for (size_t slot = 0; slot < blocks.size(); ++slot)
        root.createNewChildElement ("STATE_" + juce::String (slotLetters[slot]))
            ->addTextElement (blocks[slot].toBase64Encoding());

    root.setAttribute ("pluginVersion", pluginVersion);

    auto* ui = root.createNewChildElement (uiTag);
    const auto presetA = getSlotPresetId (0), presetB = getSlotPresetId (1);
    ui->setAttribute ("presetAPath", presetA);
    ui->setAttribute ("presetBPath", presetB);
    ui->setAttribute ("presetA", presetA);
    ui->setAttribute ("presetB", presetB);
    ui->setAttribute ("dirtyA", slotDirty[0].load() ? 1 : 0);
    ui->setAttribute ("dirtyB", slotDirty[1].load() ? 1 : 0);
    ui->setAttribute ("hasBaselineA", slotHasBaseline[0].load() ? 1 : 0);
    ui->setAttribute ("hasBaselineB", slotHasBaseline[1].load() ? 1 : 0);
    ui->setAttribute ("baselineA01", formatBaselineList (0));
    ui->setAttribute ("baselineB01", formatBaselineList (1));

    copyXmlToBinary (root, destination);
}

void VantorraVynAudioProcessor::readStateChunk (const void* data, int sizeInBytes)
{
    const juce::ScopedLock guard (slotLock);

    if (data == nullptr || sizeInBytes <= 0 || (std::size_t) sizeInBytes > stateChunk::maxChunkBytes)
        return;

    const auto root = Lumbrex::xml::parseBinaryXml (data, (std::size_t) sizeInBytes, slotTree::documentLimits);

    if (root == nullptr || root->getTagName() != rootTag)
        return;

    std::array<SlotSnapshot, numSlots> snapshots;
    const auto* ui = root->getChildByName (uiTag);

    for (size_t slot = 0; slot < snapshots.size(); ++slot)
    {
        auto& snapshot = snapshots[slot];
        const juce::String letter (slotLetters[slot]);
        const auto* element = root->getChildByName ("STATE_" + letter);

        if (element == nullptr || ! stateChunk::decodeBase64Block (element->getAllSubText(), snapshot.state))
            continue;

        const auto xml = parseSlotBlock (snapshot.state);

        if (xml == nullptr || ! isValidParameterXml (*xml, parameters))
            continue;

        snapshot.parameters = slotTreeFromXml (*xml);
        migrateFilterOffSentinels (snapshot.parameters);

        if (! completeParameterTree (snapshot.parameters, parameters, { ParameterIds::bypassOn }))
            continue;

        normaliseSlotTree (snapshot.parameters);

        // Written again, a document can grow well beyond what it was (JUCE's writer escapes some
        // characters in up to six): the block must still be one that the readers take.
        if (! treeToBinary (snapshot.parameters, snapshot.state) || ! isStorableSlotBlock (snapshot.state))
            continue;

        snapshot.valid = true;
        snapshot.baseline.assign ((size_t) numListenedParameters, 0.0f);

        const auto hasBaseline = ui != nullptr && ui->getBoolAttribute ("hasBaseline" + letter, false);

        if (ui != nullptr)
        {
            const auto pathAttribute = "preset" + letter + "Path", nameAttribute = "preset" + letter;

            if (ui->hasAttribute (pathAttribute))
                snapshot.presetId = stateChunk::presetIdFromChunk (ui->getStringAttribute (pathAttribute));
            else if (ui->hasAttribute (nameAttribute))
                snapshot.presetId = stateChunk::presetIdFromChunk (ui->getStringAttribute (nameAttribute));
        }

        juce::StringArray tokens;

        if (ui != nullptr)
            tokens.addTokens (ui->getStringAttribute ("baseline" + letter + "01"), ",", "");

        if (hasBaseline && tokens.size() == numListenedParameters)
        {
            std::vector<float> values;

            for (const auto& token : tokens)
            {
                double value = 0.0;

                if (! stateChunk::parseBaselineEntry (token, value))
                    break;

                values.push_back ((float) juce::jlimit (0.0, 1.0, value));
            }

            if ((int) values.size() == numListenedParameters)
            {
                snapshot.baseline = values;
                snapshot.dirty = ui->getBoolAttribute ("dirty" + letter, false);
                continue;
            }
        }

        // No usable baseline: the slot's own values are its baseline, and it is not modified.
        for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
        {
            const auto* parameter = listenedParameters[i];

            if (parameter == nullptr)
                continue;

            float value = 0.0f;

            for (const auto& child : snapshot.parameters)
            {
                if (child.getType() == slotTree::paramType
                    && child.getProperty (slotTree::idProperty).toString() == listenedParameterIds[i])
                {
                    value = (float) child.getProperty (slotTree::valueProperty);
                    break;
                }
            }

            snapshot.baseline[i] = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value));
        }

        snapshot.dirty = false;
    }

    auto& a = snapshots[0];
    auto& b = snapshots[1];

    if (! a.valid && ! b.valid)
        return;

    auto active = root->getBoolAttribute ("isStateA", true) ? 0 : 1;

    if (! snapshots[(size_t) active].valid)
        active = 1 - active;

    if (! a.valid)
        a = SlotSnapshot (b);
    else if (! b.valid)
        b = SlotSnapshot (a);

    const auto* bypassValue = parameters.getRawParameterValue (ParameterIds::bypassOn);
    const auto liveBypassOn = bypassValue != nullptr && bypassValue->load() >= 0.5f;
    const auto bypass = root->getBoolAttribute ("globalBypassOn", liveBypassOn);

    const CloseSuppressWindowOnExit closeOnExit { *this };
    openSuppressWindow (chunkSuppressWindowMs);

    // Everything is checked. The active slot goes live first: a chunk whose active slot cannot
    // be applied changes nothing.
    if (! applySlotStateToParameters (snapshots[(size_t) active].state))
        return;

    {
        const Lumbrex::rt::ScopedSpinLock spin (slotStateSpinLock);
        copyBlock (a.state, slotState[0]);
        copyBlock (b.state, slotState[1]);
    }

    isStateA.store (active == 0);

    // A preference the user set or that was read from its file wins over the saved session.
    const auto shortcutsEnabled = root->hasAttribute ("uiShortcutsEnabled")
                                      ? stateChunk::parseLeadingInteger (root->getStringAttribute ("uiShortcutsEnabled")) != 0
                                      : true;
    auto word = shortcutFlagState.load();

    while ((word & shortcutsKnownBit) == 0)
        if (shortcutFlagState.compare_exchange_weak (word, shortcutsEnabled ? 1u : 0u))
            break;

    if (auto* bypassParameter = parameters.getParameter (ParameterIds::bypassOn))
        bypassParameter->setValueNotifyingHost (bypass ? 1.0f : 0.0f);

    for (size_t slot = 0; slot < snapshots.size(); ++slot)
    {
        const auto& snapshot = snapshots[slot];
        setSlotPresetId ((int) slot, snapshot.presetId);
        slotDirty[slot].store (snapshot.dirty);

        if (! snapshot.dirty)
            slotDirtyMask[slot].store (0);

        slotHasBaseline[slot].store (true);

        for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
            slotBaseline[slot][i].store (snapshot.baseline[i]);
    }

    slotsInitialised = true;
    recomputeSlotDirtyState (active);

    closeSuppressWindow();
    raiseStateChanged();
}
