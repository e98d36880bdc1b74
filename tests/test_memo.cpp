// The text box: its stored text waits, as plain text, until something asks
// the view for its buffer; whatever asks first, the buffer holds that text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "forms/form.h"
#include "forms/memo.h"
#include "support/gtk_helpers.h"

using testing_support::runUntil;
using testing_support::stringProperty;

namespace {

const char* const kBoxWindow = R"(<interface>
  <object class="GtkWindow" id="BoxWindow">
    <child>
      <object class="FormsMemo" id="Box">
        <property name="visible">True</property>
        <property name="width_request">200</property>
        <property name="height_request">80</property>
        <property name="text">Testo di prova</property>
      </object>
    </child>
  </object>
</interface>)";

class BoxWindow : public forms::Form {
 public:
  BoxWindow() : Form("BoxWindow", kBoxWindow), Box(*this, "Box") {}
  forms::Memo Box;
};

// The view's buffer as it stands; GTK's own getter would make one.
GtkTextBuffer* bufferSoFar(GtkTextView* view) { return view->buffer; }

// What a buffer holds, read by GTK's own property of it.
std::string bufferText(GtkTextBuffer* buffer) { return stringProperty(buffer, "text"); }

std::string textProperty(GtkTextView* view) { return stringProperty(view, "text"); }

TEST(Memo, ABoxNobodyHasAskedHasNoBufferYetAndKeepsItsStoredText) {
  BoxWindow window;
  GtkTextView* view = window.Box.widget();
  EXPECT_EQ(bufferSoFar(view), nullptr);
  // Its settings need no buffer.
  EXPECT_FALSE(window.Box.ReadOnly());
  window.Box.SetReadOnly(true);
  EXPECT_EQ(textProperty(view), "Testo di prova");
  EXPECT_EQ(bufferSoFar(view), nullptr);
}

TEST(Memo, WhateverAsksFirstTheBufferHoldsTheStoredText) {
  struct FirstUse {
    const char* name;
    std::function<void(BoxWindow&)> ask;
  };
  const FirstUse uses[] = {
      {"GTK's own getter, as a screen reader's text object asks",
       [](BoxWindow& w) { gtk_text_view_get_buffer(w.Box.widget()); }},
      {"the component reading the text",
       [](BoxWindow& w) { EXPECT_EQ(w.Box.Text(), "Testo di prova"); }},
      {"showing the box",
       [](BoxWindow& w) {
         gtk_widget_show(GTK_WIDGET(w.window()));
         EXPECT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.Box.widget())); }));
       }},
      {"a buffer handed to the view",
       [](BoxWindow& w) {
         GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
         gtk_text_view_set_buffer(w.Box.widget(), buffer);
         g_object_unref(buffer);
       }},
  };
  for (const FirstUse& use : uses) {
    SCOPED_TRACE(use.name);
    BoxWindow window;
    GtkTextView* view = window.Box.widget();
    ASSERT_EQ(bufferSoFar(view), nullptr);
    use.ask(window);
    ASSERT_NE(bufferSoFar(view), nullptr);
    EXPECT_EQ(bufferText(bufferSoFar(view)), "Testo di prova");
    // Only once: the text the box is given later replaces it.
    window.Box.SetText("altro");
    EXPECT_EQ(bufferText(bufferSoFar(view)), "altro");
    EXPECT_EQ(window.Box.Text(), "altro");
  }
}

TEST(Memo, TheTextPropertyIsTheBuffersOnceItIsMade) {
  BoxWindow window;
  GtkTextView* view = window.Box.widget();
  g_object_set(view, "text", "prima", nullptr);
  EXPECT_EQ(bufferSoFar(view), nullptr);
  EXPECT_EQ(window.Box.Text(), "prima");
  g_object_set(view, "text", "dopo", nullptr);
  EXPECT_EQ(bufferText(gtk_text_view_get_buffer(view)), "dopo");
  window.Box.SetText("scritto\r\n");
  EXPECT_EQ(textProperty(view), "scritto\r\n");
}

}  // namespace
