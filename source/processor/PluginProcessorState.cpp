// The state chunk: getStateInformation writes both snapshot slots with their metadata,
// setStateInformation reads them back, checking everything before it changes anything.

#include "PluginProcessor.h"
#include "StateChunk.h"

#include <core/NumberText.h>
#include <core/SafeXmlReader.h>
#include <core/StrictParsers.h>
#include <state/ParameterDocument.h>
#include <state/SlotTrees.h>

#include <array>
#include <climits>

namespace
{
// The chunk's root tag; readStateChunk ignores any chunk whose root has another name.
const juce::String rootTag ("VYNStateV3_RESET");
const juce::String uiTag ("UI");
#ifdef JucePlugin_VersionString
constexpr const char* pluginVersion = JucePlugin_VersionString;
#else
constexpr const char* pluginVersion = "1.5.4";
#endif
// Each baseline value is written with this many decimals in the comma list that readChunkBaseline
// splits again.
constexpr int baselineDecimals = 9;
// How long parameter changes are suppressed while a chunk is committed; the window is closed on
// every way out regardless.
constexpr int chunkSuppressWindowMs = 300;
// Bit 0 of shortcutFlagState holds the enabled flag; this bit marks the preference as already
// known, which stops commitStateChunk from overwriting it.
constexpr juce::uint32 shortcutsKnownBit = 2;
// Index 0 is A: the letters name the STATE_ elements and suffix every per-slot attribute in the UI
// element.
constexpr std::array<const char*, VantorraVynAudioProcessor::numSlots> slotLetters { "A", "B" };

/** Closes the suppression window when a commit leaves early, by an exception included. */
struct CloseSuppressWindowOnExit
{
    VantorraVynAudioProcessor& processor;
    // Runs on every exit from commitStateChunk once constructed, including the early return when
    // the active slot cannot be applied.
    ~CloseSuppressWindowOnExit() { processor.closeSuppressWindow(); }
};
} // namespace


//==============================================================================
juce::String VantorraVynAudioProcessor::formatBaselineList (int slot)
{
    std::vector<float> values;
    // Takes slotLock, so the list is a consistent copy of one slot's baseline.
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
        // destData changes only once the whole chunk is built; an exception leaves it as the host
        // passed it.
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
        // Whatever part of the chunk was committed stays; no suppression window is left open.
        closeSuppressWindow();
    }
}

void VantorraVynAudioProcessor::writeStateChunk (juce::MemoryBlock& destination)
{
    // The CriticalSection is re-entrant, so the nested getters and captureLiveSlotState can take
    // slotLock again; holding it throughout keeps blocks, metadata and live parameters consistent.
    const juce::ScopedLock guard (slotLock);

    juce::XmlElement root (rootTag);
    root.setAttribute (document::isStateAProperty, isStateA.load() ? 1 : 0);
    // Only bit 0 is saved; the known bit is not part of a session.
    root.setAttribute ("uiShortcutsEnabled", (int) (shortcutFlagState.load() & 1u));

    const auto* bypass = parameters.getRawParameterValue (ParameterIds::bypassOn);
    // Bypass is saved apart from the slots because applySlotTree always replaces a slot's bypass
    // with the live one.
    root.setAttribute ("globalBypassOn", bypass != nullptr && bypass->load() > 0.5f ? 1 : 0);

    // The active slot's block follows the live parameters only now; both are current after this.
    juce::MemoryBlock live;
    captureLiveSlotState (live);

    std::array<juce::MemoryBlock, numSlots> blocks;
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        // The stored active block is replaced by the fresh capture; the old one leaves with live
        // and is dropped.
        slotState[(size_t) getActiveSlot()].swapWith (live);

        // Copies are taken under the spin lock so that the Base64 encoding runs outside it.
        for (size_t slot = 0; slot < blocks.size(); ++slot)
            copyBlock (slotState[slot], blocks[slot]);
    }

    for (size_t slot = 0; slot < blocks.size(); ++slot)
        root.createNewChildElement ("STATE_" + juce::String (slotLetters[slot]))
            ->addTextElement (blocks[slot].toBase64Encoding());

    root.setAttribute ("pluginVersion", pluginVersion);

    auto* ui = root.createNewChildElement (uiTag);
    // Each id is written under both attribute names; readChunkSlot prefers the Path form.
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

    // Null, empty or oversized data is ignored and nothing changes.
    if (data == nullptr || sizeInBytes <= 0 || (std::size_t) sizeInBytes > stateChunk::maxChunkBytes)
        return;

    const auto root = Lumbrex::xml::parseBinaryXml (data, (std::size_t) sizeInBytes, slotTree::documentLimits);

    if (root == nullptr || root->getTagName() != rootTag)
        return;

    std::array<SlotSnapshot, numSlots> snapshots;
    const auto* ui = root->getChildByName (uiTag);

    // Both slots are fully decoded and checked before anything is committed.
    for (size_t slot = 0; slot < snapshots.size(); ++slot)
        snapshots[slot] = readChunkSlot (*root, ui, (int) slot);

    commitStateChunk (*root, snapshots);
}

