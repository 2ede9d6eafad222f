/*
 * Supplies the default behaviour of the chain: touches, keys and text go one step up through
 * nextResponder, while first-responder changes go through the window, which holds that state.
 * Since the calls are virtual, a forwarded event stops at the first override that does not pass it
 * on. With no next responder, events are dropped and insertText answers false.
 */
#include "host/ui/Responder.h"

#include "host/ui/Clipboard.h"
#include "host/ui/Window.h"

#include <optional>

namespace host {

Responder::~Responder() = default;

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) {
        return false;
    }
    Window* window = responderWindow();
    return window && window->setFirstResponder(this);
}

bool Responder::resignFirstResponder() {
    if (!canResignFirstResponder()) {
        return false;
    }
    Window* window = responderWindow();
    // Only the present first responder clears the window's slot; for another object the call
    // changes nothing and still answers true.
    if (window && window->firstResponder().get() == this) {
        window->setFirstResponder(nullptr);
    }
    return true;
}

bool Responder::isFirstResponder() const {
    Window* window = responderWindow();
    return window && window->firstResponder().get() == this;
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) {
        next->touchesBegan(touches, event);
    }
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) {
        next->touchesMoved(touches, event);
    }
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) {
        next->touchesEnded(touches, event);
    }
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) {
        next->touchesCancelled(touches, event);
    }
}

void Responder::keyDown(const KeyEvent& key) {
    if (Responder* next = nextResponder()) {
        next->keyDown(key);
    }
}

void Responder::keyUp(const KeyEvent& key) {
    if (Responder* next = nextResponder()) {
        next->keyUp(key);
    }
}

bool Responder::insertText(const std::string& text) {
    Responder* next = nextResponder();
    return next && next->insertText(text);
}

bool Responder::paste() {
    const std::optional<std::string> text = processClipboard().text();
    // insertText is virtual, so a subclass that overrides it takes pasted text just as it takes
    // typed text.
    return text && !text->empty() && insertText(*text);
}

}  // namespace host
