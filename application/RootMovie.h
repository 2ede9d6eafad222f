// The application's movie, carried by the executable: the uncompressed SWF that the build
// writes from application/movie/ (tools/moviegen), held as read-only bytes. The platform
// player (CTPlayer::embeddedRootMovie) serves it for the URL of the descriptor's
// initialWindowContent instead of a file. An executable image of this platform has no named
// section to read with getsectdata: the bytes are a constant of the program instead, under the
// same answer (the bytes in place, never copied to a file) and the same 32-bit size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::aot::app {

// The movie's bytes, from the "FWS" signature to its last tag; the size fits 32 bits. The
// span stays valid for the life of the process.
std::span<const uint8_t> rootMovieSection();

}  // namespace tolvane::aot::app
