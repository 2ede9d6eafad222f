/*
 * Runs a modal file list in its own SDL window. Presenting builds the window, renderer and
 * texture, filters the folder's files by media type and draws once; after that each SDL event
 * passed to the handler moves the selection, scrolls, or ends the picker. State changes are
 * followed by a full repaint of a CPU pixel buffer, which is uploaded to the texture and shown.
 * Both picking and cancelling go through one finishing step, which copies the result out, tears
 * everything down and then runs the completion, while a plain dismissal tears down without running
 * it.
 */
#include "host/frontend/PickerWindow.h"

#include "host/cg/Image.h"
#include "host/frontend/PickerFont.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace host {

namespace {

// Glyphs drawn at twice their cells' size, one blank column between.
constexpr int kScale = 2;
constexpr int kAdvance = (picker_font::kColumns + 1) * kScale;
constexpr int kGlyphHeight = picker_font::kRows * kScale;
constexpr int kMargin = 8;

constexpr uint32_t kHeader = 0xDADADA;
constexpr uint32_t kSelectedText = 0xFFFFFF;
constexpr uint32_t kButton = 0xC8C8C8;
constexpr uint32_t kMovieMark = 0x8A4B08;

// Decides what the modal picker withholds from the other window: handle answers true for these
// types even when it does nothing with them, while any other type, apart from the picker's own
// window events, is left to the caller.
bool isInputEvent(uint32_t type)
{
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: return true;
    default: return false;
    }
}

// The match is exact, and a request with an empty type list offers nothing.
bool offers(const MediaPickerRequest& request, const std::string& mediaType)
{
    return std::find(request.mediaTypes.begin(), request.mediaTypes.end(), mediaType) != request.mediaTypes.end();
}

// A path without a slash comes back whole, and one that ends in a slash gives an empty string, so
// callers that read the first character must test for that.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WindowMediaPicker::~WindowMediaPicker()
{
    dismiss();
}

// Filters without sorting, so the rows keep the order folderFiles gives.
std::vector<std::string> WindowMediaPicker::offeredFiles(const MediaPickerRequest& request)
{
    std::vector<std::string> offered;
    for (std::string& path : folderFiles(request.folder)) {
        // The type is read from the path before the string is moved out of the list.
        if (offers(request, mediaTypeForName(path)))
            offered.push_back(std::move(path));
    }
    return offered;
}

// The completion is stored only once window, renderer and texture all exist, so a false return
// means it was neither kept nor called.
bool WindowMediaPicker::present(const MediaPickerRequest& request, Completion completion)
{
    if (m_window || !SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    // A request for both kinds counts as pictures here; only one for movies alone gets the movie
    // wording. redraw applies the same test.
    const bool movies = offers(request, kMediaTypeMovie) && !offers(request, kMediaTypeImage);
    const char* title = movies ? "Choose a movie" : "Choose a picture";
    m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                SDL_WINDOW_SHOWN);
    if (!m_window)
        return false;
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    // RGB888 is 32-bit x, R, G, B: the buffer's words as written.
    m_texture = m_renderer ? SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                               kWidth, kHeight)
                           : nullptr;
    // One test covers both failures, since a missing renderer leaves the texture null too. dismiss
    // then frees whichever parts were made.
    if (!m_texture) {
        dismiss();
        return false;
    }
    // The buffer must have its full 480 x 300 words before redraw, because fillRect writes into it
    // by index and never grows it.
    m_pixels.assign(size_t{kWidth} * kHeight, kBackground);
    m_request = request;
    m_completion = std::move(completion);
    m_entries = offeredFiles(request);
    m_first = 0;
    m_selected = m_entries.empty() ? -1 : 0;
    redraw();
    return true;
}

// Works on a half-built picker and can be called repeatedly, since each handle is tested and then
// nulled. The completion is dropped without being called.
void WindowMediaPicker::dismiss()
{
    // The texture goes first because destroying a renderer also frees its textures, which would
    // leave this pointer dangling.
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    m_completion = nullptr;
    m_entries.clear();
    m_pixels.clear();
    m_selected = -1;
    m_first = 0;
}

// SDL does not use 0 as a window ID, so 0 means no picker is up.
uint32_t WindowMediaPicker::windowId() const
{
    return m_window ? SDL_GetWindowID(m_window) : 0;
}

// The path is copied into the outcome before dismiss empties the entries. With no valid selection
// the outcome keeps its default values, even when picked is true.
void WindowMediaPicker::finish(bool picked)
{
    MediaPickerOutcome outcome;
    if (picked && m_selected >= 0 && static_cast<size_t>(m_selected) < m_entries.size()) {
        outcome.cancelled = false;
        outcome.path = m_entries[static_cast<size_t>(m_selected)];
        outcome.mediaType = mediaTypeForName(outcome.path);
    }
    // Down before the outcome is handed over.
    Completion completion = std::move(m_completion);
    // The completion was moved to a local because dismiss clears the member. With m_window null by
    // the time it runs, a present call made inside it is not refused as a second picker.
    dismiss();
    if (completion)
        completion(outcome);
}

