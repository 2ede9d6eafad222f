// A key the window's user presses or releases, pushed onto SDL's event queue
// (the window front end takes it on its next turn), with SDL's modifier state.
#pragma once

#include <SDL.h>

namespace hosttest {

inline void pushKey(SDL_Keycode key, bool down, Uint16 modifiers = KMOD_NONE)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

}  // namespace hosttest
