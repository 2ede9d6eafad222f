#include "host/frontend/SdlClipboard.h"

#include <SDL.h>

namespace host {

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
    // Text copied before the window opened is offered on the desktop.
    if (m_offline && !SDL_HasClipboardText())
        SDL_SetClipboardText(m_offline->c_str());
    m_offline.reset();
}

void SdlClipboard::detach()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_attached)
        return;
    m_offline = desktopTextLocked();
    m_attached = false;
}

bool SdlClipboard::isAttached() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_attached;
}

std::optional<std::string> SdlClipboard::desktopTextLocked() const
{
    if (!m_attached)
        return m_offline;
    // SDL answers an empty string (never null) when it holds no text.
    if (!SDL_HasClipboardText())
        return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::nullopt;
    std::string kept(text);
    SDL_free(text);
    if (kept.empty())
        return std::nullopt;
    return kept;
}

void SdlClipboard::putLocked(const std::string& plain)
{
    if (!m_attached) {
        // As on the desktop, an empty text is no text.
        m_offline = plain.empty() ? std::nullopt : std::optional<std::string>(plain);
        return;
    }
    // SDL copies the text; a copy it refuses (no video) leaves the old text.
    SDL_SetClipboardText(plain.c_str());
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
    if (!m_attached)
        return m_offline.has_value();
    return SDL_HasClipboardText() == SDL_TRUE;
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
    if (plain.value_or(std::string()) != m_richPlain)
        return std::nullopt;
    return m_rich;
}

void SdlClipboard::clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_rich.reset();
    m_richPlain.clear();
    if (!m_attached) {
        m_offline.reset();
        return;
    }
    SDL_SetClipboardText("");
}

}  // namespace host
