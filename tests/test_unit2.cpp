// The information window: its text, its box that cannot be edited, its size
// and border, and its modal showing that ends when it is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config.h"
#include "support/game_fixture.h"
#include "support/modal_steps.h"

// Xlib's macros (None, Bool, Status) clash with names above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

using testing_support::GameTest;
using testing_support::mapped;
using testing_support::ModalSteps;
using testing_support::pressKey;
using testing_support::pump;
using testing_support::runUntil;
using testing_support::sendDelete;

namespace {

const std::string kInfoText = std::string("Software ludico realizzato da ") + BRONDAVI_AUTHOR + ".\r\n" +
                              "E' stato pensato per apprendere in maniera divertente l'uso della tastiera.\r\n" +
                              "Software scritto con Lazarus a scopo educativo.\r\n" + "\r\n" +
                              BRONDAVI_HOMEPAGE + "\r\n";

// Motif window manager hints as GDK writes them (_MOTIF_WM_HINTS).
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncResize = 1L << 1, kMwmFuncMove = 1L << 2, kMwmFuncMinimize = 1L << 3,
               kMwmFuncMaximize = 1L << 4, kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1, kMwmDecorResizeH = 1L << 2, kMwmDecorTitle = 1L << 3,
               kMwmDecorMenu = 1L << 4, kMwmDecorMinimize = 1L << 5, kMwmDecorMaximize = 1L << 6;

// The 32-bit items of property `name` on `window`'s X window.
std::vector<long> xProperty(GtkWidget* window, const char* name) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(display, GDK_WINDOW_XID(gdkWindow), XInternAtom(display, name, False), 0, 64, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

class InfoWindowTest : public GameTest {
 protected:
  GtkWidget* info() const { return GTK_WIDGET(Form2->window()); }
  GtkWidget* memo() const { return GTK_WIDGET(Form2->Memo_Info.widget()); }

  // Shows the information window modally, runs `inside` once it is on the
  // screen, then closes it with its close button; returns what the modal
  // showing returned.
  forms::ModalResult showAndClose(const std::function<void()>& inside) {
    ModalSteps steps([this] { Form2->Close(); });
    steps.when([this] { return mapped(Form2->window()); },
               [this, inside] {
                 inside();
                 sendDelete(info());
               });
    const forms::ModalResult result = Form2->ShowModal();
    EXPECT_EQ(steps.done(), 1);
    return result;
  }

  // Types into the box as a person does, keys going to the window that has
  // it focused.
  void type(guint keyval, guint state = 0) { pressKey(info(), keyval, state); }
  void paste() {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "INCOLLATO", -1);
    type(GDK_KEY_v, GDK_CONTROL_MASK);
    // The clipboard's contents come back through the X server.
    runUntil([] { return false; }, std::chrono::milliseconds(100));
  }
};

TEST_F(InfoWindowTest, FirstShowingShowsTheFiveLinesAndNeverTheStoredText) {
  // As built, the box holds its stored text and can be edited.
  EXPECT_EQ(Form2->Memo_Info.Text(), "Memo_Info");
  EXPECT_FALSE(Form2->Memo_Info.ReadOnly());

  // What the box holds when it first reaches the screen, and when it is first drawn.
  std::vector<std::string> seen;
  auto record = +[](GtkWidget*, gpointer data) { static_cast<std::vector<std::string>*>(data)->push_back(
                                                     Form2->Memo_Info.Text()); };
  g_signal_connect(memo(), "map", G_CALLBACK(record), &seen);
  auto recordExpose = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    static_cast<std::vector<std::string>*>(data)->push_back(Form2->Memo_Info.Text());
    return FALSE;
  };
  g_signal_connect(memo(), GTK_MAJOR_VERSION == 2 ? "expose-event" : "draw", G_CALLBACK(recordExpose), &seen);

