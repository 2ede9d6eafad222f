// The desktop's clipboard under the SDL window: plain text goes through SDL's
// clipboard (SDL_SetClipboardText / SDL_GetClipboardText), so what content or
// a text field copies reaches the other applications of the desktop, and what
// they copy reaches the window's paste and the player's fields.
//
// The desktop keeps plain text only. The rich text a text field copies beside
// it stays in this process, tied to the plain text it came with: once the
// desktop's text is another (another application copied), the rich text is
// no longer offered.
//
// SDL's clipboard belongs to the thread that runs SDL's video (the one that
// attached). Other threads (a second player's) never call SDL: a copy made
// there waits as the pending text, which is what every thread reads until the
// main thread hands it to SDL (flush, on the front end's next turn, or its
// own next call); they read the desktop's text as the main thread last saw it.
//
// The window front end attaches it while SDL's video runs and installs it as
// the process clipboard. Detached (before SDL's video starts and after it
// stops) it keeps its text in process memory, the desktop's last text carried
// over, so readers that kept it go on working. Every call holds one lock.
#pragma once

#include "host/ui/Clipboard.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace host {

class SdlClipboard final : public Clipboard {
public:
    // The process's one SDL clipboard (it lives as long as the process).
    static SdlClipboard& shared();

    // SDL's video has started (true) or is about to stop (false), on the
    // thread that runs it.
    void attach();
    void detach();
    bool isAttached() const;
    // On SDL's thread: a copy another thread made reaches SDL.
    void flush();

    void setText(const std::string& text) override;
    void setRichText(const std::string& plain, const std::string& rich) override;
    bool hasText() const override;
    std::optional<std::string> text() const override;
    std::optional<std::string> richText() const override;
    void clear() override;

private:
    bool onSdlThreadLocked() const { return m_attached && std::this_thread::get_id() == m_sdlThread; }
    void flushLocked() const;
    std::optional<std::string> desktopTextLocked() const;
    void putLocked(const std::string& plain);

    mutable std::mutex m_lock;
    bool m_attached = false;
    std::thread::id m_sdlThread;
    // The text while detached; attached, the desktop's text as SDL's thread
    // last read or wrote it.
    mutable std::optional<std::string> m_known;
    // A copy another thread made, not yet handed to SDL.
    mutable std::optional<std::string> m_pending;
    // The rich text of the last rich copy, and the plain text it came with.
    std::optional<std::string> m_rich;
    std::string m_richPlain;
};

}  // namespace host