// Takes any target and clamps it, so callers need no range checks: Page Up from row 3 asks for -9
// and lands on 0. The list scrolls just far enough: with 12 rows shown from row 0, moving to row
// 12 makes row 1 the first shown.
void WindowMediaPicker::moveSelection(int to)
{
    if (m_entries.empty())
        return;
    const int last = static_cast<int>(m_entries.size()) - 1;
    m_selected = std::clamp(to, 0, last);
    // The selected row stays in view.
    if (m_selected < m_first)
        m_first = m_selected;
    else if (m_selected >= m_first + kVisibleRows)
        m_first = m_selected - kVisibleRows + 1;
    redraw();
}

void WindowMediaPicker::jumpToInitial(char initial)
{
    const size_t count = m_entries.size();
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // Starts one past the selection and tests the selected row last: with 5 entries and row 3
    // selected the order is 4, 0, 1, 2, 3. Repeated presses thus cycle through the matches. An
    // empty list skips the loop, so the modulo never divides by zero.
    for (size_t step = 1; step <= count; ++step) {
        const size_t row = (static_cast<size_t>(std::max(m_selected, 0)) + step) % count;
        const std::string name = baseName(m_entries[row]);
        if (!name.empty() && lower(name[0]) == lower(initial)) {
            moveSelection(static_cast<int>(row));
            return;
        }
    }
}

int WindowMediaPicker::rowAt(int x, int y) const
{
    // The list covers y 28 to 267; header and footer points give -1.
    if (x < 0 || x >= kWidth || y < kHeaderHeight || y >= kHeaderHeight + kRowHeight * kVisibleRows)
        return -1;
    // With m_first at 5, y = 70 gives (70 - 28) / 20 = 2, so row 7. The next line rejects blank
    // rows below a short list.
    const int row = m_first + (y - kHeaderHeight) / kRowHeight;
    return row < static_cast<int>(m_entries.size()) ? row : -1;
}

bool WindowMediaPicker::handle(const SDL_Event& event)
{
    if (!m_window)
        return false;
    const uint32_t mine = SDL_GetWindowID(m_window);
    if (event.type == SDL_WINDOWEVENT) {
        // Another window's events are refused, so that its owner can still handle its closing and
        // repainting.
        if (event.window.windowID != mine)
            return false;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            finish(false);
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            redraw();
        return true;
    }
    if (!isInputEvent(event.type))
        return false;
    switch (event.type) {
    case SDL_KEYDOWN:
        // Keys are not matched against the window ID, so they steer the picker even when the
        // player's window has the focus.
        switch (event.key.keysym.sym) {
        case SDLK_UP: moveSelection(m_selected - 1); break;
        case SDLK_DOWN: moveSelection(m_selected + 1); break;
        case SDLK_PAGEUP: moveSelection(m_selected - kVisibleRows); break;
        case SDLK_PAGEDOWN: moveSelection(m_selected + kVisibleRows); break;
        case SDLK_HOME: moveSelection(0); break;
        case SDLK_END: moveSelection(static_cast<int>(m_entries.size()) - 1); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: finish(true); break;
        case SDLK_ESCAPE: finish(false); break;
        default:
            // SDL's key codes for letters and digits equal their ASCII values, lower case for
            // letters, so the code can be narrowed to char.
            if ((event.key.keysym.sym >= SDLK_a && event.key.keysym.sym <= SDLK_z) ||
                (event.key.keysym.sym >= SDLK_0 && event.key.keysym.sym <= SDLK_9))
                jumpToInitial(static_cast<char>(event.key.keysym.sym));
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN: {
        // Clicks in the player's window are swallowed: the picker is modal.
        if (event.button.windowID != mine || event.button.button != SDL_BUTTON_LEFT)
            break;
        const int x = event.button.x;
        const int y = event.button.y;
        // The buttons are tested before the rows. A footer click that misses both falls through to
        // rowAt, which answers -1, and is swallowed.
        if (y >= kButtonTop && y < kButtonTop + kButtonHeight) {
            if (x >= kCancelLeft && x < kCancelLeft + kButtonWidth) {
                finish(false);
                break;
            }
            if (x >= kChooseLeft && x < kChooseLeft + kButtonWidth) {
                finish(true);
                break;
            }
        }
        const int row = rowAt(x, y);
        if (row < 0)
            break;
        moveSelection(row);
        // The row is selected first, so finish picks the one under the pointer. The first click of
        // a double click has already selected a row in the same way.
        if (event.button.clicks >= 2)
            finish(true);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.windowID != mine)
            break;
        // The largest first row that still fills the list: 30 entries give 18, and 12 or fewer
        // give 0, which stops scrolling.
        const int most = std::max(0, static_cast<int>(m_entries.size()) - kVisibleRows);
        // A positive wheel value scrolls towards the top. The selection stays put and may leave
        // the view until the next moveSelection brings it back.
        m_first = std::clamp(m_first - event.wheel.y, 0, most);
        redraw();
        break;
    }
    default: break;
    }
    return true;
}

