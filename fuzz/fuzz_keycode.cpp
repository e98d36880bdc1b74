// libFuzzer over the key mapping: whatever keycode, keyval, group and state a
// key event carries, on real keymaps of several layouts, the key code follows
// the game's rules.
//
// Three private Xvfb servers, each with its own set of layouts, give three
// real GDK keymaps. An input picks one, a keycode (usually one the keymap
// knows), a keyval (usually one that key types), a group and a state.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "forms/keys.h"
#include "support/xvfb.h"

namespace {

const char* const kLayouts[] = {"us,ru", "fr,gr", "de,ara,il,us"};
constexpr int kDisplays = sizeof kLayouts / sizeof kLayouts[0];

struct Keymaps {
  std::unique_ptr<testing_support::Xvfb> servers[kDisplays];
  GdkKeymap* keymap[kDisplays] = {};
  gint minKeycode = 8, maxKeycode = 255;
};
Keymaps* keymaps = nullptr;

[[noreturn]] void fail(const char* what, guint16 keycode, guint keyval, unsigned group, std::uint16_t code,
                       int display) {
  std::fprintf(stderr, "%s: layouts %s, keycode %u, keyval 0x%x, group %u gave code %u\n", what, kLayouts[display],
               keycode, keyval, group, code);
  std::abort();
}

// The keyval a key types at level 0 while the keyboard is in `group`, as
// the X server would type it: a group is two bits of XKB's state, and GDK
// applies the keymap's rule for a group past the key's own groups.
bool baseKeyval(GdkKeymap* keymap, guint16 keycode, unsigned group, guint& base) {
  return gdk_keymap_translate_keyboard_state(keymap, keycode, GdkModifierType(0), static_cast<gint>(group & 3u),
                                             &base, nullptr, nullptr, nullptr);
}

bool typesLetter(guint keyval, std::uint16_t code) { return gdk_keyval_to_upper(keyval) == GDK_KEY_A + (code - 65u); }

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint32_t take(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = (v << 8) | (size ? *data : 0);
      if (size) ++data, --size;
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  keymaps = new Keymaps;
  for (int i = 0; i < kDisplays; ++i) {
    keymaps->servers[i] = std::make_unique<testing_support::Xvfb>();
    if (!keymaps->servers[i]->start("640x480x24")) {
      std::fprintf(stderr, "cannot start Xvfb\n");
      std::exit(1);
    }
    const std::string display = keymaps->servers[i]->display();
    const std::string command = "setxkbmap -display " + display + " -layout " + kLayouts[i];
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "%s failed\n", command.c_str());
      std::exit(1);
    }
    if (i == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      gdk_init(argc, argv);
    }
    GdkDisplay* gdkDisplay = i == 0 ? gdk_display_get_default() : gdk_display_open(display.c_str());
    if (!gdkDisplay) {
      std::fprintf(stderr, "cannot open %s\n", display.c_str());
      std::exit(1);
    }
    keymaps->keymap[i] = gdk_keymap_get_for_display(gdkDisplay);
    // GDK reads the keymap on first use; read it all now, so that what it
    // keeps of it is not taken for a leak of the first input.
    for (guint16 kc = 0; kc < 256; ++kc) forms::keyCode(keymaps->keymap[i], kc, 0, 0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const int display = static_cast<int>(in.take(1) % kDisplays);
  GdkKeymap* keymap = keymaps->keymap[display];
  const std::uint32_t shape = in.take(1);
  // Mostly keycodes that X sends (8 to 255), now and then any 16-bit number.
  guint16 keycode = static_cast<guint16>(in.take(2));
  if (shape & 1) keycode = static_cast<guint16>(8 + keycode % 248);
  guint keyval = in.take(4);
  const unsigned group = in.take(1);
  const guint state = in.take(4);

  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, keycode, &keys, &keyvals, &count)) count = 0;
  // Mostly the keyval that the key really types at some level of some group.
  if ((shape & 2) && count > 0) keyval = keyvals[(keyval & 0xffff) % count];
  if (shape & 4) keyval &= 0xffff;

  const std::uint16_t code = forms::keyCode(keymap, keycode, keyval, static_cast<guint8>(group));
  const unsigned eventGroup = static_cast<guint8>(group);

  if (forms::isLetterCode(code)) {
    // A letter only for a key that types that Latin letter in some group, or,
    // for a key the keymap does not know, whose keyval is that letter.
    bool typed = false;
    for (gint i = 0; i < count; ++i) typed = typed || typesLetter(keyvals[i], code);
    if (count == 0) typed = typesLetter(keyval, code);
    if (!typed) fail("a letter for a key that types no such letter", keycode, keyval, eventGroup, code, display);
  } else if (code >= 'A' && code <= 'Z') {
    fail("unreachable", keycode, keyval, eventGroup, code, display);
  }
  guint base = 0;
  const bool haveBase = count > 0 ? baseKeyval(keymap, keycode, eventGroup, base) : (base = keyval, true);
  if (code == forms::VK_F1 && !(haveBase && base == GDK_KEY_F1))
    fail("F1's code for a key that is not F1", keycode, keyval, eventGroup, code, display);
  if (code == forms::VK_F2 && !(haveBase && base == GDK_KEY_F2))
    fail("F2's code for a key that is not F2", keycode, keyval, eventGroup, code, display);
  // And the other way round: F1, F2 and a Latin letter at the base of the key.
  if (haveBase && base == GDK_KEY_F1 && code != forms::VK_F1)
    fail("F1 without F1's code", keycode, keyval, eventGroup, code, display);
  if (haveBase && base == GDK_KEY_F2 && code != forms::VK_F2)
    fail("F2 without F2's code", keycode, keyval, eventGroup, code, display);
  if (haveBase) {
    const guint upper = gdk_keyval_to_upper(base);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z && code != 65 + (upper - GDK_KEY_A))
      fail("a Latin letter key without its letter's code", keycode, keyval, eventGroup, code, display);
  }
  g_free(keys);
  g_free(keyvals);

  // The modifiers: only the five the game knows, and Shift exactly when held.
  const forms::ShiftState shift = forms::shiftState(state);
  if (shift & ~0x1fu) fail("unknown modifier bits", keycode, keyval, eventGroup, code, display);
  if (((shift & forms::ssShift) != 0) != ((state & GDK_SHIFT_MASK) != 0))
    fail("Shift not as held", keycode, keyval, eventGroup, code, display);

  // The whole event, as the windows see it, on the first display.
  if (display == 0) {
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = keyval;
    event.hardware_keycode = keycode;
    event.group = static_cast<guint8>(group);
    event.state = state;
    if (forms::keyCode(event) != code) fail("the event and its parts disagree", keycode, keyval, eventGroup, code, 0);
  }
  return 0;
}