  std::string shown;
  showAndClose([&] {
    runUntil([&] { return seen.size() >= 2; }, std::chrono::milliseconds(1000));
    shown = Form2->Memo_Info.Text();
    EXPECT_TRUE(Form2->Memo_Info.ReadOnly());
  });
  ASSERT_FALSE(seen.empty());
  for (const std::string& text : seen) EXPECT_EQ(text, kInfoText);
  EXPECT_EQ(shown, kInfoText);
  g_signal_handlers_disconnect_by_data(memo(), &seen);
}

TEST_F(InfoWindowTest, EveryShowingShowsTheSameFiveLines) {
  for (int showing = 1; showing <= 3; ++showing) {
    SCOPED_TRACE("showing " + std::to_string(showing));
    std::string shown;
    showAndClose([&] { shown = Form2->Memo_Info.Text(); });
    EXPECT_EQ(shown, kInfoText);
    // Whatever the box holds between showings, the next one starts afresh.
    Form2->Memo_Info.SetText("avanzo\r\n");
  }
}

TEST_F(InfoWindowTest, TypingPastingAndDeletingChangeNothing) {
  struct Edit {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Edit> edits = {
      {"letters", [this] { type(GDK_KEY_x); type(GDK_KEY_y); }},
      {"space and Return", [this] { type(GDK_KEY_space); type(GDK_KEY_Return); }},
      {"BackSpace", [this] { type(GDK_KEY_End, GDK_CONTROL_MASK); type(GDK_KEY_BackSpace); }},
      {"Delete", [this] { type(GDK_KEY_Home, GDK_CONTROL_MASK); type(GDK_KEY_Delete); }},
      {"select all, then Delete", [this] { type(GDK_KEY_a, GDK_CONTROL_MASK); type(GDK_KEY_Delete); }},
      {"select all, then cut", [this] { type(GDK_KEY_a, GDK_CONTROL_MASK); type(GDK_KEY_x, GDK_CONTROL_MASK); }},
      {"paste", [this] { paste(); }},
  };
  showAndClose([&] {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(edit.name);
      // The same keys do change an editable box, so they reach it.
      Form2->Memo_Info.SetReadOnly(false);
      Form2->Memo_Info.SetText(kInfoText);
      edit.run();
      EXPECT_NE(Form2->Memo_Info.Text(), kInfoText) << "the keys did not reach the box";

      Form2->Memo_Info.SetText(kInfoText);
      Form2->Memo_Info.SetReadOnly(true);
      edit.run();
      EXPECT_EQ(Form2->Memo_Info.Text(), kInfoText);
    }
  });
}

TEST_F(InfoWindowTest, TheReadOnlyBoxTakesNoTextOnFirstShowing) {
  // No probe here: the box is read-only as FormShow left it.
  showAndClose([&] {
    type(GDK_KEY_q);
    type(GDK_KEY_BackSpace);
    type(GDK_KEY_a, GDK_CONTROL_MASK);
    type(GDK_KEY_Delete);
    paste();
    EXPECT_EQ(Form2->Memo_Info.Text(), kInfoText);
  });
}

TEST_F(InfoWindowTest, TheBoxHasTheFocusOnEveryShowing) {
  for (int showing = 1; showing <= 2; ++showing) {
    SCOPED_TRACE("showing " + std::to_string(showing));
    GtkWidget* focus = nullptr;
    showAndClose([&] { focus = gtk_window_get_focus(Form2->window()); });
    EXPECT_EQ(focus, memo());
  }
}