// Clips to the buffer, so callers may pass rectangles that stick out. Taking the larger of left
// and right makes a rectangle beyond the left edge an empty range: x = -20 with width 10 gives
// left 0 and right -10.
void WindowMediaPicker::fillRect(int x, int y, int width, int height, uint32_t colour)
{
    const int left = std::max(x, 0);
    const int right = std::min(x + width, kWidth);
    const int top = std::max(y, 0);
    const int bottom = std::min(y + height, kHeight);
    for (int row = top; row < bottom; ++row)
        std::fill(m_pixels.begin() + row * kWidth + left, m_pixels.begin() + row * kWidth + std::max(left, right),
                  colour);
}

// Paints only the set bits of each glyph, so the background must be drawn first. Text is handled
// byte by byte, each byte taking one glyph cell.
void WindowMediaPicker::drawText(int x, int y, const std::string& text, uint32_t colour, int maxWidth)
{
    // Names wider than the room end in "..".
    const size_t room = static_cast<size_t>(std::max(0, maxWidth / kAdvance));
    std::string shown = text;
    // With room for 5 characters "holiday" becomes "hol..". Below 2 there is no space for the dots
    // and the text is simply cut.
    if (shown.size() > room)
        shown = room >= 2 ? shown.substr(0, room - 2) + ".." : shown.substr(0, room);
    for (size_t i = 0; i < shown.size(); ++i) {
        const uint8_t* columns = picker_font::glyph(static_cast<unsigned char>(shown[i]));
        const int left = x + static_cast<int>(i) * kAdvance;
        for (int column = 0; column < picker_font::kColumns; ++column) {
            for (int row = 0; row < picker_font::kRows; ++row) {
                // Each glyph byte is one column, its lowest bit the top row; a set bit becomes a 2
                // x 2 block.
                if (columns[column] & (1u << row))
                    fillRect(left + column * kScale, y + row * kScale, kScale, kScale, colour);
            }
        }
    }
}

// Repaints everything from the current state, back to front, so nothing drawn earlier has to be
// erased separately.
void WindowMediaPicker::redraw()
{
    if (!m_window)
        return;
    std::fill(m_pixels.begin(), m_pixels.end(), kBackground);
    fillRect(0, 0, kWidth, kHeaderHeight, kHeader);
    const bool movies = offers(m_request, kMediaTypeMovie) && !offers(m_request, kMediaTypeImage);
    const std::string folder = m_entries.empty() ? std::string("Nothing to choose")
                                                 : (movies ? "Movies in " : "Pictures in ") + baseName(m_request.folder);
    drawText(kMargin, (kHeaderHeight - kGlyphHeight) / 2, folder, kText, kWidth - 2 * kMargin);
    const int last = std::min(static_cast<int>(m_entries.size()), m_first + kVisibleRows);
    for (int row = m_first; row < last; ++row) {
        const int top = kHeaderHeight + (row - m_first) * kRowHeight;
        const bool selected = row == m_selected;
        if (selected)
            fillRect(0, top, kWidth, kRowHeight, kSelectedRow);
        const std::string& path = m_entries[static_cast<size_t>(row)];
        // Movies are marked with a square before their names.
        if (mediaTypeForName(path) == kMediaTypeMovie)
            fillRect(kMargin, top + 6, 8, 8, selected ? kSelectedText : kMovieMark);
        drawText(kMargin + 14, top + (kRowHeight - kGlyphHeight) / 2, baseName(path),
                 selected ? kSelectedText : kText, kWidth - 2 * kMargin - 14);
    }
    for (const auto& [left, label] : {std::pair{kCancelLeft, "Cancel"}, std::pair{kChooseLeft, "Choose"}}) {
        fillRect(left, kButtonTop, kButtonWidth, kButtonHeight, kButton);
        // The 6 is the length of both labels, "Cancel" and "Choose"; a label of another length
        // would sit off centre.
        drawText(left + (kButtonWidth - 6 * kAdvance) / 2, kButtonTop + (kButtonHeight - kGlyphHeight) / 2, label,
                 kText, kButtonWidth);
    }
    // The pitch is in bytes: 480 pixels of 4 bytes each.
    SDL_UpdateTexture(m_texture, nullptr, m_pixels.data(), kWidth * 4);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
}

// Null when no picker is up or the read fails. The pixels come from the renderer, not from
// m_pixels, so the result also covers the texture upload and copy.
std::shared_ptr<const Image> WindowMediaPicker::windowContents() const
{
    if (!m_renderer)
        return nullptr;
    const size_t rowBytes = size_t{kWidth} * 4;
    std::vector<uint8_t> pixels(rowBytes * kHeight);
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), static_cast<int>(rowBytes)) !=
        0)
        return nullptr;
    return Image::create(kWidth, kHeight, PixelLayout::Xrgb32Little, rowBytes, std::move(pixels));
}

}  // namespace host
