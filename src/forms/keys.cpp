#include "forms/keys.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

namespace forms {

namespace {

// The capital letter's code for a Latin letter keyval, or 0.
std::uint16_t letterCode(guint keyval) {
  const guint upper = gdk_keyval_to_upper(keyval);
  if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) return static_cast<std::uint16_t>(upper - GDK_KEY_A + VK_A);
  return 0;
}

std::uint16_t digitCode(guint keyval) {
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<std::uint16_t>(keyval - GDK_KEY_0 + 48);
  return 0;
}

// The usual virtual-key code of a keyval that is neither a letter nor a digit, or 0.
std::uint16_t otherCode(guint keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return static_cast<std::uint16_t>(keyval - GDK_KEY_F1 + VK_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return static_cast<std::uint16_t>(keyval - GDK_KEY_KP_0 + 96);
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_ISO_Level3_Shift: return VK_MENU;
    case GDK_KEY_Pause: return 19;
    case GDK_KEY_Caps_Lock: return 20;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: case GDK_KEY_KP_Space: return VK_SPACE;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return 33;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return 34;
    case GDK_KEY_End: case GDK_KEY_KP_End: return 35;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return 36;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Print: return 44;
    case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return 45;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return 46;
    case GDK_KEY_Super_L: return 91;
    case GDK_KEY_Super_R: return 92;
    case GDK_KEY_Menu: return 93;
    case GDK_KEY_KP_Multiply: return 106;
    case GDK_KEY_KP_Add: return 107;
    case GDK_KEY_KP_Subtract: return 109;
    case GDK_KEY_KP_Decimal: return 110;
    case GDK_KEY_KP_Divide: return 111;
    case GDK_KEY_Num_Lock: return 144;
    case GDK_KEY_Scroll_Lock: return 145;
    case GDK_KEY_semicolon: return 186;
    case GDK_KEY_equal: return 187;
    case GDK_KEY_comma: return 188;
    case GDK_KEY_minus: return 189;
    case GDK_KEY_period: return 190;
    case GDK_KEY_slash: return 191;
    case GDK_KEY_grave: return 192;
    case GDK_KEY_bracketleft: return 219;
    case GDK_KEY_backslash: return 220;
    case GDK_KEY_bracketright: return 221;
    case GDK_KEY_apostrophe: return 222;
    default: return 0;
  }
}

// Whether `group` of the keymap types Latin letters: a Russian or Greek group
// types none at its base level, a French or German one types them all.
bool typesLatinLetters(GdkKeymap* keymap, gint group) {
  for (guint keyval = GDK_KEY_a; keyval <= GDK_KEY_z; ++keyval) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    bool found = false;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count))
      for (gint i = 0; i < count && !found; ++i) found = keys[i].group == group && keys[i].level == 0;
    g_free(keys);
    if (found) return true;
  }
  return false;
}

}  // namespace

std::uint16_t keyCode(GdkKeymap* keymap, guint16 hardwareKeycode, guint keyval, guint8 group) {
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!keymap || !gdk_keymap_get_entries_for_keycode(keymap, hardwareKeycode, &keys, &keyvals, &count) ||
      count == 0) {
    g_free(keys);
    g_free(keyvals);
    // A key the keymap does not know: all there is to go by is the keyval.
    if (const auto letter = letterCode(keyval)) return letter;
    if (const auto digit = digitCode(keyval)) return digit;
    return otherCode(keyval);
  }
  // The key's own group: the event's, or, for a key that has fewer groups than
  // the keymap (all of them alike), the one the server wraps it onto.
  gint groups = 0;
  for (gint i = 0; i < count; ++i) groups = std::max(groups, keys[i].group + 1);
  const gint own = group < groups ? group : group % groups;
  guint base = 0;
  for (gint i = 0; i < count; ++i)
    if (keys[i].group == own && keys[i].level == 0) base = keyvals[i];

  // The letter the key types at its base level, whatever Shift or Caps Lock make of it.
  std::uint16_t code = letterCode(base);
  // A key that types no Latin letter in a group that types none (Russian, Greek)
  // gives the letter it types in another group, so those players still play.
  // The keymap's scan is made only for a key that has such a letter at all.
  if (!code) {
    std::uint16_t other = 0;
    for (gint i = 0; i < count && !other; ++i)
      if (keys[i].group != own && keys[i].level == 0) other = letterCode(keyvals[i]);
    if (other && !typesLatinLetters(keymap, own)) code = other;
  }
  // A digit key gives its digit at whatever level of its group it types it
  // (the top row of a French keyboard types digits with Shift).
  for (gint i = 0; i < count && !code; ++i)
    if (keys[i].group == own) code = digitCode(keyvals[i]);
  if (!code) code = otherCode(base);
  g_free(keys);
  g_free(keyvals);
  return code;
}

std::uint16_t keyCode(const GdkEventKey& event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(event.window ? gdk_drawable_get_display(event.window)
                                                              : gdk_display_get_default());
  return keyCode(keymap, event.hardware_keycode, event.keyval, event.group);
}

ShiftState shiftState(guint state) {
  ShiftState shift = 0;
  if (state & GDK_SHIFT_MASK) shift |= ssShift;
  if (state & GDK_CONTROL_MASK) shift |= ssCtrl;
  if (state & GDK_MOD1_MASK) shift |= ssAlt;
  if (state & GDK_MOD5_MASK) shift |= ssAltGr;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) shift |= ssSuper;
  return shift;
}

}  // namespace forms
