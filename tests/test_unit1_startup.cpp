// The game window as start-up leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bundle.h"
#include "forms/announcer.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/gtypes.h"
#include "support/form_fixture.h"
#include "support/game_fixture.h"
#include "support/startup_errors.h"
// Last: Xlib's macros (None, Success, Status...) would clash with GoogleTest's names.
#include <gdk/gdkx.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include "support/x_icon.h"

using testing_support::GameTest;

TEST_F(GameTest, StartUpShowsAnEmptyBoardAndANewGame) {
  start();
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form1->captionForm(), "Brondavi");
  EXPECT_EQ(grid().ColCount(), 8);
  EXPECT_EQ(grid().RowCount(), 16);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(grid().Cells(c, r), "") << c << "," << r;
  EXPECT_EQ(Form1->Label2.Caption(), "0");
  EXPECT_EQ(Form1->TrackBar_Difficolta.Min(), 0);
  EXPECT_EQ(Form1->TrackBar_Difficolta.Max(), 15);
  EXPECT_EQ(Form1->TrackBar_Difficolta.Position(), 0);
  EXPECT_EQ(Form1->Timer1.Interval(), 1500u);
  EXPECT_EQ(Form1->livelloDifficolta(), 15);
  EXPECT_EQ(Form1->punteggio(), 0);
}

TEST_F(GameTest, FirstLetterComesOneAndAHalfSecondsAfterTheWindowIsShown) {
  start();
  clock.advance(1499);
  EXPECT_EQ(letterCount(), 0);
  clock.advance(1);
  EXPECT_EQ(letterCount(), 1) << letters();
}

