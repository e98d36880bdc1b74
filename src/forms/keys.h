#pragma once
// Key codes: what a key press means to the game, whatever the keyboard layout.
#include <gdk/gdk.h>

#include <cstdint>

#include "forms/component.h"

namespace forms {

// The codes the game reads: the letters' (their capitals' character codes),
// F1's and F2's.
constexpr std::uint16_t VK_A = 65;
constexpr std::uint16_t VK_Z = 90;
constexpr std::uint16_t VK_F1 = 112;
constexpr std::uint16_t VK_F2 = 113;
// Every other key's, modifier keys included: no letter's, above every
// character code that a cell can start with, and not 0, which would mean that
// a handler had consumed the key press.
constexpr std::uint16_t VK_OTHER = 256;

inline bool isLetterCode(std::uint16_t code) { return code >= VK_A && code <= VK_Z; }

// The key code of a key press: the code of the key itself, from its hardware
// keycode and the keymap, so that Shift, Caps Lock or AltGr never change it.
std::uint16_t keyCode(const GdkEventKey& event);
// The same, with the keymap given.
std::uint16_t keyCode(GdkKeymap* keymap, guint16 hardwareKeycode, guint keyval, guint8 group);
// The modifiers held, from an event's state.
ShiftState shiftState(guint state);

}  // namespace forms
