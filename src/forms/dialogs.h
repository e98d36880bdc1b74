#pragma once
// The message box and the question box: GTK's own message dialogs, modal,
// showing their text as plain text.
#include <string>

namespace forms {

enum class Answer { Yes, No };

// Shows `text` with an information icon, an empty title and one OK button;
// returns once it is dismissed (OK, Escape or the close button).
void ShowMessage(const std::string& text);
// Asks `text` under the title `caption`, with a question icon and the buttons
// Yes (the default) and No; Escape and the close button answer No.
Answer AskYesNo(const std::string& caption, const std::string& text);

}  // namespace forms