namespace {

using testing_support::runUntil;
using testing_support::startupErrorOf;

// The game window shown and laid out, as the user first sees it.
class ShownGame : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    start();
    ASSERT_TRUE(runUntil([&] {
      return gtk_widget_get_mapped(window()) && gtk_widget_get_mapped(grid().widget()) && grid().paintCount() > 0;
    })) << "the game window never came up";
    gdk_window_process_all_updates();
    testing_support::pump();
  }
  GtkWidget* client() const { return GTK_WIDGET(gtk_builder_get_object(Form1->builder(), "Form1Client")); }
  // Where `widget`'s top-left corner lies in the client area.
  std::pair<int, int> placeOf(GtkWidget* widget) const {
    int x = -1, y = -1;
    gtk_widget_translate_coordinates(widget, client(), 0, 0, &x, &y);
    return {x, y};
  }
  std::pair<int, int> sizeOf(GtkWidget* widget) const {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return {a.width, a.height};
  }
  Display* xdisplay() const { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  Window xwindow() const { return GDK_WINDOW_XID(gtk_widget_get_window(window())); }
  // The 32-bit items of an X property of the game window.
  std::vector<unsigned long> xProperty(const char* name) const {
    Atom atom = XInternAtom(xdisplay(), name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(xdisplay(), xwindow(), atom, 0, 1L << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      // Xlib hands 32-bit items over as longs.
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      items.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return items;
  }
};

TEST_F(ShownGame, WindowSitsAtItsPlaceOnTheScreen) {
  gint x = -1, y = -1;
  gtk_window_get_position(Form1->window(), &x, &y);
  EXPECT_EQ(x, 292);
  EXPECT_EQ(y, 171);
  // Where the X server has it: with no window manager, the window's own origin.
  gdk_window_get_origin(gtk_widget_get_window(window()), &x, &y);
  EXPECT_EQ(x, 292);
  EXPECT_EQ(y, 171);
}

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
  ASSERT_TRUE(XGetWMNormalHints(xdisplay(), xwindow(), &hints, &supplied));
  ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(hints.min_width, width);
  EXPECT_EQ(hints.max_width, width);
  EXPECT_EQ(hints.min_height, height);
  EXPECT_EQ(hints.max_height, height);

  // The Motif hints GTK writes: flags, functions, decorations, input mode, status.
  const auto motif = xProperty("_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u) << "no _MOTIF_WM_HINTS on the window";
  constexpr unsigned long kFunctions = 1, kDecorations = 2;
  constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
  constexpr unsigned long kDecorResize = 4, kDecorMinimize = 32, kDecorMaximize = 64;
  ASSERT_TRUE(motif[0] & kFunctions);
  EXPECT_EQ(motif[1], kFuncMove | kFuncClose);
  EXPECT_FALSE(motif[1] & (kFuncResize | kFuncMinimize | kFuncMaximize));
  ASSERT_TRUE(motif[0] & kDecorations);
  EXPECT_FALSE(motif[2] & (kDecorResize | kDecorMinimize | kDecorMaximize)) << "decorations " << motif[2];
  GdkWMDecoration decorations{};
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
  const Place places[] = {
      {"Label4", GTK_WIDGET(Form1->Label4.widget()), 8, 0, 0, 0},
      {"Griglia", grid().widget(), 8, 16, 544, 336},
      {"Label1", GTK_WIDGET(Form1->Label1.widget()), 8, 361, 0, 0},
      {"Label2", GTK_WIDGET(Form1->Label2.widget()), 100, 361, 0, 0},
      {"Label3", GTK_WIDGET(Form1->Label3.widget()), 328, 361, 0, 0},
      {"TrackBar_Difficolta", GTK_WIDGET(Form1->TrackBar_Difficolta.widget()), 396, 353, 156, 25},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.id);
    EXPECT_EQ(placeOf(p.widget), std::make_pair(p.x, p.y));
    if (p.width) {
      EXPECT_EQ(sizeOf(p.widget), std::make_pair(p.width, p.height));
    }
  }
  EXPECT_EQ(Form1->Label4.Caption(), "F1 = PAUSA     F2 = FINE PAUSA");
  EXPECT_EQ(Form1->Label1.Caption(), "Punteggio:");
  EXPECT_EQ(Form1->Label3.Caption(), "Difficolt\u00e0:");
  EXPECT_EQ(Form1->Label2.Caption(), "0");
}

TEST_F(ShownGame, BoardAndBarAreDisabledAndTheBarShowsItsValueAboveTheSlider) {
  EXPECT_FALSE(gtk_widget_is_sensitive(grid().widget()));
  EXPECT_FALSE(gtk_widget_get_can_focus(grid().widget()));
  GtkScale* bar = GTK_SCALE(Form1->TrackBar_Difficolta.widget());
  EXPECT_FALSE(gtk_widget_is_sensitive(GTK_WIDGET(bar)));
  EXPECT_TRUE(gtk_scale_get_draw_value(bar));
  EXPECT_EQ(gtk_scale_get_value_pos(bar), GTK_POS_TOP);
  EXPECT_EQ(gtk_scale_get_digits(bar), 0);
}

struct Pixels {
  explicit Pixels(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &x, &y);
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &a.x, &a.y);
    GdkWindow* root = gdk_get_default_root_window();
    gdk_display_sync(gdk_display_get_default());
    pixbuf = gdk_pixbuf_get_from_drawable(nullptr, root, gdk_drawable_get_colormap(root), x + a.x, y + a.y, 0, 0,
                                          a.width, a.height);
  }
  ~Pixels() {
    if (pixbuf) g_object_unref(pixbuf);
  }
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
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
      else if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++other;
    }
  EXPECT_GT(red, 50) << "the hint shows hardly any red";
  EXPECT_EQ(other, 0) << "the hint has dark pixels that are not red";
  // The score label next to it is in the normal colour.
  Pixels score(GTK_WIDGET(Form1->Label1.widget()));
  int scoreRed = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(score.pixbuf); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(score.pixbuf); ++x) {
      const guchar* p = score.at(x, y);
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++scoreRed;
    }
  EXPECT_EQ(scoreRed, 0);
}

TEST_F(ShownGame, ScoreGrowsToTheRightKeepingItsLeftEdge) {
  GtkWidget* score = GTK_WIDGET(Form1->Label2.widget());
  const int narrow = sizeOf(score).first;
  Form1->Label2.SetCaption("12345");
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
  EXPECT_EQ(gtk_menu_item_get_submenu(Form1->MenuItem4.widget()), nullptr) << "\"?\" acts when clicked";
  for (const auto* item : {&Form1->MenuItem1, &Form1->MenuItem2, &Form1->MenuItem3, &Form1->MenuItem4})
    EXPECT_FALSE(gtk_menu_item_get_use_underline(item->widget())) << item->Caption() << " has a mnemonic";
}