SlotSnapshot VantorraVynAudioProcessor::readChunkSlot (const juce::XmlElement& root, const juce::XmlElement* ui, int slot)
{
    SlotSnapshot snapshot;
    const juce::String letter (slotLetters[(size_t) slot]);
    const auto* element = root.getChildByName ("STATE_" + letter);

    // Returning here leaves the snapshot without valid set, so commitStateChunk treats this slot
    // as unusable.
    if (element == nullptr || ! decodeBase64Block (element->getAllSubText(), snapshot.state, stateChunk::maxChunkBytes))
        return snapshot;

    const auto xml = parseSlotBlock (snapshot.state);

    if (xml == nullptr || ! isValidParameterXml (*xml, parameters))
        return snapshot;

    snapshot.parameters = slotTreeFromXml (*xml);
    removeForeignEntries (snapshot.parameters);
    migrateFilterOffSentinels (snapshot.parameters);

    // Parameters the block lacks are filled from the live state, except bypass; a tree that cannot
    // be completed is refused.
    if (! completeParameterTree (snapshot.parameters, parameters, { ParameterIds::bypassOn }))
        return snapshot;

    normaliseSlotTree (snapshot.parameters);

    // Written again, a document can grow well beyond what it was (JUCE's writer escapes some
    // characters in up to six): the block must still be one that the readers take.
    if (! treeToBinary (snapshot.parameters, snapshot.state) || ! isStorableSlotBlock (snapshot.state))
        return snapshot;

    snapshot.valid = true;

    if (ui != nullptr)
    {
        // The Path attribute wins when both are present.
        const auto pathAttribute = "preset" + letter + "Path", nameAttribute = "preset" + letter;

        if (ui->hasAttribute (pathAttribute))
            snapshot.presetId = stateChunk::presetIdFromChunk (ui->getStringAttribute (pathAttribute));
        else if (ui->hasAttribute (nameAttribute))
            snapshot.presetId = stateChunk::presetIdFromChunk (ui->getStringAttribute (nameAttribute));
    }

    if (readChunkBaseline (ui, letter, snapshot.baseline))
    {
        // The dirty flag is trusted only alongside a usable baseline.
        snapshot.dirty = ui->getBoolAttribute ("dirty" + letter, false);
        return snapshot;
    }

    // No usable baseline: the slot's own values are its baseline, and it is not modified.
    snapshot.baseline = baselineOfTree (snapshot.parameters);
    snapshot.dirty = false;
    return snapshot;
}

bool VantorraVynAudioProcessor::readChunkBaseline (const juce::XmlElement* ui, const juce::String& letter,
                                                   std::vector<float>& baseline) const
{
    if (ui == nullptr || ! ui->getBoolAttribute ("hasBaseline" + letter, false))
        return false;

    juce::StringArray tokens;
    tokens.addTokens (ui->getStringAttribute ("baseline" + letter + "01"), ",", "");

    // The count must match exactly: one token short rejects the whole list, and the slot falls
    // back to its own values.
    if (tokens.size() != numListenedParameters)
        return false;

    std::vector<float> values;

    for (const auto& token : tokens)
    {
        double value = 0.0;

        if (! stateChunk::parseBaselineEntry (token, value))
            return false;

        // Out-of-range entries are clamped, so 1.2 is stored as 1.
        values.push_back ((float) juce::jlimit (0.0, 1.0, value));
    }

    // Assigned only after every token parsed, so a bad token leaves baseline untouched.
    baseline = values;
    return true;
}

