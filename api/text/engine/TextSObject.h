// The display node of a text-engine line (character 0xFFF1, kind 14). The
// line object (TextLineObject) holds the shaped runs; the node answers the
// display list's bounds queries from the line's rectangles, keeps the text
// device it draws device-font runs with, and reports the memory it holds.
#pragma once

#include "player/display/node/SObject.h"
#include "text/classic/CTEDevice.h"

#include <cstdint>

class DisplayPlayer;

namespace tolvane {

class TextLineObject;

class TextSObject final : public SObject {
public:
    // What a fresh node holds, whatever the host's object sizes: the figure
    // script reads through the line's memory accounting.
    static constexpr uint64_t kBaseMemoryUsage = 396;

    TextSObject(DisplayPlayer* player, TextLineObject* line);
    ~TextSObject() override;

    // The node of a line node (null for any other node).
    static TextSObject* of(SObject* node);

    TextLineObject* line() const;
    void setLine(TextLineObject* line) { m_line = line; }
    CTEDevice& device() { return m_device; }

    // The line's ink bounds, in twips.
    void calcCharacterBounds(bool shapeBounds, SRECT* out) override;
    void calcTextBounds(SRECT* out) override;
    // The line's logical bounds, in twips.
    void getLogicalBounds(SRECT* out) const;
    // The ink bounds under m.
    void calcTransformedBounds(const MATRIX& m, SRECT* out) override;

    // Device-font runs draw through the text device: the line asks for
    // outlines of every glyph under scaling mode 3.
    bool hasDeviceGlyphs() const;
    bool hasOutlineGlyphs() const;

    uint64_t memoryUsage() const;

    // The line's device-font glyphs (every glyph under scaling mode 3) as
    // fill edges on the node's edge list, in software.
    void draw(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly, bool asMask) override;

private:
    CTEDevice m_device;
    TextLineObject* m_line;  // not owned: the line owns the node
};

// Makes placement build line nodes of this class (run when the text engine
// is linked in).
void installTextLineNodeAnswers();

}  // namespace tolvane
