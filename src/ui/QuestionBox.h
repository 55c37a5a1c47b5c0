#pragma once

#include <QString>

class Application;

enum class Answer { Yes, No, Cancel };

// A modal warning with the buttons Yes, No and Cancel, in this order on
// every desktop. Yes is the default; Escape and the close box answer Cancel.
Answer AskYesNoCancel(Application& application, const QString& title, const QString& text);