std::vector<float> VantorraVynAudioProcessor::baselineOfTree (const juce::ValueTree& tree) const
{
    // Entries whose parameter pointer is null stay 0.
    std::vector<float> baseline ((size_t) numListenedParameters, 0.0f);

    for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
    {
        const auto* parameter = listenedParameters[i];

        if (parameter == nullptr)
            continue;

        float value = 0.0f;

        for (const auto& child : tree)
        {
            if (child.getType() == document::paramType
                && child.getProperty (document::idProperty).toString() == listenedParameterIds[i])
            {
                value = (float) child.getProperty (document::valueProperty);
                break;
            }
        }

        // The raw value is snapped into its range, then normalised: with a range of 0..10, a
        // stored 12 becomes 10 and then 1.0.
        baseline[i] = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value));
    }

    return baseline;
}

void VantorraVynAudioProcessor::commitStateChunk (const juce::XmlElement& root, std::array<SlotSnapshot, numSlots>& snapshots)
{
    auto& a = snapshots[0];
    auto& b = snapshots[1];

    if (! a.valid && ! b.valid)
        return;

    // A missing attribute makes slot A active.
    auto active = root.getBoolAttribute (document::isStateAProperty, true) ? 0 : 1;

    // At least one slot is valid here, so this always lands on a valid one.
    if (! snapshots[(size_t) active].valid)
        active = 1 - active;

    // An unusable slot takes a full copy of the other: block, preset id, baseline and dirty flag.
    if (! a.valid)
        a = SlotSnapshot (b);
    else if (! b.valid)
        b = SlotSnapshot (a);

    const auto* bypassValue = parameters.getRawParameterValue (ParameterIds::bypassOn);
    const auto liveBypassOn = bypassValue != nullptr && bypassValue->load() >= 0.5f;
    // Without the attribute, the live bypass is kept.
    const auto bypass = root.getBoolAttribute ("globalBypassOn", liveBypassOn);

    const CloseSuppressWindowOnExit closeOnExit { *this };
    // Opened before any parameter moves, so that the changes below fall inside the window.
    openSuppressWindow (chunkSuppressWindowMs);

    // Everything is checked. The active slot goes live first: a chunk whose active slot cannot
    // be applied changes nothing.
    if (! applySlotStateToParameters (snapshots[(size_t) active].state))
        return;

    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        // Reached only when the active block applied, so the stored blocks and live parameters
        // agree.
        copyBlock (a.state, slotState[0]);
        copyBlock (b.state, slotState[1]);
    }

    isStateA.store (active == 0);

    // A preference the user set or that was read from its file wins over the saved session.
    const auto shortcutsEnabled = root.hasAttribute ("uiShortcutsEnabled")
                                      ? parseLeadingInteger (root.getStringAttribute ("uiShortcutsEnabled")) != 0
                                      : true;
    auto word = shortcutFlagState.load();

    // Writes only while the known bit is clear; if another thread sets it meanwhile, the failed
    // exchange reloads word and the loop ends without writing.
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

        // Every slot now has a baseline, read from the chunk or taken from its own tree, each with
        // numListenedParameters entries.
        slotHasBaseline[slot].store (true);

        for (size_t i = 0; i < (size_t) numListenedParameters; ++i)
            slotBaseline[slot][i].store (snapshot.baseline[i]);
    }

    // Keeps seedInactiveSlot from overwriting the inactive slot just restored.
    slotsInitialised = true;
    // Only the active slot's dirty mask is recomputed here.
    recomputeSlotDirtyState (active);

    closeSuppressWindow();
    raiseStateChanged();
}
