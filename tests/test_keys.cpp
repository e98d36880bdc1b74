// Key codes: the code a key press carries, under the keymaps that players use.
// Every case names a key by what it types in the keymap that is set, and the
// hardware keycode is looked up in that keymap, as the X server would send it.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/keys.h"
#include "support/gtk_helpers.h"

namespace {

using testing_support::runUntil;

// The layout and variant that the display's keymap has now, as setxkbmap reports them.
std::string currentLayout() {
  const std::string command = std::string("setxkbmap -display ") + std::getenv("DISPLAY") + " -query";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return {};
  std::string layout, variant;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const auto value = [&text] { return text.substr(text.find_first_not_of(' ', text.find(':') + 1)); };
    if (text.rfind("layout:", 0) == 0) layout = value();
    if (text.rfind("variant:", 0) == 0) variant = value();
  }
  pclose(out);
  return layout + "/" + variant;
}

void onKeysChanged(GdkKeymap*, gpointer changed) { *static_cast<bool*>(changed) = true; }

// Runs `command`, which changes the keymap of the test's own display, and
// waits until GDK has taken the new keymap.
::testing::AssertionResult changeKeymap(const std::string& command) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  bool changed = false;
  const gulong handler = g_signal_connect(keymap, "keys-changed", G_CALLBACK(onKeysChanged), &changed);
  const int status = std::system(command.c_str());
  const bool seen = status == 0 && runUntil([&changed] { return changed; });
  g_signal_handler_disconnect(keymap, handler);
  if (status != 0) return ::testing::AssertionFailure() << "'" << command << "' failed";
  if (!seen) return ::testing::AssertionFailure() << "GDK did not see the keymap change with '" << command << "'";
  testing_support::pump();
  return ::testing::AssertionSuccess();
}

// Sets the layout of the test's own display.
::testing::AssertionResult setLayout(const std::string& layout, const std::string& variant) {
  if (currentLayout() == layout + "/" + variant) return ::testing::AssertionSuccess();
  std::string command = std::string("setxkbmap -display ") + std::getenv("DISPLAY") + " " + layout;
  if (!variant.empty()) command += " -variant " + variant;
  return changeKeymap(command);
}

// The key that types `keyval` while `group` is active, at the lowest level that
// types it. A key whose groups are all alike has only the first one in the
// keymap, and the server wraps any group onto it; such a key counts as well.
bool findKey(guint keyval, gint group, GdkKeymapKey& found) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  bool have = false;
  gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count);
  for (gint i = 0; i < count; ++i) {
    if (keys[i].group != group) continue;
    if (!have || keys[i].level < found.level) found = keys[i];
    have = true;
  }
  for (gint i = 0; i < count && !have; ++i) {
    if (keys[i].group != 0) continue;
    GdkKeymapKey* entries = nullptr;
    guint* keyvals = nullptr;
    gint n = 0;
    gdk_keymap_get_entries_for_keycode(keymap, keys[i].keycode, &entries, &keyvals, &n);
    bool hasGroup = false;
    for (gint k = 0; k < n; ++k) hasGroup = hasGroup || entries[k].group == group;
    g_free(entries);
    g_free(keyvals);
    if (hasGroup) continue;
    found = keys[i];
    found.group = group;
    have = true;
  }
  g_free(keys);
  return have;
}

// The key code of a press of `key` with `state` held, as GDK would deliver it:
// the keyval is what the key types with those modifiers, in the key's group.
std::uint16_t codeOfPress(const GdkKeymapKey& key, guint state) {
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.state = state;
  event.hardware_keycode = static_cast<guint16>(key.keycode);
  event.group = static_cast<guint8>(key.group);
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()), key.keycode,
                                      static_cast<GdkModifierType>(state), key.group, &event.keyval, nullptr,
                                      nullptr, nullptr);
  return forms::keyCode(event);
}

struct State {
  const char* name;
  guint mask;
};

