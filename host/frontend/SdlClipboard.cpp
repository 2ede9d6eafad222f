/*
 * Keeps one text clipboard that several threads can use while just the attaching thread talks to
 * SDL. Writes go through putLocked and reads through desktopTextLocked; both choose between
 * process memory, the pending copy and SDL by whether the clipboard is attached and which thread
 * asks. The public calls take m_lock and then use the helpers ending in Locked, which must not
 * lock again, as the mutex is not recursive.
 */
#include "host/frontend/SdlClipboard.h"

#include <SDL.h>

namespace host {

namespace {

// As on the desktop, an empty text is no text.
std::optional<std::string> textOrNone(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

SdlClipboard& SdlClipboard::shared()
{
    static SdlClipboard* clipboard = new SdlClipboard;
    return *clipboard;
}

void SdlClipboard::attach()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_attached)
        return;
    m_attached = true;
    m_sdlThread = std::this_thread::get_id();
    // Text copied before the window opened is offered on the desktop.
    if (m_known && !SDL_HasClipboardText())
        SDL_SetClipboardText(m_known->c_str());
    m_pending.reset();
    // Called for its side effect: it fills m_known from SDL, so other threads have a desktop text
    // to read from now on.
    desktopTextLocked();
}

void SdlClipboard::detach()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_attached)
        return;
    // Must come before m_attached is cleared, since onSdlThreadLocked tests it.
    if (onSdlThreadLocked())
        desktopTextLocked();
    else if (m_pending)
        m_known = textOrNone(*m_pending);
    m_pending.reset();
    m_attached = false;
}

bool SdlClipboard::isAttached() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_attached;
}

void SdlClipboard::flush()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (onSdlThreadLocked())
        flushLocked();
}

void SdlClipboard::flushLocked() const
{
    if (!m_pending)
        return;
    SDL_SetClipboardText(m_pending->c_str());
    m_pending.reset();
}

std::optional<std::string> SdlClipboard::desktopTextLocked() const
{
    if (!m_attached)
        return m_known;
    // A pending empty copy still counts: it reads as no text and does not fall back to m_known.
    if (!onSdlThreadLocked())
        return m_pending ? textOrNone(*m_pending) : m_known;
    // A waiting copy is newer than the desktop's text, so it goes out before SDL is read.
    flushLocked();
    // SDL answers an empty string (never null) when it holds no text.
    m_known.reset();
    if (SDL_HasClipboardText()) {
        if (char* text = SDL_GetClipboardText()) {
            m_known = textOrNone(text);
            SDL_free(text);
        }
    }
    return m_known;
}

void SdlClipboard::putLocked(const std::string& plain)
{
    if (!m_attached) {
        m_known = textOrNone(plain);
        return;
    }
    if (!onSdlThreadLocked()) {
        m_pending = plain;
        return;
    }
    // This copy replaces one still waiting, which a later flush would otherwise put over it.
    m_pending.reset();
    // SDL copies the text; a copy it refuses (no video) leaves the old text.
    SDL_SetClipboardText(plain.c_str());
    m_known = textOrNone(plain);
}

void SdlClipboard::setText(const std::string& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    putLocked(text);
    m_rich.reset();
    m_richPlain.clear();
}

void SdlClipboard::setRichText(const std::string& plain, const std::string& rich)
{
    std::lock_guard<std::mutex> hold(m_lock);
    putLocked(plain);
    m_rich = rich;
    m_richPlain = plain;
}

bool SdlClipboard::hasText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (onSdlThreadLocked()) {
        flushLocked();
        return SDL_HasClipboardText() == SDL_TRUE;
    }
    return desktopTextLocked().has_value();
}

std::optional<std::string> SdlClipboard::text() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return desktopTextLocked();
}

std::optional<std::string> SdlClipboard::richText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_rich)
        return std::nullopt;
    // Another copy on the desktop replaced the text the rich form went with.
    const std::optional<std::string> plain = desktopTextLocked();
    // No text compares as empty, so a rich copy made with an empty plain text still matches an
    // empty desktop.
    if (plain.value_or(std::string()) != m_richPlain)
        return std::nullopt;
    return m_rich;
}

void SdlClipboard::clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_rich.reset();
    m_richPlain.clear();
    putLocked("");
}

}  // namespace host
