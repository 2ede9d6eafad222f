// The device's answers to the lower layers' platform hooks that the shell
// fills: the edit-menu texts from the runtime's text resource, the empty
// script clipboard and the core menus. Installed when the platform
// globals are made (installing again changes nothing).
#pragma once

void installShellAnswers();
