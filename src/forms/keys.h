#pragma once
// Key codes: what a key press means to the game, whatever the keyboard layout.
#include <gdk/gdk.h>

#include <cstdint>

#include "forms/component.h"

namespace forms {

constexpr std::uint16_t VK_BACK = 8;
constexpr std::uint16_t VK_TAB = 9;
constexpr std::uint16_t VK_RETURN = 13;
constexpr std::uint16_t VK_SHIFT = 16;
constexpr std::uint16_t VK_CONTROL = 17;
constexpr std::uint16_t VK_MENU = 18;
constexpr std::uint16_t VK_ESCAPE = 27;
constexpr std::uint16_t VK_SPACE = 32;
constexpr std::uint16_t VK_LEFT = 37;
constexpr std::uint16_t VK_UP = 38;
constexpr std::uint16_t VK_RIGHT = 39;
constexpr std::uint16_t VK_DOWN = 40;
constexpr std::uint16_t VK_A = 65;
constexpr std::uint16_t VK_Z = 90;
constexpr std::uint16_t VK_F1 = 112;
constexpr std::uint16_t VK_F2 = 113;

inline bool isLetterCode(std::uint16_t code) { return code >= VK_A && code <= VK_Z; }

// The key code of a key press: the code of the key itself, from its hardware
// keycode and the keymap, so that Shift, Caps Lock or AltGr never change it.
std::uint16_t keyCode(const GdkEventKey& event);
// The same, with the keymap given.
std::uint16_t keyCode(GdkKeymap* keymap, guint16 hardwareKeycode, guint keyval, guint8 group);
// The modifiers held, from an event's state.
ShiftState shiftState(guint state);

}  // namespace forms
