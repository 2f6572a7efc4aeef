/*
 * Maps key presses to the editor's command ids, and tells whether keyboard focus sits in a text
 * field. Letters are matched on the lower-cased character they type, so 'B' and 'b' both give
 * toggleBypass. The Shift arrows are checked only after no letter matched.
 */
#include "EditorCommands.h"

int commandForKey (const juce::KeyPress& key, bool shortcutsEnabled)
{
    if (! shortcutsEnabled)
        return 0;

    switch (juce::CharacterFunctions::toLowerCase (key.getTextCharacter()))
    {
        case 'i': return EditorCommand::toggleAdvancedPanel;
        case 'a': return EditorCommand::switchSlot;
        case 'b': return EditorCommand::toggleBypass;
        case 'c': return EditorCommand::copySlotToOther;
        case 'm': return EditorCommand::toggleTrafo;
        case 'p': return EditorCommand::togglePresetMenu;
        default: break;
    }

    // Shift with Right gives nextPreset; other modifiers held along with Shift don't stop the
    // match.
    if (key.getModifiers().isShiftDown())
    {
        if (key.getKeyCode() == juce::KeyPress::rightKey)
            return EditorCommand::nextPreset;

        if (key.getKeyCode() == juce::KeyPress::leftKey)
            return EditorCommand::previousPreset;
    }

    return 0;
}

bool isExtraSettingsKey (const juce::KeyPress& key)
{
    return juce::CharacterFunctions::toLowerCase (key.getTextCharacter()) == 'g';
}

bool isTextInputActive()
{
    // Walks up from the focused component through its parents, so a component inside a text editor
    // also counts.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;

    return false;
}
