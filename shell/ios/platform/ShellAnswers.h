// The device's answers to the lower layers' platform hooks that the shell
// fills: the edit-menu texts from the runtime's text resource, the script
// clipboard, the core menus and the focused field's caret. Installed when the
// platform globals are made (installing again changes nothing).
//
// Two sets of answers exist for the clipboard and the menus. The iOS answers
// (the default) are the device's: the script clipboard stays empty and menus
// hold nothing. The host answers leave both to this host's own classes: the
// general clipboard's text is the process clipboard the text fields and the
// window paste from, and menus keep their items.
#pragma once

enum class ShellAnswerProfile {
    Ios,
    Host,
};

// The set installShellAnswers installs (process-wide; Ios until set).
void setShellAnswerProfile(ShellAnswerProfile profile);
ShellAnswerProfile shellAnswerProfile();

void installShellAnswers();
