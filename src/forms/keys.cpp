#include "forms/keys.h"

#include <gdk/gdkkeysyms.h>

namespace forms {

namespace {

// XKB's keyboards have at most four groups, and a key event's group is one
// of them.
constexpr gint kGroups = 4;

// The capital letter's code for a Latin letter keyval, or 0.
std::uint16_t letterCode(guint keyval) {
  const guint upper = gdk_keyval_to_upper(keyval);
  if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) return static_cast<std::uint16_t>(upper - GDK_KEY_A + VK_A);
  return 0;
}

// The code of a key that types no Latin letter: F1 and F2 have their own,
// every other key shares one.
std::uint16_t otherCode(guint keyval) {
  if (keyval == GDK_KEY_F1) return VK_F1;
  if (keyval == GDK_KEY_F2) return VK_F2;
  return VK_OTHER;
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

// Whether the keymap has the key at all.
bool knowsKey(GdkKeymap* keymap, guint16 hardwareKeycode) {
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  const bool known = gdk_keymap_get_entries_for_keycode(keymap, hardwareKeycode, &keys, &keyvals, &count) && count > 0;
  g_free(keys);
  g_free(keyvals);
  return known;
}

// What the key types at its base level while the keyboard is in `group`, and
// the key's own group that this comes from: GDK applies the keymap's rule for
// a group that the key does not have (wrapped, clamped or redirected, as XKB
// sets it for each key). False for a key that types nothing there.
bool baseKeyval(GdkKeymap* keymap, guint16 hardwareKeycode, gint group, guint& keyval, gint& ownGroup) {
  return gdk_keymap_translate_keyboard_state(keymap, hardwareKeycode, GdkModifierType(0), group, &keyval,
                                             &ownGroup, nullptr, nullptr);
}

}  // namespace

std::uint16_t keyCode(GdkKeymap* keymap, guint16 hardwareKeycode, guint keyval, guint8 group) {
  if (!keymap || !knowsKey(keymap, hardwareKeycode)) {
    // A key the keymap does not know: all there is to go by is the keyval.
    if (const auto letter = letterCode(keyval)) return letter;
    return otherCode(keyval);
  }
  // A group past the fourth is taken as X takes a state's group: by its low bits.
  const gint keyboardGroup = group % kGroups;
  gint own = keyboardGroup;
  guint base = 0;
  if (!baseKeyval(keymap, hardwareKeycode, keyboardGroup, base, own)) base = 0;
  // The letter the key types at its base level, whatever Shift or Caps Lock make of it.
  std::uint16_t code = letterCode(base);
  // A key that types no Latin letter in a group that types none (Russian, Greek)
  // gives the letter it types in another group, so those players still play.
  // The keymap's scan is made only for a key that has such a letter at all.
  if (!code) {
    std::uint16_t other = 0;
    for (gint g = 0; g < kGroups && !other; ++g) {
      guint otherBase = 0;
      gint otherOwn = 0;
      if (baseKeyval(keymap, hardwareKeycode, g, otherBase, otherOwn) && otherOwn != own)
        other = letterCode(otherBase);
    }
    if (other && !typesLatinLetters(keymap, own)) code = other;
  }
  return code ? code : otherCode(base);
}

std::uint16_t keyCode(const GdkEventKey& event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(event.window ? gdk_window_get_display(event.window)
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