TEST_F(GameTest, FirstFrameAlreadyShowsTheNewGame) {
  // What the window holds at the moment it goes on the screen.
  struct AtMap {
    int cols = -1, rows = -1, max = -1;
    std::string score;
  } seen;
  const gulong id = g_signal_connect_swapped(window(), "map", G_CALLBACK(+[](AtMap* seen) {
                                               seen->cols = Form1->Griglia.ColCount();
                                               seen->rows = Form1->Griglia.RowCount();
                                               seen->max = Form1->TrackBar_Difficolta.Max();
                                               seen->score = Form1->Label2.Caption();
                                             }),
                                             &seen);
  start();
  g_signal_handler_disconnect(window(), id);
  EXPECT_EQ(seen.cols, 8);
  EXPECT_EQ(seen.rows, 16);
  EXPECT_EQ(seen.max, 15);
  EXPECT_EQ(seen.score, "0");
}

namespace {

// `window`'s _NET_WM_ICON items.
std::vector<unsigned long> offeredIcon(GtkWindow* window) {
  return testing_support::iconProperty(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()),
                                       GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
}

// The sizes of the icon images that `window` offers the window manager in
// _NET_WM_ICON, smallest first; empty while it offers none.
std::vector<int> offeredIconSizes(GtkWindow* window) {
  const std::vector<unsigned long> items = offeredIcon(window);
  std::vector<int> sizes;
  for (std::size_t i = 0; i + 2 <= items.size(); i += 2 + items[i] * items[i + 1])
    sizes.push_back(static_cast<int>(items[i]));
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// The first pixel where an image that `window` offers in _NET_WM_ICON differs
// from the icon image of its size in `icons`, as "size: x,y"; empty when every
// offered image is its icon image, pixel for pixel.
std::string firstOfferedIconDifference(GtkWindow* window, GList* icons) {
  const std::vector<unsigned long> items = offeredIcon(window);
  if (items.empty()) return "no _NET_WM_ICON";
  for (std::size_t i = 0; i + 2 <= items.size(); i += 2 + items[i] * items[i + 1]) {
    const int size = static_cast<int>(items[i]);
    GdkPixbuf* image = nullptr;
    for (GList* it = icons; it; it = it->next)
      if (gdk_pixbuf_get_width(GDK_PIXBUF(it->data)) == size) image = GDK_PIXBUF(it->data);
    if (!image) return std::to_string(size) + ": no such icon image";
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const guchar* p = pixels + y * stride + x * 4;
        const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                                   static_cast<unsigned long>(p[1]) << 8 | p[2];
        const std::size_t at = i + 2 + static_cast<std::size_t>(y * size + x);
        if (at >= items.size() || items[at] != argb)
          return std::to_string(size) + ": " + std::to_string(x) + "," + std::to_string(y);
      }
  }
  return "";
}

// Whether `window` also carries the old-style icon pixmap.
bool hasIconPixmap(GtkWindow* window) {
  return testing_support::hasIconPixmap(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()),
                                        GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
}

// The old-style icon pixmap's colour at (x, y) as 0xRRGGBB, read back from
// the X server in the window's visual's format; -1 without a pixmap.
long iconPixmapColour(GtkWindow* window, int x, int y) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XWMHints* hints = XGetWMHints(display, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
  long colour = -1;
  if (hints && (hints->flags & IconPixmapHint) && hints->icon_pixmap != None) {
    if (XImage* image = XGetImage(display, hints->icon_pixmap, x, y, 1, 1, AllPlanes, ZPixmap)) {
      const unsigned long pixel = XGetPixel(image, 0, 0);
      const auto part = [&](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<long>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
      };
      // An image of a pixmap carries no colour masks: they are the visual's.
      const Visual* visual = GDK_VISUAL_XVISUAL(gdk_drawable_get_visual(gtk_widget_get_window(GTK_WIDGET(window))));
      colour = part(visual->red_mask) << 16 | part(visual->green_mask) << 8 | part(visual->blue_mask);
      XDestroyImage(image);
    }
  }
  if (hints) XFree(hints);
  return colour;
}

}  // namespace

