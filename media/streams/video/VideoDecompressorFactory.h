// Making decompressors: one per video stream, by the codec id of its
// messages, or one per embedded video character of a movie.
#pragma once

#include <cstdint>

class SObject;
class VideoDecompressor;
class VideoPlayerServices;

// Codec 2 gives a Sorenson H.263 decompressor, codecs 3 and 6 a screen video
// decompressor, codecs 4 and 5 a VP6 decompressor; every other id null.
VideoDecompressor* createVideoDecompressor(int32_t codecId, SObject* node, VideoPlayerServices* player, void* owner);
// Reads the codec id of the node's video character, makes its decompressor
// (no owner) and attaches it to the node; nothing for other codec ids.
void createEmbeddedVideoDecompressor(SObject* node, VideoPlayerServices* player);
// The stream's choice for a message of codecId: the current decompressor
// when one of its variants is that codec; otherwise the current one is
// deactivated, its owner cleared and the stream's count dropped, and a new
// one is made with owner (the stream holds one count on it). Null when the
// codec has no decoder.
VideoDecompressor* selectDecompressor(VideoDecompressor* current, int32_t codecId, SObject* node,
                                      VideoPlayerServices* player, void* owner);
