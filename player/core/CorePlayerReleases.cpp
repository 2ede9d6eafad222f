// The release half of records a movie's nodes and timelines own while the
// player made (or will make) them: each gives back exactly what its maker
// took, once, so that nothing a movie made is leaked or freed twice.
#include "player/core/CorePlayer.h"
#include "render/software/JpegReader.h"
#include "render/software/SBitmapCore.h"

// A video node's own bitmap: the frame source it shows goes first (the
// bitmap holds a count of it), then the node's use of the bitmap. A bitmap
// that a script's BitmapData also uses (drawn from the video) lives on with
// that use; one without another user is freed here.
void CorePlayer::destroyBitmap(SBitmapCore* bitmap)
{
    if (!bitmap)
        return;
    bitmap->setVideoDecompressor(nullptr);
    bitmap->releaseUser();
}

// A movie's JPEGTables decoder: the shared reader its DefineBits bitmaps are
// decoded with, freed with the movie's data.
void CorePlayer::destroyJpegTables(void* tables)
{
    delete static_cast<JpegReader*>(tables);
}