// With no accessibility module loaded (as here), a widget's accessible object
// is a stand-in that nobody reads, and the first one costs as much as a widget
// of its own: the game asks for none, to its first frame and on through a hit.
TEST_F(GameTest, WithoutAnAccessibilityModuleNoAccessibleObjectIsMade) {
  ASSERT_FALSE(forms::accessibilityOn()) << "this test needs a process without an accessibility module";
  start();
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(window()) && grid().paintCount() > 0; }));
  Form1->Label2.SetCaption("7");
  Form1->TrackBar_Difficolta.SetPosition(3);
  testing_support::pump();
  const std::pair<const char*, GtkWidget*> widgets[] = {
      {"the game window", window()},
      {"Label1", GTK_WIDGET(Form1->Label1.widget())},
      {"Label2", GTK_WIDGET(Form1->Label2.widget())},
      {"the difficulty bar", GTK_WIDGET(Form1->TrackBar_Difficolta.widget())},
      {"the board", grid().widget()},
  };
  for (const auto& [name, widget] : widgets)
    EXPECT_EQ(g_object_get_data(G_OBJECT(widget), "gtk-accessible-object"), nullptr)
        << name << " was given an accessible object";
}

TEST_F(GameTest, ApplicationIconComesInSixSizesAndBothWindowsShowIt) {
  testing_support::initializeApplication();
  const std::vector<int> six{16, 32, 48, 64, 128, 256};

  // The game window takes the icon once it has drawn its first frame.
  start();
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_realized(window()) && grid().paintCount() > 0; }));
  ASSERT_TRUE(runUntil([&] { return !offeredIconSizes(Form1->window()).empty(); }))
      << "the game window never showed the icon";
  EXPECT_EQ(offeredIconSizes(Form1->window()), six);
  EXPECT_TRUE(hasIconPixmap(Form1->window()));

  // Windows realised later, the information window among them, are given the same images.
  GList* icons = forms::application().icons();
  std::vector<int> sizes;
  for (GList* it = icons; it; it = it->next) {
    GdkPixbuf* icon = GDK_PIXBUF(it->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon)) << "not square";
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    sizes.push_back(gdk_pixbuf_get_width(icon));
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, six);
  // The old-style hints reach the X server only once a window is mapped.
  Form2->Show();
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(Form2->window())); }));
  EXPECT_EQ(offeredIconSizes(Form2->window()), six);
  EXPECT_TRUE(hasIconPixmap(Form2->window()));
  // Both carry the images themselves, pixel for pixel.
  EXPECT_EQ(firstOfferedIconDifference(Form1->window(), icons), "") << "the game window's icon differs at";
  EXPECT_EQ(firstOfferedIconDifference(Form2->window(), icons), "") << "the information window's icon differs at";

  // The largest: clear outside the round button, blue on it, the black paw in the middle.
  GdkPixbuf* largest = nullptr;
  for (GList* it = icons; it; it = it->next)
    if (gdk_pixbuf_get_width(GDK_PIXBUF(it->data)) == 256) largest = GDK_PIXBUF(it->data);
  ASSERT_NE(largest, nullptr);
  const auto pixel = [&](int x, int y) {
    return gdk_pixbuf_get_pixels(largest) + y * gdk_pixbuf_get_rowstride(largest) + x * 4;
  };
  EXPECT_EQ(pixel(2, 2)[3], 0) << "the corner is not transparent";
  const guchar* blue = pixel(128, 40);
  EXPECT_EQ(blue[3], 255);
  EXPECT_GT(blue[2], blue[0] + 60) << "the button is not blue";
  const guchar* pad = pixel(128, 164);
  EXPECT_LT(pad[0] + pad[1] + pad[2], 40) << "the paw's pad is not black";

  // The old-style pixmap is the 48-pixel image, in the window's own colours.
  GdkPixbuf* medium = nullptr;
  for (GList* it = icons; it; it = it->next)
    if (gdk_pixbuf_get_width(GDK_PIXBUF(it->data)) == 48) medium = GDK_PIXBUF(it->data);
  ASSERT_NE(medium, nullptr);
  for (const auto& [x, y] : {std::pair{24, 8}, std::pair{24, 31}}) {
    const guchar* p = gdk_pixbuf_get_pixels(medium) + y * gdk_pixbuf_get_rowstride(medium) + x * 4;
    ASSERT_EQ(p[3], 255) << "the test point " << x << "," << y << " is not opaque";
    const long expected = long{p[0]} << 16 | long{p[1]} << 8 | p[2];
    EXPECT_EQ(iconPixmapColour(Form1->window(), x, y), expected) << "old-style icon at " << x << "," << y;
  }
}