// Shift, Caps Lock, Num Lock, Ctrl, Alt, AltGr (Mod5 carries level 3 on XKB's
// usual set-up), and some of them together.
const State kStates[] = {
    {"none", 0},
    {"Shift", GDK_SHIFT_MASK},
    {"CapsLock", GDK_LOCK_MASK},
    {"Shift+CapsLock", GDK_SHIFT_MASK | GDK_LOCK_MASK},
    {"NumLock", GDK_MOD2_MASK},
    {"Ctrl", GDK_CONTROL_MASK},
    {"Alt", GDK_MOD1_MASK},
    {"AltGr", GDK_MOD5_MASK},
    {"Shift+AltGr", GDK_SHIFT_MASK | GDK_MOD5_MASK},
    {"Ctrl+Alt", GDK_CONTROL_MASK | GDK_MOD1_MASK},
    {"Shift+Ctrl+Alt+CapsLock+NumLock",
     GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK},
};

// What a key's code must be: one code, or any code that is neither a letter nor F1 or F2.
constexpr int kNotALetter = -1;

struct KeyCase {
  const char* what;  // the key, as a person would name it
  guint keyval;      // what the key types in `group`, to find it in the keymap
  gint group;
  int code;  // the code expected, or kNotALetter
};

// Checks a key's `code` against the one a case expects; `where` names the key.
void expectCode(int code, int expected, const std::string& where) {
  if (expected != kNotALetter) {
    EXPECT_EQ(code, expected) << where;
    return;
  }
  EXPECT_FALSE(code >= 65 && code <= 90) << where << " gives the letter code " << code;
  EXPECT_NE(code, 112) << where;
  EXPECT_NE(code, 113) << where;
  // The dispatch would take 0 for a key press that a handler had consumed.
  EXPECT_NE(code, 0) << where;
}

struct LayoutCase {
  const char* layout;
  const char* variant;
  std::vector<KeyCase> keys;
};

// The keys that every layout has and that give the same code everywhere.
std::vector<KeyCase> commonKeys(std::vector<KeyCase> keys) {
  const std::vector<KeyCase> common = {
      {"F1", GDK_KEY_F1, 0, 112},
      {"F2", GDK_KEY_F2, 0, 113},
      {"space", GDK_KEY_space, 0, kNotALetter},
      {"Left", GDK_KEY_Left, 0, kNotALetter},
      {"Up", GDK_KEY_Up, 0, kNotALetter},
      {"Right", GDK_KEY_Right, 0, kNotALetter},
      {"Down", GDK_KEY_Down, 0, kNotALetter},
      {"Shift_L", GDK_KEY_Shift_L, 0, kNotALetter},
      {"Shift_R", GDK_KEY_Shift_R, 0, kNotALetter},
      {"Control_L", GDK_KEY_Control_L, 0, kNotALetter},
      {"Alt_L", GDK_KEY_Alt_L, 0, kNotALetter},
      {"Caps_Lock", GDK_KEY_Caps_Lock, 0, kNotALetter},
      {"Num_Lock", GDK_KEY_Num_Lock, 0, kNotALetter},
      {"Super_L", GDK_KEY_Super_L, 0, kNotALetter},
      {"Escape", GDK_KEY_Escape, 0, kNotALetter},
      {"Return", GDK_KEY_Return, 0, kNotALetter},
      {"Tab", GDK_KEY_Tab, 0, kNotALetter},
      {"keypad 1", GDK_KEY_KP_End, 0, kNotALetter},
  };
  keys.insert(keys.end(), common.begin(), common.end());
  return keys;
}

// The keys that type the digits in `group`, at whatever level they type them:
// no letters of the game, whatever the layout puts on them.
std::vector<KeyCase> digits(gint group) {
  std::vector<KeyCase> keys;
  static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (int i = 0; i < 10; ++i)
    keys.push_back({kDigits[i], GDK_KEY_0 + static_cast<guint>(i), group, kNotALetter});
  return keys;
}

