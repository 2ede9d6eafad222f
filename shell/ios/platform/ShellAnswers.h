// The device's answers to the lower layers' platform hooks that the shell
// fills: the edit-menu texts from the runtime's text resource, the empty
// script clipboard, the core menus and the focused field's caret. Installed when the platform
// globals are made (installing again changes nothing).
#pragma once

void installShellAnswers();