TEST_F(GameTest, TwoStartsWithinTheSameSecondDrawTheSameLetters) {
  // Each start is a fresh pair of windows, as a fresh run of the program has.
  const auto play = [&] {
    forms::application().destroyForms();
    forms::application().CreateForm(Form1);
    forms::application().CreateForm(Form2);
    start();
    ticks(8);
    return letters();
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const std::string first = play();
    const std::string second = play();
    if (std::time(nullptr) != before) continue;  // the second changed under us: the starts differ
    EXPECT_EQ(letterCount(), 8) << second;
    EXPECT_EQ(first, second);
    return;
  }
  FAIL() << "three tries all straddled a change of second";
}

// --- The windows as the bundle describes them -------------------------------

using testing_support::FormTest;

TEST_F(FormTest, BothProgramWindowsBuildFromTheirEmbeddedDescriptions) {
  const std::string error = startupErrorOf([] {
    forms::application().CreateForm(Form1);
    forms::application().CreateForm(Form2);
  });
  EXPECT_EQ(error, "");
  ASSERT_NE(Form1, nullptr);
  ASSERT_NE(Form2, nullptr);
  EXPECT_EQ(forms::application().MainForm(), Form1) << "the first window created is the main window";
  EXPECT_EQ(Form1->Caption(), "Brondavi");
  EXPECT_EQ(Form2->Caption(), "Brondavi");
  // Every handler of the game window is bound to its event.
  EXPECT_TRUE(Form1->OnShow);
  EXPECT_TRUE(Form1->OnCreate);
  EXPECT_TRUE(Form1->OnKeyDown);
  EXPECT_TRUE(Form1->OnCloseQuery);
  EXPECT_TRUE(Form1->MenuItem2.OnClick);
  EXPECT_TRUE(Form1->MenuItem3.OnClick);
  EXPECT_TRUE(Form1->MenuItem4.OnClick);
  EXPECT_FALSE(Form1->MenuItem1.OnClick) << "\"File\" only opens its submenu";
  EXPECT_TRUE(Form1->Timer1.OnTimer);
  EXPECT_TRUE(Form2->OnShow);
}

// --- What the descriptions hold ---------------------------------------------

struct Description {
  // The file in the game's bundle.
  const char* file;
  // Every object the code asks for, with the type it must have.
  std::vector<std::pair<const char*, GType>> objects;
  // Every handler the code binds: (object, event, handler).
  std::set<std::tuple<std::string, std::string, std::string>> handlers;
};

std::vector<Description> descriptions() {
  return {
      {"unit1.ui",
       {
           {"Form1", forms::formWindowGetType()},
           {"Griglia", forms::stringGridWidgetGetType()},
           {"Label1", GTK_TYPE_LABEL},
           {"Label2", GTK_TYPE_LABEL},
           {"Label3", GTK_TYPE_LABEL},
           {"Label4", GTK_TYPE_LABEL},
           {"MainMenu1", GTK_TYPE_MENU_BAR},
           {"MenuItem1", GTK_TYPE_MENU_ITEM},
           {"MenuItem2", GTK_TYPE_MENU_ITEM},
           {"MenuItem3", GTK_TYPE_MENU_ITEM},
           {"MenuItem4", GTK_TYPE_MENU_ITEM},
           {"Timer1", forms::timerObjectGetType()},
           {"TrackBar_Difficolta", GTK_TYPE_HSCALE},
       },
       {
           {"Form1", "create", "FormCreate"},
           {"Form1", "show", "FormShow"},
           {"Form1", "key-press-event", "FormKeyDown"},
           {"Form1", "close-query", "FormCloseQuery"},
           {"MenuItem2", "activate", "MenuItem2Click"},
           {"MenuItem3", "activate", "MenuItem3Click"},
           {"MenuItem4", "activate", "MenuItem4Click"},
           {"Timer1", "timer", "Timer1Timer"},
       }},
      {"unit2.ui",
       {
           {"Form2", forms::formWindowGetType()},
           {"Memo_Info", GTK_TYPE_TEXT_VIEW},
       },
       {
           {"Form2", "show", "FormShow"},
       }},
  };
}

