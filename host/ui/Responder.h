// A responder: an object in the chain that touches, keys and text travel up
// when the object they reach does not handle them.
//
// Views, view controllers, windows and the application are responders. An
// event goes to the responder it is for (the hit view of a touch, the first
// responder of the key window for keys and text); each default handler
// passes the event to the next responder (a controller's view → the
// controller → the view's superview … → the window → the application), so a
// subclass handles what it overrides and lets the rest go up.
//
// Responders are owned through std::shared_ptr (make them with
// std::make_shared): a window keeps its first responder by weak reference.
// The chain itself is answered by nextResponder and read on the main thread.
#pragma once

#include "host/ui/KeyEvent.h"
#include "host/ui/Touch.h"

#include <memory>
#include <string>

namespace host {

class Window;

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Becomes the first responder of its window: false when it cannot, when it
    // is in no window, or when the present one refuses to resign.
    virtual bool becomeFirstResponder();
    // False when it refuses (canResignFirstResponder).
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual void keyDown(const KeyEvent& key);
    virtual void keyUp(const KeyEvent& key);
    // Text typed or pasted: answers whether a responder took it.
    virtual bool insertText(const std::string& text);
    // The edit menu's Paste (and the window's paste keys): by default the
    // process clipboard's text goes in as typed text (insertText, up the
    // chain). False when the clipboard holds no text or nobody took it.
    virtual bool paste();

    // The window the responder is in, for the first-responder bookkeeping.
    virtual Window* responderWindow() const { return nullptr; }
};

// The first responder in the chain from `start` (itself included) that is a
// T, or null: how the shell asks "whoever up the chain answers this".
template <class T>
T* findInResponderChain(Responder* start) {
    for (Responder* at = start; at; at = at->nextResponder()) {
        if (T* found = dynamic_cast<T*>(at)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace host