// The keys that type the Latin letters and the digits in `group`.
std::vector<KeyCase> lettersAndDigits(gint group) {
  std::vector<KeyCase> keys;
  static const char* const kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                         "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
  for (int i = 0; i < 26; ++i)
    keys.push_back({kLetters[i], GDK_KEY_a + static_cast<guint>(i), group, 65 + i});
  const auto digitKeys = digits(group);
  keys.insert(keys.end(), digitKeys.begin(), digitKeys.end());
  return keys;
}

template <class... More>
std::vector<KeyCase> join(std::vector<KeyCase> keys, const More&... more) {
  (keys.insert(keys.end(), more.begin(), more.end()), ...);
  return keys;
}

const LayoutCase kLayouts[] = {
    {"us", "",
     commonKeys(join(lettersAndDigits(0),
                     std::vector<KeyCase>{
                         {"minus", GDK_KEY_minus, 0, kNotALetter},
                         {"bracketleft", GDK_KEY_bracketleft, 0, kNotALetter},
                         {"semicolon", GDK_KEY_semicolon, 0, kNotALetter},
                     }))},
    // AZERTY: the key that types "a" is where QWERTY has "q"; the top row types
    // digits only with Shift, and AltGr is a level of its own.
    {"fr", "",
     commonKeys(join(lettersAndDigits(0),
                     std::vector<KeyCase>{
                         {"AltGr", GDK_KEY_ISO_Level3_Shift, 0, kNotALetter},
                         {"ugrave", GDK_KEY_ugrave, 0, kNotALetter},
                         {"comma", GDK_KEY_comma, 0, kNotALetter},
                         {"dead circumflex", GDK_KEY_dead_circumflex, 0, kNotALetter},
                     }))},
    // QWERTZ: "y" and "z" swap places; the umlauts are no letters of the game.
    {"de", "",
     commonKeys(join(lettersAndDigits(0),
                     std::vector<KeyCase>{
                         {"AltGr", GDK_KEY_ISO_Level3_Shift, 0, kNotALetter},
                         {"udiaeresis", GDK_KEY_udiaeresis, 0, kNotALetter},
                         {"odiaeresis", GDK_KEY_odiaeresis, 0, kNotALetter},
                         {"adiaeresis", GDK_KEY_adiaeresis, 0, kNotALetter},
                         {"ssharp", GDK_KEY_ssharp, 0, kNotALetter},
                     }))},
    {"us", "dvorak",
     commonKeys(join(lettersAndDigits(0),
                     std::vector<KeyCase>{
                         {"apostrophe", GDK_KEY_apostrophe, 0, kNotALetter},
                         {"period", GDK_KEY_period, 0, kNotALetter},
                     }))},
    // A Russian keyboard plays with the Latin letters that its keys carry in
    // the first group; keys that have none there give no letter.
    {"us,ru", "",
     commonKeys(join(lettersAndDigits(0), digits(1),
                     std::vector<KeyCase>{
                         {"Cyrillic ef", GDK_KEY_Cyrillic_ef, 1, 'A'},
                         {"Cyrillic i", GDK_KEY_Cyrillic_i, 1, 'B'},
                         {"Cyrillic shorti", GDK_KEY_Cyrillic_shorti, 1, 'Q'},
                         {"Cyrillic ka", GDK_KEY_Cyrillic_ka, 1, 'R'},
                         {"Cyrillic ya", GDK_KEY_Cyrillic_ya, 1, 'Z'},
                         {"Cyrillic ha", GDK_KEY_Cyrillic_ha, 1, kNotALetter},
                         {"Cyrillic zhe", GDK_KEY_Cyrillic_zhe, 1, kNotALetter},
                         {"Cyrillic be", GDK_KEY_Cyrillic_be, 1, kNotALetter},
                         {"Cyrillic yu", GDK_KEY_Cyrillic_yu, 1, kNotALetter},
                         {"Cyrillic io", GDK_KEY_Cyrillic_io, 1, kNotALetter},
                     }))},
    // With a Latin group active, a key gives nothing from another group: the
    // French comma key is not the "m" of the second group.
    {"fr,us", "",
     commonKeys(join(lettersAndDigits(0), lettersAndDigits(1),
                     std::vector<KeyCase>{
                         {"comma", GDK_KEY_comma, 0, kNotALetter},
                         {"ugrave", GDK_KEY_ugrave, 0, kNotALetter},
                     }))},
    // Greek puts punctuation on some letter keys (";" on Q); they still give
    // the letter of the first group.
    {"us,gr", "",
     commonKeys(join(lettersAndDigits(0),
                     std::vector<KeyCase>{
                         {"Greek alpha", GDK_KEY_Greek_alpha, 1, 'A'},
                         {"Greek omega", GDK_KEY_Greek_omega, 1, 'V'},
                         {"final sigma", GDK_KEY_Greek_finalsmallsigma, 1, 'W'},
                         {"Greek zeta", GDK_KEY_Greek_zeta, 1, 'Z'},
                         {"semicolon on the Q key", GDK_KEY_semicolon, 1, 'Q'},
                     }))},
};