TEST(Descriptions, EachLoadsAndHasEveryIdAndHandlerTheCodeAsksFor) {
  forms::registerTypes();
  for (const Description& d : descriptions()) {
    SCOPED_TRACE(d.file);
    GtkBuilder* builder = gtk_builder_new();
    const std::string ui = bundleText(d.file);
    GError* error = nullptr;
    ASSERT_TRUE(gtk_builder_add_from_string(builder, ui.data(), ui.size(), &error))
        << (error ? error->message : "");
    for (const auto& [id, type] : d.objects) {
      GObject* object = gtk_builder_get_object(builder, id);
      ASSERT_NE(object, nullptr) << "no '" << id << "'";
      EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(object, type))
          << "'" << id << "' is a " << G_OBJECT_TYPE_NAME(object) << ", not a " << g_type_name(type);
    }
    std::set<std::tuple<std::string, std::string, std::string>> named;
    gtk_builder_connect_signals_full(
        builder,
        [](GtkBuilder*, GObject* object, const gchar* signal, const gchar* handler, GObject*, GConnectFlags,
           gpointer data) {
          static_cast<decltype(named)*>(data)->emplace(forms::descriptionId(object), signal, handler);
        },
        &named);
    EXPECT_EQ(named, d.handlers);
    // The toplevel and what it owns go with the builder's references.
    GSList* objects = gtk_builder_get_objects(builder);
    for (GSList* it = objects; it; it = it->next)
      if (GTK_IS_WINDOW(it->data)) gtk_widget_destroy(GTK_WIDGET(it->data));
    g_slist_free(objects);
    g_object_unref(builder);
  }
}

}  // namespace

// Another program may destroy one of our windows while requests on it are still
// on their way. Whatever was to be made on that window then never exists, and
// the server frees the RENDER pictures drawn on it with it, so every later use
// of them fails too. None of those errors may end the program, as GDK's own
// handler would (it exits with status 1, naming the error).
TEST(XErrors, WhatWasMadeOnAWindowAnotherProgramDestroyedDoesNotEndTheProgram) {
  testing_support::initializeApplication();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 8, 8, 0, 0, 0);
  XRenderPictFormat* format = XRenderFindVisualFormat(display, DefaultVisual(display, screen));
  ASSERT_NE(format, nullptr);
  const Picture picture = XRenderCreatePicture(display, window, format, 0, nullptr);
  XSync(display, False);

  Display* other = XOpenDisplay(DisplayString(display));
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, window);
  XSync(other, False);
  XCloseDisplay(other);

  // BadPicture: the picture went with its window.
  const XRenderColor black{0, 0, 0, 0xffff};
  XRenderFillRectangle(display, PictOpSrc, picture, &black, 0, 0, 1, 1);
  // BadDrawable, then BadPixmap: a pixmap asked for on the window never was.
  const Pixmap pixmap = XCreatePixmap(display, window, 4, 4, DefaultDepth(display, screen));
  XFreePixmap(display, pixmap);
  // BadDrawable, then BadGC: the same for a graphics context.
  GC gc = XCreateGC(display, window, 0, nullptr);
  XRectangle clip{0, 0, 1, 1};
  XSetClipRectangles(display, gc, 0, 0, &clip, 1, Unsorted);
  XFreeGC(display, gc);
  XSync(display, False);
  // Still here: each error was dropped rather than taken for a bug of ours.
  EXPECT_TRUE(gdk_display_get_default() != nullptr);
}

// A server short of memory, or a size past what a pixmap can have, refuses the
// pixmap that a window is drawn through: BadAlloc, then BadPixmap for its
// later uses. The frame is lost, not the program.
TEST(XErrors, APixmapTheServerCannotMakeDoesNotEndTheProgram) {
  testing_support::initializeApplication();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 8, 8, 0, 0, 0);
  const Pixmap pixmap = XCreatePixmap(display, window, 32768, 8, DefaultDepth(display, screen));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_TRUE(gdk_display_get_default() != nullptr);
}
