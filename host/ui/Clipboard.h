// Clipboard: the host's general clipboard as the player reads and writes it.
// It holds one plain text and, beside it, the rich text a text field copies
// (its own format, read back only by a field that asked for rich data). A
// copy replaces both: plain text put alone drops an older rich text.
//
// The process clipboard is what every player of the process and the
// window's paste keys use. Headless it is the process's own MemoryClipboard;
// a front end with a desktop clipboard (the SDL window) installs one over it
// for as long as it runs. Either is safe to call from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace host {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the content with plain text (and drops any rich text).
    virtual void setText(const std::string& text) = 0;
    // Replaces the content with plain text and its rich form.
    virtual void setRichText(const std::string& plain, const std::string& rich) = 0;
    virtual bool hasText() const = 0;
    // The plain text; nothing when the clipboard holds none.
    virtual std::optional<std::string> text() const = 0;
    // The rich text; nothing when the last copy put none.
    virtual std::optional<std::string> richText() const = 0;
    virtual void clear() = 0;
};

class MemoryClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_text = text;
        m_rich.reset();
    }
    void setRichText(const std::string& plain, const std::string& rich) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_text = plain;
        m_rich = rich;
    }
    bool hasText() const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_text.has_value();
    }
    std::optional<std::string> text() const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_text;
    }
    std::optional<std::string> richText() const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_rich;
    }
    void clear() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_text.reset();
        m_rich.reset();
    }

private:
    mutable std::mutex m_lock;
    std::optional<std::string> m_text;
    std::optional<std::string> m_rich;
};

// The clipboard installed over the process's own (null: none). Kept in the
// header, as the whole clipboard is, so that the layers reading it need no
// library of this folder.
inline std::atomic<Clipboard*>& installedProcessClipboard()
{
    static std::atomic<Clipboard*> installed{nullptr};
    return installed;
}

// The process's clipboard: the installed one, else the process's own memory
// clipboard (made on first use).
inline Clipboard& processClipboard()
{
    static MemoryClipboard own;
    Clipboard* installed = installedProcessClipboard().load(std::memory_order_acquire);
    return installed ? *installed : own;
}

// Installs the clipboard processClipboard answers (null: the memory one
// again) and answers the one installed before. The installed clipboard must
// outlive every reader that took it from processClipboard: a front end
// installs one that lives as long as the process.
inline Clipboard* installProcessClipboard(Clipboard* clipboard)
{
    return installedProcessClipboard().exchange(clipboard, std::memory_order_acq_rel);
}

}  // namespace host
