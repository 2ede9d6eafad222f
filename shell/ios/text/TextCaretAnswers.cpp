/*
 * Connects the core's caret questions to the text edit controller of the player that asks, through
 * a table of two functions.
 */
#include "shell/ios/text/TextCaretAnswers.h"

#include "player/core/input/CoreFieldInput.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/text/TextEditController.h"
#include "shell/ios/view/CTViewClient.h"

namespace {

TextEditController* controllerOf(CorePlayer& player)
{
    // A player of another kind, or one without a client, has no controller: it reports no active
    // input and its caret rectangles are dropped.
    auto* shellPlayer = dynamic_cast<CTPlayer*>(&player);
    CTViewClient* client = shellPlayer ? shellPlayer->ctViewClient() : nullptr;
    return client ? client->textEditController() : nullptr;
}

bool textInputActive(CorePlayer& player)
{
    TextEditController* controller = controllerOf(player);
    return controller && controller->isTextInputActive();
}

void setTextCaretRect(CorePlayer& player, const SRECT& rect, bool quiet)
{
    if (TextEditController* controller = controllerOf(player))
        controller->setTextCaretRect(rect, quiet);
}

constexpr FieldCaretAnswers kAnswers{&textInputActive, &setTextCaretRect};

}  // namespace

void installTextCaretAnswers()
{
    // The core keeps a pointer to the table, which is valid for the whole run because the table
    // has static storage.
    fieldCaretAnswers() = &kAnswers;
}
