// The tests on the first bytes of loaded data that decide what a load
// carries: a SWF movie or text, a GIF or PNG image, or MPEG audio.
#pragma once

#include <cstdint>

// "FWS" or "CWS" at the start, ASCII case ignored (at least 3 bytes).
bool isSwfSignature(const uint8_t* data, int32_t length);
// "<?" at the start (at least 3 bytes).
bool isXmlPrologue(const uint8_t* data, int32_t length);
// "GIF87a" or "GIF89a" exactly.
bool isGifSignature(const uint8_t* data, int32_t length);
// The eight bytes of the PNG signature.
bool isPngSignature(const uint8_t* data, int32_t length);
// "RIFF" at the start, ASCII case ignored.
bool isRiffSignature(const uint8_t* data, int32_t length);

// Whether held-back sound data is MPEG audio: at some position p a frame
// header parses, and the frame fills the data exactly or a second frame
// header parses right after it. *resume (in and out) is where the scan
// starts: positions before it were rejected for good, so a scan over more
// data of the same load resumes at the first position left undecided for
// lack of bytes, with the same result as a scan from the start.
bool holdsMp3Frames(const uint8_t* data, int32_t length, int32_t* resume);
