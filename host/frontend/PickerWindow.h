// The window front end's media picker: a small SDL2 window of its own that
// lists the photo folder's pictures or movies (as the request asks) by name,
// one row each, and hands the person's choice to the picker's completion.
//
// Keys: Up and Down move the selection, Page Up and Page Down a page, Home
// and End to the ends, a letter or digit to the next name that starts with
// it; Return (or the keypad's Enter, or Space) picks the selected file,
// Escape cancels. Mouse: a click selects a row, a double click picks it,
// the wheel scrolls; the "Choose" and "Cancel" buttons at the bottom do
// what they say. Closing the picker's window cancels. A folder with nothing
// to offer shows "Nothing to choose" and any pick cancels.
//
// The picker is modal: while it is up, every key, text and pointer event
// goes to it (handle answers true) and the player's window hears none. The
// outcome is handed over from handle, on the thread that polls SDL's events
// (the main thread), never inside present; the window is gone before the
// completion runs, so the completion may present the next picker.
//
// The picker draws into a pixel buffer of its own, shown through one
// streaming texture of a software renderer, so that it runs under SDL's
// offscreen driver as well (which is how tests drive it, with injected
// events).
#pragma once

#include "host/ui/MediaPicker.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace host {

class Image;

class WindowMediaPicker final : public MediaPicker {
public:
    // The window's geometry, in pixels.
    static constexpr int kWidth = 480;
    static constexpr int kHeaderHeight = 28;
    static constexpr int kRowHeight = 20;
    static constexpr int kVisibleRows = 12;
    static constexpr int kFooterHeight = 32;
    static constexpr int kHeight = kHeaderHeight + kRowHeight * kVisibleRows + kFooterHeight;
    // The buttons of the footer: x ranges, inside the footer's height.
    static constexpr int kButtonTop = kHeaderHeight + kRowHeight * kVisibleRows + 6;
    static constexpr int kButtonHeight = 20;
    static constexpr int kCancelLeft = kWidth - 180;
    static constexpr int kChooseLeft = kWidth - 90;
    static constexpr int kButtonWidth = 80;
    // Colours (0xRRGGBB).
    static constexpr uint32_t kBackground = 0xF4F4F4;
    static constexpr uint32_t kSelectedRow = 0x3A6EA5;
    static constexpr uint32_t kText = 0x202020;

    WindowMediaPicker() = default;
    ~WindowMediaPicker() override;
    WindowMediaPicker(const WindowMediaPicker&) = delete;
    WindowMediaPicker& operator=(const WindowMediaPicker&) = delete;

    // Needs SDL's video started; false (no completion) when a picker is up
    // already or its window cannot be made.
    bool present(const MediaPickerRequest& request, Completion completion) override;
    void dismiss() override;

    // Takes one SDL event: true when the picker used it (every input event
    // while it is up).
    bool handle(const SDL_Event& event);

    bool isUp() const { return m_window != nullptr; }
    // The files offered, absolute, in the order shown.
    const std::vector<std::string>& entries() const { return m_entries; }
    // The selected row (-1 with nothing to choose) and the first row shown.
    int selected() const { return m_selected; }
    int firstShown() const { return m_first; }
    uint32_t windowId() const;
    // What the picker's window shows now (read back from its renderer).
    std::shared_ptr<const Image> windowContents() const;

    // The files of a folder a request offers: those whose media type is
    // one it asks for, by name.
    static std::vector<std::string> offeredFiles(const MediaPickerRequest& request);

private:
    void moveSelection(int to);
    // To the next row after the selected one (round the end) whose name
    // starts with the letter or digit, in either case.
    void jumpToInitial(char initial);
    void finish(bool picked);
    void redraw();
    void drawText(int x, int y, const std::string& text, uint32_t colour, int maxWidth);
    void fillRect(int x, int y, int width, int height, uint32_t colour);
    // The row under a window point, or -1.
    int rowAt(int x, int y) const;

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    std::vector<uint32_t> m_pixels;
    MediaPickerRequest m_request;
    Completion m_completion;
    std::vector<std::string> m_entries;
    int m_selected = -1;
    int m_first = 0;
};

}  // namespace host