TEST_F(InfoWindowTest, WindowAndBoxKeepTheirPlaceAndSizeWhateverTheText) {
  struct Geometry {
    gint boxX, boxY, boxWidth, boxHeight, clientWidth, clientHeight, left, top;
  };
  auto measure = [this] {
    pump();
    Geometry g{};
    gtk_widget_translate_coordinates(memo(), info(), 0, 0, &g.boxX, &g.boxY);
    GtkAllocation box, client;
    gtk_widget_get_allocation(memo(), &box);
    g.boxWidth = box.width;
    g.boxHeight = box.height;
    g.clientWidth = gdk_window_get_width(gtk_widget_get_window(info())); g.clientHeight = gdk_window_get_height(gtk_widget_get_window(info()));
    gtk_widget_get_allocation(info(), &client);
    EXPECT_EQ(client.width, g.clientWidth);
    EXPECT_EQ(client.height, g.clientHeight);
    gdk_window_get_origin(gtk_widget_get_window(info()), &g.left, &g.top);
    return g;
  };
  auto expectPlace = [](const Geometry& g) {
    EXPECT_EQ(g.boxX, 8);
    EXPECT_EQ(g.boxY, 8);
    EXPECT_EQ(g.boxWidth, 320);
    EXPECT_EQ(g.boxHeight, 120);
    EXPECT_EQ(g.clientWidth, 337);
    EXPECT_EQ(g.clientHeight, 137);
    EXPECT_EQ(g.left, 367);
    EXPECT_EQ(g.top, 283);
  };

  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "Una riga lunga abbastanza da andare a capo nella casella del testo.\r\n";
  longText += std::string(300, 'W');
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"the five lines", ""},
      {"forty long lines and an unbroken word", longText},
      {"nothing at all", " "},
  };
  showAndClose([&] {
    for (const auto& [name, text] : texts) {
      SCOPED_TRACE(name);
      if (!text.empty()) Form2->Memo_Info.SetText(text);
      runUntil([] { return false; }, std::chrono::milliseconds(200));
      expectPlace(measure());
    }
  });
  // The second showing opens as the first did.
  showAndClose([&] {
    SCOPED_TRACE("second showing");
    expectPlace(measure());
  });
}

TEST_F(InfoWindowTest, BoxWrapsItsLinesAndHasNoScrollBars) {
  showAndClose([&] {
    EXPECT_EQ(gtk_text_view_get_wrap_mode(Form2->Memo_Info.widget()), GTK_WRAP_WORD);
    // A wrapped line is taller than a line of the same font that fits.
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(Form2->Memo_Info.widget());
    GtkTextIter first, second;
    gtk_text_buffer_get_iter_at_line(buffer, &first, 3);
    gtk_text_buffer_get_iter_at_line(buffer, &second, 1);
    gint firstY, firstHeight, secondY, secondHeight;
    gtk_text_view_get_line_yrange(Form2->Memo_Info.widget(), &first, &firstY, &firstHeight);
    gtk_text_view_get_line_yrange(Form2->Memo_Info.widget(), &second, &secondY, &secondHeight);
    EXPECT_GT(secondHeight, firstHeight) << "line 2 does not fit 320 pixels and must wrap, so it is taller than the empty line 4";
    // Nothing between the box and the window could scroll it.
    for (GtkWidget* w = gtk_widget_get_parent(memo()); w; w = gtk_widget_get_parent(w)) {
      EXPECT_FALSE(GTK_IS_SCROLLED_WINDOW(w)) << G_OBJECT_TYPE_NAME(w);
      EXPECT_FALSE(GTK_IS_VIEWPORT(w)) << G_OBJECT_TYPE_NAME(w);
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(memo())));
    for (GList* it = children; it; it = it->next) EXPECT_FALSE(GTK_IS_SCROLLBAR(it->data));
    g_list_free(children);
  });
}

