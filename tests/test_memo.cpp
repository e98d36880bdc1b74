// The text box: the text its description gives, and the text it is given later.
#include <gtest/gtest.h>

#include <string>

#include "forms/form.h"
#include "forms/memo.h"
#include "support/gtk_helpers.h"

using testing_support::stringProperty;

namespace {

const char* const kBoxWindow = R"(<interface>
  <object class="GtkTextBuffer" id="BoxText">
    <property name="text">Testo di prova</property>
  </object>
  <object class="GtkWindow" id="BoxWindow">
    <child>
      <object class="GtkTextView" id="Box">
        <property name="visible">True</property>
        <property name="width_request">200</property>
        <property name="height_request">80</property>
        <property name="buffer">BoxText</property>
      </object>
    </child>
  </object>
</interface>)";

class BoxWindow : public forms::Form {
 public:
  BoxWindow() : Form("BoxWindow", kBoxWindow), Box(*this, "Box") {}
  forms::Memo Box;
};

// What the view's buffer holds, read by GTK's own property of it.
std::string bufferText(GtkTextView* view) { return stringProperty(gtk_text_view_get_buffer(view), "text"); }

TEST(Memo, HoldsItsDescriptionsTextUntilItIsGivenAnother) {
  BoxWindow window;
  EXPECT_EQ(window.Box.Text(), "Testo di prova");
  EXPECT_EQ(bufferText(window.Box.widget()), "Testo di prova");
  // Line breaks of either kind are kept as they are given.
  window.Box.SetText("scritto\r\naltro\n");
  EXPECT_EQ(window.Box.Text(), "scritto\r\naltro\n");
  EXPECT_EQ(bufferText(window.Box.widget()), "scritto\r\naltro\n");
}

}  // namespace
