// The shell's answers to the core's caret report of the focused field: the
// text input is active while the stage's native text input edits a field,
// and the caret's rectangle goes to that input's controller.
#pragma once

void installTextCaretAnswers();
