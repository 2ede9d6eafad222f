// What the classic text field engine needs of the player and of its display
// node. The core player answers it later; tests answer it with fakes.
#pragma once

#include <cstdint>

class RichEdit;

class RichEditServices {
public:
    // The SWF version of the content that governs the field: the version of
    // the movie its node comes from, or the player's current version for a
    // measuring field; 0 when neither is known.
    virtual int contentVersion(const RichEdit& field) const = 0;
    // The player runs content of version 8 or later (float matrices).
    virtual bool playerIsVersion8OrLater() const = 0;
    // The language code of the field's embedded font named in its edit-text
    // record; 1 for device text or a font that cannot be found.
    virtual int fontLanguageCode(const RichEdit& field) const = 0;
    // The system's text encoding is a double-byte one (Japanese, Chinese,
    // Korean).
    virtual bool isDoubleByteSystem() const = 0;
    // The system's double-byte encoding marks this byte as the lead byte of
    // a two-byte character (false on a single-byte system).
    virtual bool isDbcsLeadByte(uint8_t byte) const = 0;

protected:
    ~RichEditServices() = default;
};
