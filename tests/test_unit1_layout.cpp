// The game window on the screen: its place and size, what the window manager
// is told of it, where its components sit, and how they look.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "forms/form.h"
#include "support/game_fixture.h"
// Last: Xlib's macros (None, Success, Status...) would clash with GoogleTest's names.
#include <gdk/gdkx.h>
#include <X11/Xutil.h>

using testing_support::GameTest;

namespace {

using testing_support::runUntil;

// The game window shown and laid out, as the user first sees it.
class ShownGame : public GameTest {
 protected:
  // SetUp waits until the window and the board are both mapped and the board has painted at least
  // once, so every test starts from a laid-out, drawn window. If runUntil gives up, the fatal
  // assertion stops SetUp and GoogleTest skips the test body.
  void SetUp() override {
    GameTest::SetUp();
    start();
    ASSERT_TRUE(runUntil([&] {
      return gtk_widget_get_mapped(window()) && gtk_widget_get_mapped(grid().widget()) && grid().paintCount() > 0;
    })) << "the game window never came up";
    // Flushing pending draws and then events makes the allocations and the screen pixels read by
    // the tests match the final layout, not the state from the first paint.
    testing_support::drawPending();
    testing_support::pump();
  }
  // Looks the client area up in Form1's builder on every call; the places below are measured from
  // its top-left corner.
  GtkWidget* client() const { return GTK_WIDGET(gtk_builder_get_object(Form1->builder(), "Form1Client")); }
  // Where `widget`'s top-left corner lies in the client area.
  std::pair<int, int> placeOf(GtkWidget* widget) const {
    // gtk_widget_translate_coordinates returns FALSE and stores nothing when a widget is
    // unrealized or the two share no ancestor, so the pair then stays (-1, -1) and any expected
    // place fails to match.
    int x = -1, y = -1;
    gtk_widget_translate_coordinates(widget, client(), 0, 0, &x, &y);
    return {x, y};
  }
  std::pair<int, int> sizeOf(GtkWidget* widget) const {
    // The allocation is only meaningful after a size allocation, which SetUp waits for; a widget
    // that was never allocated yields a size that will not match the expected one.
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return {a.width, a.height};
  }
  // Both helpers assume the X11 GDK backend, because the GDK_*_X* macros only apply to X11
  // displays and windows.
  Display* xdisplay() const { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  Window xwindow() const { return GDK_WINDOW_XID(gtk_widget_get_window(window())); }
  // The 32-bit items of an X property of the game window.
  std::vector<unsigned long> xProperty(const char* name) const {
    // With only_if_exists set to False, XInternAtom creates the atom when it is missing, so an
    // unknown name still reads back as an empty vector instead of failing here.
    Atom atom = XInternAtom(xdisplay(), name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Reads from offset 0 with a length of up to 1<<20 32-bit units, does not delete the property,
    // and accepts any type. A failed read, a missing property, or data in 8- or 16-bit format all
    // give an empty vector.
    if (XGetWindowProperty(xdisplay(), xwindow(), atom, 0, 1L << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      // Xlib hands 32-bit items over as longs.
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      // count is the number of items, not bytes: a Motif hint with five items gives count 5 and
      // copies five longs.
      items.assign(longs, longs + count);
    }
    // Xlib allocates the buffer for any successful read, so it is freed even when the format did
    // not match.
    if (data) XFree(data);
    return items;
  }
};

TEST_F(ShownGame, WindowSitsAtItsPlaceOnTheScreen) {
  gint x = -1, y = -1;
  gtk_window_get_position(Form1->window(), &x, &y);
  // The first pair is GTK's own record of the window's position; the second, below, is the origin
  // the server reports. Both must be the same place.
  EXPECT_EQ(x, 292);
  EXPECT_EQ(y, 171);
  // Where the X server has it: with no window manager, the window's own origin.
  gdk_window_get_origin(gtk_widget_get_window(window()), &x, &y);
  EXPECT_EQ(x, 292);
  EXPECT_EQ(y, 171);
}

// The menu bar's height is measured at run time, not fixed, and the window's height is built from
// it. For example, a 25-pixel bar must give a client area starting at y = 25 and a window of 557 ×
// 424.
TEST_F(ShownGame, ClientAreaIs557By399BelowTheMenuBar) {
  EXPECT_EQ(sizeOf(client()), std::make_pair(557, 399));
  GtkWidget* menuBar = GTK_WIDGET(Form1->MainMenu1.widget());
  int menuX = -1, menuY = -1, clientX = -1, clientY = -1;
  gtk_widget_translate_coordinates(menuBar, window(), 0, 0, &menuX, &menuY);
  gtk_widget_translate_coordinates(client(), window(), 0, 0, &clientX, &clientY);
  const auto [menuWidth, menuHeight] = sizeOf(menuBar);
  EXPECT_EQ(menuY, 0);
  EXPECT_EQ(clientX, 0);
  EXPECT_EQ(clientY, menuY + menuHeight) << "the client area does not start right under the menu bar";
  EXPECT_EQ(menuWidth, 557) << "the menu bar runs across the whole window";
  EXPECT_EQ(sizeOf(window()), std::make_pair(557, menuHeight + 399));
}

TEST_F(ShownGame, WindowHasAFixedSizeAndOffersOnlyMovingAndClosing) {
  EXPECT_FALSE(gtk_window_get_resizable(Form1->window()));
  const auto [width, height] = sizeOf(window());
  // What the window manager is told: one size only.
  XSizeHints hints{};
  long supplied = 0;
  // XGetWMNormalHints returns zero on failure. The size checks only mean something when both the
  // PMinSize and PMaxSize bits say those fields were set.
  ASSERT_TRUE(XGetWMNormalHints(xdisplay(), xwindow(), &hints, &supplied));
  ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  // Minimum and maximum both equal the current allocation, which is how the window manager learns
  // the window has one size only.
  EXPECT_EQ(hints.min_width, width);
  EXPECT_EQ(hints.max_width, width);
  EXPECT_EQ(hints.min_height, height);
  EXPECT_EQ(hints.max_height, height);

  // The Motif hints GTK writes: flags, functions, decorations, input mode, status.
  const auto motif = xProperty("_MOTIF_WM_HINTS");
  // Items are read by index up to 2 (flags, functions, decorations), so at least three are needed.
  ASSERT_GE(motif.size(), 3u) << "no _MOTIF_WM_HINTS on the window";
  constexpr unsigned long kFunctions = 1, kDecorations = 2;
  constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
  constexpr unsigned long kDecorResize = 4, kDecorMinimize = 32, kDecorMaximize = 64;
  // Bit 0 of item 0 says the functions item is meaningful, and bit 1 says the same for the
  // decorations item. Each is asserted before the item it governs is read.
  ASSERT_TRUE(motif[0] & kFunctions);
  EXPECT_EQ(motif[1], kFuncMove | kFuncClose);
  EXPECT_FALSE(motif[1] & (kFuncResize | kFuncMinimize | kFuncMaximize));
  ASSERT_TRUE(motif[0] & kDecorations);
  // This only rules out the resize, minimize and maximize decorations; other decoration bits may
  // be set.
  EXPECT_FALSE(motif[2] & (kDecorResize | kDecorMinimize | kDecorMaximize)) << "decorations " << motif[2];
  GdkWMDecoration decorations{};
  // gdk_window_get_decorations returns FALSE when no decorations were ever set on the GdkWindow,
  // so this also checks that GTK set them.
  ASSERT_TRUE(gdk_window_get_decorations(gtk_widget_get_window(window()), &decorations));
  EXPECT_TRUE(decorations & GDK_DECOR_TITLE);
  EXPECT_TRUE(decorations & GDK_DECOR_MENU) << "no window menu to close from";
}

TEST_F(ShownGame, ComponentsSitWhereTheLayoutPutsThem) {
  struct Place {
    const char* id;
    GtkWidget* widget;
    int x, y;
    int width, height;  // 0: sized to its content
  };
  // Each x and y is relative to the client area. The labels have width 0, so only their place is
  // checked; the board and the bar also have their size checked.
  const Place places[] = {
      {"Label4", GTK_WIDGET(Form1->Label4.widget()), 8, 0, 0, 0},
      {"Griglia", grid().widget(), 8, 16, 544, 336},
      {"Label1", GTK_WIDGET(Form1->Label1.widget()), 8, 361, 0, 0},
      {"Label2", GTK_WIDGET(Form1->Label2.widget()), 100, 361, 0, 0},
      {"Label3", GTK_WIDGET(Form1->Label3.widget()), 328, 361, 0, 0},
      {"TrackBar_Difficolta", GTK_WIDGET(Form1->TrackBar_Difficolta.widget()), 396, 353, 156, 25},
  };
  for (const Place& p : places) {
    // Puts the component's id into every failure of this iteration, so a wrong place names its
    // widget.
    SCOPED_TRACE(p.id);
    EXPECT_EQ(placeOf(p.widget), std::make_pair(p.x, p.y));
    if (p.width) {
      EXPECT_EQ(sizeOf(p.widget), std::make_pair(p.width, p.height));
    }
  }
  EXPECT_EQ(Form1->Label4.Caption(), "F1 = PAUSA     F2 = FINE PAUSA");
  EXPECT_EQ(Form1->Label1.Caption(), "Punteggio:");
  EXPECT_EQ(Form1->Label3.Caption(), "Difficolt\u00e0:");
  // "0" is the score shown before any letter is played.
  EXPECT_EQ(Form1->Label2.Caption(), "0");
}

TEST_F(ShownGame, BoardAndBarAreDisabledAndTheBarShowsItsValueAboveTheSlider) {
  EXPECT_FALSE(gtk_widget_is_sensitive(grid().widget()));
  EXPECT_FALSE(gtk_widget_get_can_focus(grid().widget()));
  GtkScale* bar = GTK_SCALE(Form1->TrackBar_Difficolta.widget());
  EXPECT_FALSE(gtk_widget_is_sensitive(GTK_WIDGET(bar)));
  // Draw-value, top position and 0 digits make the bar print its whole-number position above the
  // slider.
  EXPECT_TRUE(gtk_scale_get_draw_value(bar));
  EXPECT_EQ(gtk_scale_get_value_pos(bar), GTK_POS_TOP);
  EXPECT_EQ(gtk_scale_get_digits(bar), 0);
}

// Pixels captures, from the root window, the screen rectangle a widget covers, so the checks see
// what the server actually shows. The toplevel's screen origin plus the widget's offset inside the
// toplevel gives the rectangle: a toplevel at (292, 171) and a widget at (8, 25) in it start the
// shot at (300, 196).
struct Pixels {
  explicit Pixels(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &x, &y);
    // The allocation's x and y are relative to the widget's parent GdkWindow, so they are replaced
    // by offsets from the toplevel, which match the origin taken on the line above.
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &a.x, &a.y);
    GdkWindow* root = gdk_get_default_root_window();
    // Syncing makes sure every drawing request has reached the server before the root window is
    // read.
    gdk_display_sync(gdk_display_get_default());
    pixbuf = testing_support::windowShot(root, x + a.x, y + a.y,
                                          a.width, a.height);
  }
  ~Pixels() {
    // The shot can be null (the test asserts on that), so it is only unreferenced when present.
    if (pixbuf) g_object_unref(pixbuf);
  }
  // Rows are rowstride bytes apart, and rowstride may include padding beyond width × channels;
  // pixels are n_channels bytes apart, and p[0], p[1], p[2] are red, green and blue. There is no
  // bounds check, so callers keep x below the width and y below the height. For example, rowstride
  // 40 with 3 channels puts (2, 1) at byte 46.
  const guchar* at(int x, int y) const {
    return gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
           x * gdk_pixbuf_get_n_channels(pixbuf);
  }
  GdkPixbuf* pixbuf = nullptr;
};

TEST_F(ShownGame, PauseHintIsRedOnTheScreen) {
  Pixels shot(GTK_WIDGET(Form1->Label4.widget()));
  ASSERT_NE(shot.pixbuf, nullptr);
  int red = 0, other = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(shot.pixbuf); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(shot.pixbuf); ++x) {
      const guchar* p = shot.at(x, y);
      // A pixel counts as red when R > 200 and G, B < 60, and as dark when all three channels are
      // below 100. Light background pixels count as neither.
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
      else if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++other;
    }
  // More than 50 red pixels and no dark ones means the text is drawn in red rather than in a dark
  // colour.
  EXPECT_GT(red, 50) << "the hint shows hardly any red";
  EXPECT_EQ(other, 0) << "the hint has dark pixels that are not red";
  // The score label next to it is in the normal colour.
  Pixels score(GTK_WIDGET(Form1->Label1.widget()));
  int scoreRed = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(score.pixbuf); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(score.pixbuf); ++x) {
      const guchar* p = score.at(x, y);
      // The same red test is applied to the score label, which must show none.
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++scoreRed;
    }
  EXPECT_EQ(scoreRed, 0);
}