void PrintTo(const LayoutCase& layout, std::ostream* out) {
  *out << layout.layout << (*layout.variant ? " " : "") << layout.variant;
}

class KeyCodeUnderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeyCodeUnderLayout, EveryKeyGivesTheCodeOfTheKeyWhateverTheModifiers) {
  const LayoutCase& layout = GetParam();
  ASSERT_TRUE(setLayout(layout.layout, layout.variant));
  for (const KeyCase& key : layout.keys) {
    GdkKeymapKey found{};
    if (!findKey(key.keyval, key.group, found)) {
      ADD_FAILURE() << "no key types " << key.what << " in group " << key.group;
      continue;
    }
    for (const State& state : kStates) {
      const int code = codeOfPress(found, state.mask);
      const std::string where = std::string(key.what) + " (keycode " + std::to_string(found.keycode) +
                                ", group " + std::to_string(key.group) + ") with " + state.name;
      expectCode(code, key.code, where);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyCodeUnderLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           std::string name = std::string(info.param.layout) + "_" + info.param.variant;
                           for (char& ch : name)
                             if (ch == ',') ch = '_';
                           return name;
                         });

// The keys that are not where QWERTY has them: a wrong keymap lookup would give
// QWERTY's letter for them, which the table above would not tell from a
// keymap that GDK never took.
TEST(KeyCodeUnderLayout, AzertyAndQwertzMoveLettersToOtherKeys) {
  ASSERT_TRUE(setLayout("us", ""));
  GdkKeymapKey qwertyQ{}, qwertyA{}, qwertyY{};
  ASSERT_TRUE(findKey(GDK_KEY_q, 0, qwertyQ));
  ASSERT_TRUE(findKey(GDK_KEY_a, 0, qwertyA));
  ASSERT_TRUE(findKey(GDK_KEY_y, 0, qwertyY));

  ASSERT_TRUE(setLayout("fr", ""));
  EXPECT_EQ(codeOfPress(qwertyQ, 0), 'A');
  EXPECT_EQ(codeOfPress(qwertyA, 0), 'Q');
  EXPECT_EQ(codeOfPress(qwertyA, GDK_SHIFT_MASK), 'Q');

  ASSERT_TRUE(setLayout("de", ""));
  EXPECT_EQ(codeOfPress(qwertyY, 0), 'Z');
  EXPECT_EQ(codeOfPress(qwertyY, GDK_LOCK_MASK), 'Z');
}

// A key with fewer groups than the keyboard types, in the groups it lacks,
// what the keymap's rule for that key says: its groups wrap round, the last
// is kept, or one group is taken for all the others, as XKB sets it for each
// key. The key plays the letter it types.
TEST(KeyCodeUnderLayout, AKeyWithFewerGroupsPlaysWhatItsOwnGroupRuleTypes) {
  // Four layouts, and the keys Q to T given two groups of Latin letters each,
  // each with a rule of its own; the server types "w" for the first key in
  // the third group, where a wrapped group would type "q".
  const std::string keymap = R"xkb(xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols {
    include "pc+us+ru:2+gr:3+de:4+inet(evdev)"
    replace key <AD01> { groupsClamp, symbols[Group1] = [ q, Q ], symbols[Group2] = [ w, W ] };
    replace key <AD02> { groupsRedirect = Group1, symbols[Group1] = [ e, E ], symbols[Group2] = [ r, R ] };
    replace key <AD03> { groupsWrap, symbols[Group1] = [ t, T ], symbols[Group2] = [ y, Y ] };
  };
  xkb_geometry { include "pc(pc105)" };
};
)xkb";
  gchar* path = nullptr;
  const gint fd = g_file_open_tmp("brondavi-keymap-XXXXXX.xkb", &path, nullptr);
  ASSERT_NE(fd, -1);
  const bool written = write(fd, keymap.data(), keymap.size()) == static_cast<ssize_t>(keymap.size());
  close(fd);
  const std::string file = path;
  g_free(path);
  ASSERT_TRUE(written);
  // The other cases take their layouts by name, which this keymap does not
  // change: a layout of its own is set again as the case ends, however it ends.
  const std::string display = std::getenv("DISPLAY");
  struct Restore {
    std::string command;
    ~Restore() { EXPECT_TRUE(changeKeymap(command)); }
  } restore{"setxkbmap -display " + display + " us"};
  const auto loaded = changeKeymap("xkbcomp -w 0 " + file + " " + display);
  std::remove(file.c_str());
  ASSERT_TRUE(loaded);

  struct Case {
    const char* what;
    guint keyval;  // what the key types in the first group, to find it
    gint group;    // the keyboard's
    int code;
  };
  const Case cases[] = {
      {"clamped, in its own second group", GDK_KEY_q, 1, 'W'},
      {"clamped, in the third group", GDK_KEY_q, 2, 'W'},
      {"clamped, in the fourth group", GDK_KEY_q, 3, 'W'},
      {"redirected to the first, in the third group", GDK_KEY_e, 2, 'E'},
      {"redirected to the first, in the fourth group", GDK_KEY_e, 3, 'E'},
      {"redirected, in its own second group", GDK_KEY_e, 1, 'R'},
      {"wrapped, in the third group", GDK_KEY_t, 2, 'T'},
      {"wrapped, in the fourth group", GDK_KEY_t, 3, 'Y'},
  };
  for (const Case& c : cases) {
    GdkKeymapKey key{};
    ASSERT_TRUE(findKey(c.keyval, 0, key)) << c.what;
    key.group = c.group;
    for (const State& state : kStates) {
      const std::string where = std::string(c.what) + " with " + state.name;
      expectCode(codeOfPress(key, state.mask), c.code, where);
    }
  }
}

// Without a keymap entry for the key, the keyval is all there is to go by.
TEST(KeyCodeWithoutKeymap, FallsBackOnTheKeyval) {
  struct Case {
    guint keyval;
    int code;
  };
  const Case cases[] = {{GDK_KEY_k, 'K'},           {GDK_KEY_K, 'K'},           {GDK_KEY_7, kNotALetter},
                        {GDK_KEY_F1, 112},           {GDK_KEY_F2, 113},          {GDK_KEY_space, kNotALetter},
                        {GDK_KEY_Left, kNotALetter}, {GDK_KEY_eacute, kNotALetter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(gdk_keyval_name(c.keyval));
    expectCode(forms::keyCode(nullptr, 0, c.keyval, 0), c.code, gdk_keyval_name(c.keyval));
  }
}

}  // namespace
