// The core player's text services for the fonts of its movies: every player
// of the process hands its DefineFont4 characters the one process-wide set
// of embedded-font services over the text services, made on first use.
#include "player/core/CorePlayer.h"

#include "player/swf/EmbeddedFontTextServices.h"

void* CoreSwfAnswers::getTextServices()
{
    EmbeddedFontServices* services = EmbeddedFontTextServices::processServices();
    return services;
}