TEST_F(ShownGame, ScoreGrowsToTheRightKeepingItsLeftEdge) {
  GtkWidget* score = GTK_WIDGET(Form1->Label2.widget());
  const int narrow = sizeOf(score).first;
  Form1->Label2.SetCaption("12345");
  // A longer caption only widens the label after a relayout, so the test waits for it. The left
  // edge staying at (100, 361) shows the label is anchored by its left side.
  ASSERT_TRUE(runUntil([&] { return sizeOf(score).first > narrow; })) << "the label did not widen";
  EXPECT_EQ(placeOf(score).first, 100);
  EXPECT_EQ(placeOf(score).second, 361);
}

TEST_F(ShownGame, MenuHoldsFileWithItsTwoCommandsAndTheQuestionMark) {
  EXPECT_EQ(Form1->MenuItem1.Caption(), "File");
  EXPECT_EQ(Form1->MenuItem2.Caption(), "Nuova Partita");
  EXPECT_EQ(Form1->MenuItem3.Caption(), "Esci");
  EXPECT_EQ(Form1->MenuItem4.Caption(), "?");
  const auto childrenOf = [](GtkWidget* shell) {
    std::vector<GtkWidget*> result;
    // The returned list is new, but its widgets are not referenced, so only the list is freed. Its
    // order is the packing order, which the equality checks below compare.
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* it = children; it; it = it->next) result.push_back(GTK_WIDGET(it->data));
    g_list_free(children);
    return result;
  };
  const auto bar = childrenOf(GTK_WIDGET(Form1->MainMenu1.widget()));
  EXPECT_EQ(bar, (std::vector<GtkWidget*>{GTK_WIDGET(Form1->MenuItem1.widget()),
                                          GTK_WIDGET(Form1->MenuItem4.widget())}));
  GtkWidget* file = gtk_menu_item_get_submenu(Form1->MenuItem1.widget());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(childrenOf(file), (std::vector<GtkWidget*>{GTK_WIDGET(Form1->MenuItem2.widget()),
                                                       GTK_WIDGET(Form1->MenuItem3.widget())}));
  // With no submenu, activating "?" runs its handler directly.
  EXPECT_EQ(gtk_menu_item_get_submenu(Form1->MenuItem4.widget()), nullptr) << "\"?\" acts when clicked";
  for (const auto* item : {&Form1->MenuItem1, &Form1->MenuItem2, &Form1->MenuItem3, &Form1->MenuItem4})
    EXPECT_FALSE(gtk_menu_item_get_use_underline(item->widget())) << item->Caption() << " has a mnemonic";
}

}  // namespace
