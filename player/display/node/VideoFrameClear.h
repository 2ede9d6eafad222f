// Clearing the picture a video node shows (the Video objects' clear of
// both script generations): the node's frame bitmap becomes transparent
// black and the node is drawn again. A frame a decoder presents itself (a
// direct video bitmap) is marked changed, so the decoder's own surface is
// told again. A node without a frame bitmap changes nothing.
#pragma once

class SObject;

void clearVideoFrame(SObject* node);