TEST_F(InfoWindowTest, ToolWindowBorderOffersOnlyMovingAndClosing) {
  showAndClose([&] {
    EXPECT_EQ(Form2->Caption(), "Brondavi");

    const std::vector<long> hints = xProperty(info(), "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    ASSERT_TRUE(hints[0] & kMwmHintsFunctions);
    EXPECT_EQ(hints[1], kMwmFuncMove | kMwmFuncClose)
        << "resize " << bool(hints[1] & kMwmFuncResize) << ", minimise " << bool(hints[1] & kMwmFuncMinimize)
        << ", maximise " << bool(hints[1] & kMwmFuncMaximize);
    ASSERT_TRUE(hints[0] & kMwmHintsDecorations);
    // A title bar with the title and the close button; no window menu, no
    // minimise or maximise button, no handles to resize.
    EXPECT_EQ(hints[2], kMwmDecorBorder | kMwmDecorTitle)
        << "menu " << bool(hints[2] & kMwmDecorMenu) << ", resize handles " << bool(hints[2] & kMwmDecorResizeH)
        << ", minimise " << bool(hints[2] & kMwmDecorMinimize) << ", maximise "
        << bool(hints[2] & kMwmDecorMaximize);

    // A dialog to the window manager, which gives it the focus as it opens
    // (a utility window opens without it).
    const std::vector<long> type = xProperty(info(), "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(type.empty());
    Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(info()));
    EXPECT_EQ(static_cast<Atom>(type[0]), XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False));

    // The size is fixed: the smallest and the largest size are the client area's.
    XSizeHints size{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, GDK_WINDOW_XID(gtk_widget_get_window(info())), &size, &supplied));
    ASSERT_TRUE((size.flags & PMinSize) && (size.flags & PMaxSize));
    EXPECT_EQ(size.min_width, 337);
    EXPECT_EQ(size.min_height, 137);
    EXPECT_EQ(size.max_width, 337);
    EXPECT_EQ(size.max_height, 137);
  });
}

TEST_F(InfoWindowTest, ClosingEndsTheModalShowingAndHidesTheWindow) {
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  const std::vector<Way> ways = {
      {"close button", [this] { sendDelete(info()); }},
      {"close request", [] { Form2->Close(); }},
      // Hidden by anyone else, it ends its showing as a close would.
      {"hidden", [this] { gtk_widget_hide(info()); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ModalSteps steps([] { Form2->Close(); });
    steps.when([] { return mapped(Form2->window()); }, way.close);
    // Should the showing not end, this step is still waiting when the rescue
    // comes, which fails the test and closes the window.
    steps.when([] { return false; }, [] {});
    EXPECT_EQ(Form2->ShowModal(), forms::ModalResult::Cancel);
    EXPECT_EQ(steps.done(), 1);
    EXPECT_FALSE(Form2->Visible());
    pump();
    EXPECT_FALSE(mapped(Form2->window()));
  }
  // The window is kept for the next showing.
  ASSERT_NE(Form2, nullptr);
  EXPECT_EQ(Form2->Memo_Info.Text(), kInfoText);
}

// A window that another program has destroyed is dead for good: showing it
// shows nothing, and says that nothing was shown.
TEST_F(InfoWindowTest, ShowingADestroyedWindowShowsNothingAndSaysSo) {
  gtk_widget_destroy(info());
  ASSERT_TRUE(Form2->Destroyed());
  EXPECT_EQ(Form2->ShowModal(), forms::ModalResult::NotShown);
  EXPECT_FALSE(Form2->Visible());
}

}  // namespace

// The window manager keeps the information window above the game window, and
// the window opens at its own place wherever the game window has gone.
TEST_F(InfoWindowTest, BelongsToTheGameWindowAndKeepsItsOwnPlace) {
  start();
  gtk_window_move(GTK_WINDOW(window()), 40, 30);
  runUntil([this] {
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window()), &x, &y);
    return x == 40 && y == 30;
  });
  showAndClose([&] {
    EXPECT_EQ(gtk_window_get_transient_for(Form2->window()), Form1->window());
    const std::vector<long> transientFor = xProperty(info(), "WM_TRANSIENT_FOR");
    ASSERT_EQ(transientFor.size(), 1u) << "no WM_TRANSIENT_FOR on the information window";
    EXPECT_EQ(static_cast<XID>(transientFor[0]), GDK_WINDOW_XID(gtk_widget_get_window(window())));
    gint left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(info()), &left, &top);
    EXPECT_EQ(left, 367);
    EXPECT_EQ(top, 283);
  });
}
