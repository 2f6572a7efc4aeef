#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's command ids, carried out by its handleCommandMessage. */
namespace EditorCommand
{
inline constexpr int base = 0xB3C0;

inline constexpr int toggleAdvancedPanel = base + 1;
inline constexpr int switchSlot = base + 2;
inline constexpr int toggleBypass = base + 3;
inline constexpr int copySlotToOther = base + 4;
inline constexpr int toggleTrafo = base + 5;
inline constexpr int togglePresetMenu = base + 10;
inline constexpr int nextPreset = base + 11;
inline constexpr int previousPreset = base + 12;
} // namespace EditorCommand

/** The command a key stands for, or 0 for none. Letters count in either case by the character
    they type; the arrows count by key code while Shift is held, whatever else is held. Nothing
    counts while the user has switched shortcuts off. */
int commandForKey (const juce::KeyPress& key, bool shortcutsEnabled);

/** The key that shows and hides the extra settings panel, whatever the shortcut preference. */
bool isExtraSettingsKey (const juce::KeyPress& key);

/** True while keys go to a text field: the focused component is a text editor or lies inside
    one. */
bool isTextInputActive();
