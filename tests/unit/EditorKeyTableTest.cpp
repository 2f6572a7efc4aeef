// Which key stands for which editor command, by shortcut preference.

#include <editor/EditorCommands.h>

#include <gtest/gtest.h>

namespace
{
// The key code is the lower-case letter and the text character keeps the case given, so letter
// ('I', shift) has code 'i' and types 'I'.
juce::KeyPress letter (juce::juce_wchar c, int modifiers = 0)
{
    return juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (c), juce::ModifierKeys (modifiers), c);
}

// Builds a key that types no character, as arrow and control keys do; code ('i', 0) uses this to
// model a letter code without its text.
juce::KeyPress code (int keyCode, int modifiers)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0);
}
} // namespace

TEST (EditorKeyTable, CommandsByPreference)
{
    using juce::ModifierKeys;

    // One row of the table: a label for the failure trace, the key, and the expected command.
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        int command;   // with shortcuts on; with them off every key gives 0
    };

    // Upper and lower case give the same command, with or without a shift modifier. Arrows need
    // shift, and shift still counts when ctrl or alt is added. A plain arrow, ctrl alone, shift
    // with up, and keys with no shortcut all give 0.
    const Case cases[] {
        { "i", letter ('i'), EditorCommand::toggleAdvancedPanel },
        { "I", letter ('I', ModifierKeys::shiftModifier), EditorCommand::toggleAdvancedPanel },
        { "a", letter ('a'), EditorCommand::switchSlot },
        { "A", letter ('A', ModifierKeys::shiftModifier), EditorCommand::switchSlot },
        { "b", letter ('b'), EditorCommand::toggleBypass },
        { "B", letter ('B'), EditorCommand::toggleBypass },
        { "c", letter ('c'), EditorCommand::copySlotToOther },
        { "C", letter ('C'), EditorCommand::copySlotToOther },
        { "m", letter ('m'), EditorCommand::toggleTrafo },
        { "M", letter ('M'), EditorCommand::toggleTrafo },
        { "p", letter ('p'), EditorCommand::togglePresetMenu },
        { "P", letter ('P'), EditorCommand::togglePresetMenu },
        { "shift right", code (juce::KeyPress::rightKey, ModifierKeys::shiftModifier), EditorCommand::nextPreset },
        { "shift left", code (juce::KeyPress::leftKey, ModifierKeys::shiftModifier), EditorCommand::previousPreset },
        { "shift ctrl right", code (juce::KeyPress::rightKey, ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier),
          EditorCommand::nextPreset },
        { "shift alt left", code (juce::KeyPress::leftKey, ModifierKeys::shiftModifier | ModifierKeys::altModifier),
          EditorCommand::previousPreset },
        { "right alone", code (juce::KeyPress::rightKey, 0), 0 },
        { "left alone", code (juce::KeyPress::leftKey, 0), 0 },
        { "ctrl right", code (juce::KeyPress::rightKey, ModifierKeys::ctrlModifier), 0 },
        { "shift up", code (juce::KeyPress::upKey, ModifierKeys::shiftModifier), 0 },
        { "g (not a shortcut)", letter ('g'), 0 },
        { "d", letter ('d'), 0 },
        { "space", code (juce::KeyPress::spaceKey, 0), 0 },
        { "return", code (juce::KeyPress::returnKey, 0), 0 },
        { "escape", code (juce::KeyPress::escapeKey, 0), 0 },
        { "delete", code (juce::KeyPress::deleteKey, 0), 0 },
        // A key code of 'i' without the character it types (a dead key, another layout) is not i.
        { "code i, no text", code ('i', 0), 0 },
    };

    for (const auto& c : cases)
    {
        // The row label appears in any failure message, since several rows share a key code.
        SCOPED_TRACE (c.name);
        // The second argument is the shortcut preference. The same key must give its command when
        // it is on and 0 when it is off.
        EXPECT_EQ (commandForKey (c.key, true), c.command);
        EXPECT_EQ (commandForKey (c.key, false), 0);
    }
}

// isExtraSettingsKey takes no preference argument, so 'g' is recognised whatever the setting, even
// though commandForKey maps 'g' to 0.
TEST (EditorKeyTable, ExtraSettingsKeyIgnoresThePreference)
{
    EXPECT_TRUE (isExtraSettingsKey (letter ('g')));
    EXPECT_TRUE (isExtraSettingsKey (letter ('G', juce::ModifierKeys::shiftModifier)));

    // A bare 'g' key code with no typed character is rejected, just as the 'i' row in the command
    // table is.
    for (auto key : { letter ('h'), letter ('i'), code ('g', 0), code (juce::KeyPress::rightKey, 0) })
        EXPECT_FALSE (isExtraSettingsKey (key)) << key.getTextDescription();
}
