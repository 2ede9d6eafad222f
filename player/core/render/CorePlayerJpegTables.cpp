// A movie's JPEG tables: the JPEGTables tag read once into a decoder that
// the movie's DefineBits images share, answered to the bitmap decoders, and
// freed exactly once: by the movie when it clears its data while the player
// lives, else by the player when it goes.
#include "player/classic/model/SParser.h"
#include "player/core/CorePlayer.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/JpegReader.h"

#include <unordered_set>

// A decoder over the tag's tables; none when the stream is not one the JPEG
// library accepts (nothing is left behind).
void* CoreSwfAnswers::readJpegTables(SParser& reader)
{
    auto* tables = new JpegReader();
    bool fatal = false;
    if (!tables->begin(&reader, &fatal)) {
        delete tables;
        return nullptr;
    }
    m_jpegTableReaders.insert(tables);
    return tables;
}

// The movie's decoder, freed with the movie's data.
void CoreSwfAnswers::destroyJpegTables(void* tables)
{
    auto* reader = static_cast<JpegReader*>(tables);
    m_jpegTableReaders.erase(reader);
    delete reader;
}

JpegReader* CoreRasterAnswers::movieJpegTables(ScriptPlayer* movie)
{
    return movie ? static_cast<JpegReader*>(movie->m_jpegTables) : nullptr;
}

void CoreRenderPart::releaseRemainingJpegTables()
{
    std::unordered_set<JpegReader*> remaining;
    remaining.swap(m_jpegTableReaders);
    for (JpegReader* reader : remaining)
        delete reader;
}
