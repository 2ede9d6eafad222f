/*
 * Reads the box structure of an MP4 source into tracks, sample tables, codec settings, tags and
 * chapters. parse() prepares the state and hands over to walk(), which steps from box to box and
 * passes each one that is not a container to handleBox() and its readers. Their Step result says
 * whether to go on, leave the enclosing container or give up. The member stopped marks input that
 * is refused for good, while a false result without it leaves room for another parse once more
 * data has arrived. Order inside the file matters: mvhd supplies the first timescale of later
 * tracks, and tkhd supplies the matrix that stsd needs for the displayed size.
 */
#include "media/streams/files/MP4File.h"

#include "media/streams/files/BaseIO.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kMoov = fourCC("moov");
constexpr uint32_t kTrak = fourCC("trak");
constexpr uint32_t kMdia = fourCC("mdia");
constexpr uint32_t kMinf = fourCC("minf");
constexpr uint32_t kStbl = fourCC("stbl");
constexpr uint32_t kUdta = fourCC("udta");
constexpr uint32_t kMeta = fourCC("meta");
constexpr uint32_t kAvcC = fourCC("avcC");
constexpr uint32_t kEsds = fourCC("esds");
constexpr uint32_t kMp4a = fourCC("mp4a");
constexpr uint32_t kAvc1 = fourCC("avc1");
constexpr uint32_t kData = fourCC("data");

// The block size of the bulk table reads and of the description scans.
constexpr int32_t kScanWindow = 65536;

// Indexed by the 4-bit frequency index of an AAC configuration. Index 15 announces an explicit
// frequency, which readAacConfig() reads itself, so its zero here is not looked up; indices 12 to
// 14 yield a rate of 0.
const uint32_t kAacFrequencies[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                      16000, 12000, 11025, 8000,  0,     0,     0,     0};

bool isVisualFormat(uint32_t f)
{
    return f == fourCC("VP60") || f == fourCC("VP61") || f == fourCC("VP62") || f == fourCC("VP6F") ||
           f == fourCC("VP6A") || f == fourCC("H264") || f == fourCC("h264") || f == kAvc1;
}

// Needs four readable bytes at p. Each byte is widened before the shift, because a plain byte
// promotes to signed int and a value of 0x80 or more shifted by 24 would not fit there.
uint32_t readBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint64_t readBE64(const uint8_t* p)
{
    return (uint64_t(readBE32(p)) << 32) | readBE32(p + 4);
}

}  // namespace

// The reading state of one walk: the source, the box being handled and
// whether a read came back short (its value then counts as 0).
struct MP4File::Walk {
    BaseIO* source = nullptr;
    // Kept by arithmetic, so it moves on by the requested amount even when a read or seek fails.
    // walk() sets it from the source again at the start of each turn.
    int64_t at = 0;        // the position the walk's reads have reached
    int64_t boxStart = 0;
    int64_t boxEnd = 0;
    // Sticky: once set it survives later good reads and seeks. Readers can therefore fetch several
    // fields and check once at the end.
    bool shortRead = false;

    uint64_t u(int n)
    {
        bool error = false;
        const uint64_t value = ISOFile::readUInt(source, n, &error);
        at += n;
        if (error)
            shortRead = true;
        return value;
    }
    // A failed skip does not set shortRead; it shows in the return value or in the next read.
    bool skip(int64_t n)
    {
        if (n == 0)
            return true;
        int64_t moved = 0;
        const bool ok = source->seek(n, BaseIO::kFromCurrent, &moved);
        at += n;
        return ok;
    }
    bool seekTo(int64_t position)
    {
        at = position;
        return source->seekTo(position, BaseIO::kFromStart);
    }
    // Payload bytes of the box not yet read.
    int64_t left() const { return boxEnd - at; }
    // Reads a full box's version and flags; true when the version is 0, the
    // only layout these tables are read in.
    bool versionZero()
    {
        // For another version just this one byte is consumed. Callers may return at once, since
        // walk() seeks to the end of the box afterwards.
        if (u(1) != 0)
            return false;
        skip(3);
        return true;
    }
    // Reads count bytes at once; a short read zero-fills the rest.
    void bytes(uint8_t* out, int64_t count)
    {
        int64_t done = 0;
        while (done < count) {
            // The source takes a 32-bit length, so large requests go out in steps of at most 1
            // GiB.
            const int32_t step = int32_t(std::min<int64_t>(count - done, 1 << 30));
            int32_t got = 0;
            if (!source->read(out + done, step, &got) || got < 0)
                got = 0;
            done += got;
            if (got < step) {
                std::memset(out + done, 0, size_t(count - done));
                shortRead = true;
                break;
            }
        }
        at += count;
        // After a short read the source stands before at; this seek brings both back to the same
        // position. For example, with 100 bytes asked for and 60 received, the source has to move
        // the other 40.
        if (done < count)
            source->seekTo(at, BaseIO::kFromStart);
    }
};

MP4File::MP4File()
{
    reset();
}

MP4File::~MP4File()
{
    reset();
}

// Clears the results and the stopped flag alike, so it is also the way to make an object usable
// again after refused input.
void MP4File::reset()
{
    for (uint32_t i = 0; i < kMaxTracks; ++i)
        tracks[i] = Track();
    for (uint32_t i = 0; i < kMaxTags; ++i)
        tags[i] = Tag();
    pdinCount = 0;
    pdinEntries = {};
    chapterCount = 0;
    chapters = {};
    freeBuffer();
    stopped = complete = aacSeen = avcSeen = videoSeen = audioSeen = dataSeen = textSeen = imageSeen = false;
    avcProfile = avcLevel = aacObjectType = 0;
    videoWidth = videoHeight = 0;
    tagCount = trackCount = 0;
    movieTimescale = 0;
    movieDuration = 0;
    messageTotal = 0;
    moovPosition = 0;
    limit = 0;
    currentDescription = nullptr;
}

bool MP4File::parse(BaseIO* source, int64_t limit_, int64_t end)
{
    // A refusal holds until reset() is called, even for a new top-level parse.
    if (stopped)
        return false;
    // With end == -1 the source is read from position 0 into cleared state. With any other end the
    // walk starts at the source's current position and adds to what earlier calls stored.
    const bool topLevel = end == -1;
    if (topLevel) {
        reset();
        if (!source->seekTo(0, BaseIO::kFromStart) || !source->getSize(&end))
            return false;
    }
    // Serves as the expected length of the complete file; a negative value means it is unknown,
    // and the checks against it are then off.
    limit = limit_;
    return walk(source, end, topLevel);
}

// The box walk. Container boxes open a frame of their own (at most
// kMaxContainerDepth at once) instead of a nested call, so the machine's
// stack never grows with the file's nesting.
bool MP4File::walk(BaseIO* source, int64_t end, bool topLevel)
{
    struct Frame {
        int64_t end;
        uint32_t type;
    };
    // One frame more than the depth limit, because frame 0 stands for the level the caller asked
    // for and is no container itself.
    Frame frames[kMaxContainerDepth + 1];
    int depth = 0;
    frames[0] = {end, 0};
    Walk w;
    w.source = source;
    // Running out of boxes at the top level succeeds only if a moov was read to its end. A walk
    // over a given range has no such condition.
    auto finishLevel = [&]() { return topLevel ? complete : true; };
    // Whether the whole file is present: a failure that cannot heal with
    // more data then makes the file invalid instead of "try again later".
    auto wholeFilePresent = [&]() {
        int64_t size = -1;
        return limit >= 0 && source->getSize(&size) && size >= limit;
    };

    for (;;) {
        int64_t pos = 0;
        if (!source->tell(&pos))
            return false;
        w.at = pos;
        Frame& frame = frames[depth];
        // The expected end is reached and no moov has turned up, so more data cannot help.
        // moovPosition is taken behind a box header and is thus at least 8 once a moov is found,
        // which leaves 0 free to mean none.
        if (limit >= 0 && pos >= limit - 1 && moovPosition == 0) {
            stopped = true;
            if (depth == 0)
                return finishLevel();
            return false;
        }
        if (pos >= frame.end) {
            if (depth == 0)
                return finishLevel();
            // A container ends.
            const Frame closed = frames[depth--];
            if (closed.type == kMoov) {
                // The total is checked when moov closes, because by then the tables of its tracks
                // have been read.
                countMessages();
                if (messageTotal >= kMessageLimit) {
                    if (wholeFilePresent())
                        stopped = true;
                    return false;
                }
                // The walk ends with moov; boxes behind it are not visited.
                complete = true;
                return true;
            }
            // An avcC or esds box met after this track must not write into one of its
            // descriptions.
            if (closed.type == kTrak)
                currentDescription = nullptr;
            // The position may lie beyond the container's end. A meta box of just 8 bytes is an
            // example: the skip over its version and flags lands 4 bytes too far, and this seek
            // returns to the true end.
            w.seekTo(closed.end);
            continue;
        }

        // The box header.
        w.boxStart = pos;
        w.boxEnd = frame.end;  // until the size is known
        uint64_t size = w.u(4);
        // An unreadable size joins the path for size 0, where the flag tells the two cases apart
        // again.
        if (w.shortRead)
            size = 0;
        if (size == 0) {
            // The box runs to the end: the level is finished. A size that
            // could not be read inside a container is a short read there.
            const bool wasShort = w.shortRead;
            // Inside a container this makes the next turn find the frame at its end and close it.
            if (!source->seekTo(frame.end, BaseIO::kFromStart))
                return false;
            if (depth == 0)
                return finishLevel();
            if (wasShort)
                return false;
            continue;
        }
        const uint32_t type = uint32_t(w.u(4));
        if (w.shortRead)
            return false;
        int64_t headerLength = 8;
        // A size of 1 means that the real size follows the type as a 64-bit number, which makes
        // the header 16 bytes long.
        if (size == 1) {
            size = w.u(8);
            if (w.shortRead)
                return false;
            if (int64_t(size) < 0) {
                stopped = true;
                return false;
            }
            headerLength = 16;
        }
        // A box shorter than its own header would never move the walk on,
        // and a child reaching past its container is no valid file.
        // A box ending beyond 2^63 can never be valid either.
        if (int64_t(size) < headerLength || int64_t(size) > INT64_MAX - pos ||
            (depth > 0 && int64_t(size) > frame.end - pos)) {
            stopped = true;
            return false;
        }
        // At depth 0 this may lie past the data present, for instance behind media data still
        // being loaded. Then either the seek to it fails or the next turn ends the level.
        w.boxEnd = pos + int64_t(size);

        // Containers.
        if (type == kMoov || type == kTrak || type == kMdia || type == kMinf || type == kStbl || type == kUdta ||
            type == kMeta) {
            if (type == kMoov) {
                moovPosition = uint64_t(w.at);
                int64_t available = -1;
                // A moov is entered only when all of it is present. With a limit of 1000, a moov
                // ending at 900 while 500 bytes are there returns false and can be tried again;
                // one ending at 1200 can never fit and sets stopped.
                if (!source->getSize(&available) || available < w.boxEnd) {
                    if (limit >= 0 && w.boxEnd > limit)
                        stopped = true;
                    return false;
                }
            }
            if (type == kTrak) {
                if (trackCount == kMaxTracks) {
                    if (wholeFilePresent())
                        stopped = true;
                    return false;
                }
                Track& track = tracks[trackCount++];
                // A default until the track's own mdhd replaces it. It is 0 when no mvhd came
                // before this track.
                track.timescale = movieTimescale;
                track.descriptionIndex = -1;
            }
            // meta carries a version and flags ahead of its children, unlike the other containers
            // here.
            if (type == kMeta)
                w.skip(4);
            // A container below the depth limit is stepped over whole: its contents are ignored,
            // and the walk goes on behind it.
            if (depth < kMaxContainerDepth) {
                frames[++depth] = {w.boxEnd, type};
                if (w.shortRead)
                    return false;
                // The source already stands at the first child, so the next turn reads that
                // child's header against the new frame.
                continue;
            }
            if (!w.seekTo(w.boxEnd))
                return false;
            continue;
        }

        const Step step = handleBox(w, type);
        if (step == Step::Fail)
            return false;
        // Finish gives up the rest of the enclosing container, not just this box; its remaining
        // siblings are not read.
        if (step == Step::Finish) {
            if (depth == 0)
                return finishLevel();
            if (w.shortRead || !w.seekTo(frame.end))
                return false;
            continue;  // the container closes on the next turn
        }
        // The readers may stop anywhere inside their box or run past its end; this seek puts the
        // walk back on the next box boundary.
        if (!w.seekTo(w.boxEnd))
            return false;
        if (w.shortRead) {
            if (depth == 0)
                return finishLevel();
            return false;
        }
    }
}

// Picks the reader for a box that is no container. Boxes that belong to a track set stopped when
// no track is open, and unknown types return Next so that walk() skips them.
MP4File::Step MP4File::handleBox(Walk& w, uint32_t type)
{
    auto stop = [&]() {
        stopped = true;
        return Step::Fail;
    };
    Track* track = currentTrack();
    switch (type) {
    case fourCC("mvhd"): {
        // A nonzero timescale doubles as the sign that an mvhd has been read, so a second one is
        // refused.
        if (movieTimescale != 0)
            return stop();
        const uint32_t version = uint32_t(w.u(1));
        if (version == 0) {
            // Passes the 3 flag bytes and two 4-byte times. Version 1 has 8-byte times, hence 19
            // there.
            w.skip(11);
            movieTimescale = uint32_t(w.u(4));
            if (movieTimescale)
                movieDuration = w.u(4);
        } else if (version == 1) {
            w.skip(19);
            movieTimescale = uint32_t(w.u(4));
            if (movieTimescale)
                movieDuration = w.u(8) & 0xFFFFFFFFu;
        }
        return Step::Next;
    }
    case fourCC("tkhd"): {
        if (!track)
            return stop();
        const uint32_t version = uint32_t(w.u(1));
        w.skip(3);
        // Creation and modification time, track id, a reserved word and the duration: 20 bytes
        // with 32-bit times, 32 with 64-bit ones.
        if (version == 0)
            w.skip(20);
        else if (version == 1)
            w.skip(32);
        else
            return Step::Next;
        // Reserved bytes, layer, alternate group and volume lie between the duration and the
        // matrix.
        w.skip(16);
        for (int i = 0; i < 9; ++i)
            track->matrix[i] = int32_t(uint32_t(w.u(4)));
        return Step::Next;
    }
    case fourCC("mdhd"): {
        // The duration marks an mdhd as read. One that gave a duration of 0 leaves the mark unset,
        // so a later mdhd is still accepted.
        if (!track || track->duration != 0)
            return stop();
        const uint32_t version = uint32_t(w.u(1));
        if (version == 0) {
            w.skip(11);
            track->timescale = uint32_t(w.u(4));
            if (track->timescale) {
                track->duration = w.u(4);
                if (track->duration) {
                    track->language = uint16_t(w.u(2));
                    // tableCount goes up once each for mdhd, stsd, stts, stsc, the chunk offsets
                    // and stsz, so a track with all of them reaches 6. The optional ctts and stss
                    // do not count.
                    track->tableCount += 1;
                }
            }
        } else if (version == 1) {
            w.skip(19);
            track->timescale = uint32_t(w.u(4));
            if (track->timescale) {
                track->duration = w.u(8);
                // Durations are also handled as signed numbers, so one with the top bit set is
                // refused.
                if (int64_t(track->duration) < 0)
                    return stop();
                if (track->duration) {
                    track->language = uint16_t(w.u(2));
                    track->tableCount += 1;
                }
            }
        }
        return Step::Next;
    }
    case fourCC("stsd"):
        return readDescriptions(w);
    case fourCC("stts"):
    case fourCC("ctts"):
    case fourCC("stsc"):
    case fourCC("stco"):
    case fourCC("co64"):
    case fourCC("stss"):
        return readTable(w, type);
    case fourCC("stsz"):
        return readSizes(w);
    case kAvcC:
        return readAvcConfig(w);
    case kEsds:
        return readAacConfig(w);
    case fourCC("pdin"):
        return readPdin(w);
    case fourCC("chpl"):
        return readChapters(w);
    case fourCC("ilst"):
        // An item needs at least its 8-byte header, and a full tag array leaves nothing to store.
        if (tagCount < kMaxTags && w.left() >= 8)
            return readItems(w);
        return Step::Next;
    case fourCC("titl"):
    case fourCC("dscp"):
    case fourCC("cprt"):
    case fourCC("auth"):
        return readAssetText(w, type);
    default:
        return Step::Next;
    }
}

MP4File::Step MP4File::readDescriptions(Walk& w)
{
    Track* track = currentTrack();
    if (!track || track->descriptionCount != 0) {
        stopped = true;
        return Step::Fail;
    }
    if (!w.versionZero())
        return Step::Next;
    const uint32_t count = uint32_t(w.u(4));
    if (w.shortRead)
        return Step::Fail;
    // Every entry has at least its 16-byte header: a count the box cannot
    // hold is refused before anything is allocated.
    if (count < 1 || count > kMaxDescriptions || uint64_t(count) * 16 > uint64_t(std::max<int64_t>(w.left(), 0))) {
        stopped = true;
        return Step::Fail;
    }
    // Sized once, before the loop, because currentDescription points into this vector and a later
    // resize would leave it dangling.
    track->descriptions.resize(count);
    track->descriptionCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t entryStart = w.at;
        SampleDescription& description = track->descriptions[i];
        currentDescription = &description;
        const uint64_t entrySize = w.u(4);
        // 16 bytes cover the size, the format, the reserved bytes and the data reference. The
        // upper bound keeps an entry within the stsd box.
        if (entrySize < 16 || int64_t(entrySize) > w.boxEnd - entryStart) {
            stopped = true;
            currentDescription = nullptr;
            return Step::Fail;
        }
        const Step step = readDescription(w, *track, description, uint64_t(entryStart), entrySize);
        if (step != Step::Next) {
            currentDescription = nullptr;
            return step;
        }
        // The next entry starts where the declared size says, however much of this one was read.
        if (!w.seekTo(entryStart + int64_t(entrySize)))
            return Step::Fail;
    }
    currentDescription = nullptr;
    track->tableCount += 1;
    return Step::Next;
}

MP4File::Step MP4File::readDescription(Walk& w, Track& track, SampleDescription& d, uint64_t entryStart,
                                       uint64_t entrySize)
{
    d.format = uint32_t(w.u(4));
    if (!w.skip(4))
        return Step::Fail;
    // The format is followed by six reserved bytes and a 16-bit index. This read takes the last
    // two reserved bytes as its upper half, which is zero in a conforming file.
    d.dataReference = uint32_t(w.u(4));
    const uint32_t f = d.format;
    const int64_t entryEnd = int64_t(entryStart + entrySize);

    if (isVisualFormat(f)) {
        w.skip(16);
        track.isVideo = true;
        const int64_t width = int64_t(w.u(2));
        const int64_t height = int64_t(w.u(2));
        // The four factors that scale and rotate, as 16.16 fixed-point numbers; the translation
        // does not affect the size.
        const int64_t a = track.matrix[0], b = track.matrix[1], c = track.matrix[3], dd = track.matrix[4];
        // Rounded to nearest in 64 bits. A rotated or mirrored track has
        // negative sums; its displayed size is their magnitude.
        auto shown = [](int64_t sum) {
            const int64_t magnitude = sum < 0 ? -sum : sum;
            return uint32_t(std::min<int64_t>((magnitude + 32768) / 65536, 0xFFFFFFFF));
        };
        // Example: a quarter turn with a = 0, b = 65536, c = -65536 and dd = 0 turns 1920 x 1080
        // into sums of -1080 * 65536 and 1920 * 65536, so 1080 x 1920 is stored.
        d.width = shown(a * width + c * height);
        d.height = shown(b * width + dd * height);
        videoWidth = d.width;
        videoHeight = d.height;
        w.skip(8);
        const bool dataSizeZero = w.u(4) == 0;
        const bool oneFrame = w.u(2) == 1;
        w.skip(32);
        w.skip(2);
        const bool colourTable = w.u(2) == 0xFFFF;
        // An entry whose fixed fields differ from the expected layout is no error. It keeps its
        // format and size, but its children are not read and it does not mark the track as
        // supported.
        if (!dataSizeZero || !oneFrame || !colourTable) {
            currentDescription = nullptr;
            return Step::Next;
        }
        // 86 bytes have been used up by here: the 16-byte entry header and 70 bytes of visual
        // fields.
        const int64_t rest = int64_t(entrySize) - 86;
        // An avc1 entry says too little by itself: its track counts as supported once
        // readAvcConfig() has accepted an avcC box. The other formats need no such box.
        if (f == kAvc1) {
            if (rest >= 8)
                scanDescriptionChild(w, kAvcC, uint64_t(rest));
        } else {
            track.isSupported = true;
            videoSeen = true;
        }
        currentDescription = nullptr;
        // The scan returns nothing, so a refusal inside it is visible only through stopped.
        return stopped ? Step::Fail : Step::Next;
    }
    if (f == fourCC(".mp3") || f == kMp4a) {
        track.isAudio = true;
        const uint32_t version = uint32_t(w.u(2));
        w.skip(6);
        d.channels = uint32_t(w.u(2));
        d.sampleBits = uint32_t(w.u(2));
        w.skip(4);
        // 16.16 fixed point: 0xAC440000 gives 44100.
        d.sampleRate = double(uint32_t(w.u(4))) / 65536.0;
        // An MP3 track is marked only while no audio has been accepted yet. For mp4a the decision
        // is left to readAacConfig(), which sees the object type.
        if (f != kMp4a && !audioSeen) {
            audioSeen = true;
            track.isSupported = true;
        }
        int64_t rest = int64_t(entrySize) - 36;
        // Version 1 entries hold 16 more bytes before their children, so 52 instead of 36 are used
        // up.
        if (version == 1) {
            w.skip(16);
            rest = int64_t(entrySize) - 52;
        }
        if (f == kMp4a && rest > 0)
            scanDescriptionChild(w, kEsds, uint64_t(rest));
        return stopped ? Step::Fail : Step::Next;
    }
    if (f == fourCC("amf0") || f == fourCC("amf3")) {
        if (!dataSeen) {
            dataSeen = true;
            track.isSupported = true;
        }
        return Step::Next;
    }
    if (f == fourCC("text")) {
        track.isText = track.isSupported = true;
        textSeen = true;
        return Step::Next;
    }
    if (f == fourCC("tx3g")) {
        track.isText = track.isSupported = true;
        d.displayFlags = uint32_t(w.u(4));
        d.horizontalJustification = uint32_t(w.u(1));
        d.verticalJustification = uint32_t(w.u(1));
        d.backgroundColor = uint32_t(w.u(4));
        d.top = uint32_t(w.u(2));
        d.left = uint32_t(w.u(2));
        d.bottom = uint32_t(w.u(2));
        d.right = uint32_t(w.u(2));
        d.startChar = uint32_t(w.u(2));
        d.endChar = uint32_t(w.u(2));
        d.fontId = uint32_t(w.u(2));
        d.faceStyleFlags = uint32_t(w.u(1));
        d.fontSize = uint32_t(w.u(1));
        d.textColor = uint32_t(w.u(4));
        // The font table needs an 8-byte box header and a 2-byte count; with less than that left,
        // the description has no fonts.
        if (entryEnd - w.at >= 10) {
            w.skip(8);
            uint32_t fonts = uint32_t(w.u(2));
            // Each font takes at least three bytes of the description.
            fonts = uint32_t(std::min<int64_t>(fonts, std::max<int64_t>(entryEnd - w.at, 0) / 3));
            d.fonts.resize(fonts);
            d.fontCount = fonts;
            for (uint32_t i = 0; i < fonts; ++i) {
                d.fonts[i].fontId = uint32_t(w.u(2));
                const uint32_t nameLength = uint32_t(w.u(1));
                // The length byte allows up to 255, and the end of the entry may lower that
                // further.
                const uint32_t kept = uint32_t(std::min<int64_t>(nameLength, std::max<int64_t>(entryEnd - w.at, 0)));
                w.bytes(reinterpret_cast<uint8_t*>(d.fonts[i].name), kept);
                if (w.shortRead)
                    break;
            }
        }
        textSeen = true;
        return Step::Next;
    }
    if (f == fourCC("jpeg") || f == fourCC("png ") || f == fourCC("gif ")) {
        track.isSupported = true;
        imageSeen = true;
        return Step::Next;
    }
    return Step::Next;
}

// Finds the wanted child box in the rest of a sample description (its
// position is not fixed: extension boxes may come first) and reads it and the
// boxes after it. Only decoder configurations are read there; anything else
// is skipped. The source is left at the description's end.
void MP4File::scanDescriptionChild(Walk& w, uint32_t wanted, uint64_t rest)
{
    const int64_t start = w.at;
    const int64_t stop = start + int64_t(rest);
    int64_t found = -1;
    std::vector<uint8_t> window;
    for (int64_t p = start; p < stop && found < 0;) {
        // Windows overlap by 3 bytes so that a type code across a boundary is found: after a
        // window over offsets 0 to 65535 the next starts at 65533. The 3 extra bytes at the end
        // make the last step land exactly on stop. As count is at least 4, each turn moves
        // forward.
        const int64_t count = std::min<int64_t>(stop - p + 3, kScanWindow);
        window.resize(size_t(count));
        if (!w.seekTo(p))
            break;
        int32_t got = 0;
        if (!w.source->read(window.data(), int32_t(count), &got) || got < 4)
            break;
        for (int32_t i = 0; i + 4 <= got && p + i < stop; ++i) {
            if (readBE32(window.data() + i) == wanted) {
                found = p + i;
                break;
            }
        }
        if (got < count)
            break;
        p += count - 3;
    }
    // The match is on the type field, and the box begins with its size 4 bytes earlier.
    if (found >= 4) {
        int64_t at = found - 4;
        while (at + 8 <= stop && !stopped) {
            w.seekTo(at);
            const bool wasShort = w.shortRead;
            // Cleared so that the check below reflects this header alone. The old value is put
            // back afterwards, so damage among these children ends the scan without failing the
            // whole walk.
            w.shortRead = false;
            uint64_t size = w.u(4);
            const uint32_t type = uint32_t(w.u(4));
            int64_t header = 8;
            if (size == 1) {
                size = w.u(8);
                header = 16;
            }
            if (w.shortRead || int64_t(size) < header || int64_t(size) > stop - at) {
                w.shortRead = wasShort;
                break;
            }
            // The config readers measure with left(), so the walk's box has to be this child while
            // they run. The stsd bounds must come back afterwards, because readDescriptions()
            // checks its next entry against them.
            const int64_t savedStart = w.boxStart, savedEnd = w.boxEnd;
            w.boxStart = at;
            w.boxEnd = at + int64_t(size);
            Step step = Step::Next;
            if (type == kAvcC)
                step = readAvcConfig(w);
            else if (type == kEsds)
                step = readAacConfig(w);
            w.boxStart = savedStart;
            w.boxEnd = savedEnd;
            w.shortRead = wasShort;
            // With a description open, both config readers answer Finish or Fail, so the loop
            // continues only past boxes of other types.
            if (step != Step::Next)
                break;
            at += int64_t(size);
        }
    }
    w.seekTo(stop);
}

MP4File::Step MP4File::readAvcConfig(Walk& w)
{
    // With no open description there is nothing to fill in.
    if (!currentDescription)
        return Step::Finish;
    // The whole payload of the box is the decoder record, so offset and length are taken before
    // its first bytes are read.
    currentDescription->configOffset = uint64_t(w.at);
    currentDescription->configLength = uint32_t(std::clamp<int64_t>(w.left(), 0, 0xFFFFFFFF));
    const uint32_t b0 = uint32_t(w.u(1)), b1 = uint32_t(w.u(1));
    w.u(1);
    const uint32_t b3 = uint32_t(w.u(1));
    if (w.shortRead)
        return Step::Fail;
    // The first byte is the record's version, and 1 is the one accepted. The next three are
    // profile, compatibility flags and level.
    if (b0 != 1) {
        stopped = true;
        return Step::Fail;
    }
    avcProfile = b1;
    avcLevel = b3;
    if (!avcSeen) {
        Track* track = currentTrack();
        if (track)
            track->isSupported = true;
        avcSeen = videoSeen = true;
    }
    return Step::Finish;
}

// Follows the nested descriptors of an esds box: tag 3, then 4, then 5, whose content is the AAC
// configuration. An unexpected tag ends the reading without setting stopped, and the track is not
// marked as supported from here.
MP4File::Step MP4File::readAacConfig(Walk& w)
{
    Track* track = currentTrack();
    if (!track) {
        stopped = true;
        return Step::Fail;
    }
    if (!currentDescription)
        return Step::Next;
    if (!w.versionZero())
        return Step::Finish;
    // Descriptor lengths use up to four bytes, and a set top bit announces another one. The outer
    // lengths are not needed, so they are just passed over.
    auto skipLength = [&]() {
        for (int i = 0; i < 4 && !w.shortRead; ++i)
            if ((w.u(1) & 0x80) == 0)
                break;
    };
    if (w.u(1) == 3) {
        skipLength();
        w.skip(3);
    } else {
        w.skip(2);
    }
    if (w.u(1) != 4)
        return Step::Finish;
    skipLength();
    // Object type, stream type, buffer size and two bit rates of the decoder descriptor.
    w.skip(13);
    if (w.u(1) != 5)
        return Step::Finish;
    uint32_t configLength = 0;
    for (int i = 0; i < 4 && !w.shortRead; ++i) {
        const uint32_t b = uint32_t(w.u(1));
        // Seven bits per byte, highest first: 0x81 0x05 gives 1 * 128 + 5 = 133.
        configLength = (configLength << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
            break;
    }
    if (configLength >= 0x100000 || w.shortRead)
        return Step::Finish;
    currentDescription->configOffset = uint64_t(w.at);
    currentDescription->configLength = configLength;
    const uint32_t b0 = uint32_t(w.u(1)), b1 = uint32_t(w.u(1));
    // The configuration packs 5 bits of object type, 4 of frequency index and 4 of channels. The
    // bytes 0x12 0x10 give type 2, index 4 (44100 Hz) and 2 channels.
    aacObjectType = b0 >> 3;
    // For other object types the rate and channel count from the sample entry stay in place.
    if (aacObjectType != 1 && aacObjectType != 2 && aacObjectType != 5)
        return Step::Finish;
    const uint32_t index = ((b0 & 7) << 1) | (b1 >> 7);
    if (index == 15) {
        // The explicit frequency has 24 bits: 7 from b1, 8 each from c2 and c3, and the top bit of
        // c4. The channel bits follow it directly.
        const uint32_t c2 = uint32_t(w.u(1)), c3 = uint32_t(w.u(1)), c4 = uint32_t(w.u(1));
        currentDescription->sampleRate = double(((b1 & 0x7F) << 17) | (c2 << 9) | (c3 << 1) | (c4 >> 7));
        currentDescription->channels = (c4 >> 3) & 15;
    } else {
        currentDescription->sampleRate = kAacFrequencies[index];
        currentDescription->channels = (b1 >> 3) & 15;
    }
    if (!aacSeen) {
        track->isSupported = true;
        aacSeen = audioSeen = true;
    }
    return Step::Finish;
}

MP4File::Step MP4File::readTable(Walk& w, uint32_t type)
{
    Track* track = currentTrack();
    auto stop = [&]() {
        stopped = true;
        return Step::Fail;
    };
    if (!track)
        return stop();
    if (!w.versionZero())
        return Step::Next;
    const uint32_t count = uint32_t(w.u(4));
    if (w.shortRead)
        return Step::Fail;
    // An empty stss is meaningful, as it says that no sample is a sync sample. The other tables
    // must have entries.
    if ((count == 0 && type != fourCC("stss")) || count >= kTableCountLimit)
        return stop();
    uint32_t entryBytes = 0;
    bool present = false;
    switch (type) {
    case fourCC("stts"): entryBytes = 8; present = track->timeToSampleCount != 0; break;
    case fourCC("ctts"): entryBytes = 8; present = track->compositionCount != 0; break;
    case fourCC("stsc"): entryBytes = 12; present = track->chunkMapCount != 0; break;
    case fourCC("stco"): entryBytes = 4; present = track->chunkCount != 0; break;
    // Both offset tables fill the same vector, so a track may have either one but not both.
    case fourCC("co64"): entryBytes = 8; present = track->chunkCount != 0; break;
    default: entryBytes = 4; present = track->hasSyncTable; break;
    }
    if (present)
        return stop();
    // The table must lie within its box: checked before the allocation.
    const uint64_t tableBytes = uint64_t(count) * entryBytes;
    if (tableBytes > uint64_t(std::max<int64_t>(w.left(), 0)))
        return stop();
    std::vector<uint8_t> raw(static_cast<size_t>(tableBytes));
    // One bulk read replaces a source call per field. If it comes back short, the missing entries
    // decode as zeros and shortRead makes the walk fail afterwards.
    w.bytes(raw.data(), int64_t(tableBytes));
    const uint8_t* p = raw.data();
    switch (type) {
    case fourCC("stts"):
        track->timeToSample.resize(count);
        for (uint32_t i = 0; i < count; ++i, p += 8) {
            const uint32_t delta = readBE32(p + 4);
            // A duration with the top bit set would be a negative step, so it counts as 0.
            track->timeToSample[i] = {readBE32(p), (delta & 0x80000000u) ? 0 : delta};
        }
        track->timeToSampleCount = count;
        track->tableCount += 1;
        break;
    case fourCC("ctts"):
        track->composition.resize(count);
        for (uint32_t i = 0; i < count; ++i, p += 8)
            track->composition[i] = {readBE32(p), readBE32(p + 4)};
        track->compositionCount = count;
        break;
    case fourCC("stsc"): {
        // One element more than the table has: the closing entry starts at the highest chunk
        // number, so the last real run also has a successor. chunkMapCount leaves it out.
        track->chunkMap.resize(size_t(count) + 1);
        uint64_t samples = 0;
        for (uint32_t i = 0; i < count; ++i, p += 12) {
            // Chunk numbers in the file start at 1 and are stored from 0.
            track->chunkMap[i] = {readBE32(p) - 1, readBE32(p + 4), readBE32(p + 8)};
            // Adds one chunk's samples per entry, in 64 bits so that large values cannot wrap
            // around.
            samples += track->chunkMap[i].samplesPerChunk;
        }
        track->chunkMap[count] = {0xFFFFFFFFu, 0, 0};
        track->chunkMapCount = count;
        if (samples >= kSampleSizeLimit)
            return stop();
        track->tableCount += 1;
        break;
    }
    case fourCC("stco"):
    case fourCC("co64"):
        track->chunkOffsets.resize(count);
        for (uint32_t i = 0; i < count; ++i, p += entryBytes) {
            const uint64_t offset = entryBytes == 4 ? readBE32(p) : readBE64(p);
            // Offsets serve as signed positions, so one with the top bit set is refused.
            // chunkCount stays 0 in that case.
            if (int64_t(offset) < 0)
                return stop();
            track->chunkOffsets[i] = offset;
        }
        track->chunkCount = count;
        track->tableCount += 1;
        break;
    default:
        // A flag of its own, because an empty table also has a count of 0. Without an stss every
        // sample is a sync sample; with an empty one none is.
        track->hasSyncTable = true;
        track->syncSamples.resize(count);
        for (uint32_t i = 0; i < count; ++i, p += 4)
            track->syncSamples[i] = {readBE32(p), 0, 0};
        track->syncCount = count;
        break;
    }
    return Step::Next;
}

MP4File::Step MP4File::readSizes(Walk& w)
{
    Track* track = currentTrack();
    if (!track || track->sizeCount != 0) {
        stopped = true;
        return Step::Fail;
    }
    if (!w.versionZero())
        return Step::Next;
    const uint32_t sampleSize = uint32_t(w.u(4));
    const uint32_t sampleCount = uint32_t(w.u(4));
    if (w.shortRead)
        return Step::Fail;
    // The count is cut to the sizes the box really holds: 100 claimed with 200 bytes left gives
    // 50. It is normally 0 when all samples share one size, as no list follows then.
    const uint64_t n = std::min<uint64_t>(sampleCount, uint64_t(std::max<int64_t>(w.left(), 0)) / 4);
    if ((n == 0 && sampleSize == 0) || n > kMaxSampleSizes || sampleSize >= kSampleSizeLimit) {
        stopped = true;
        return Step::Fail;
    }
    // A shared size is stored as a single element, with sizeCount 1.
    if (sampleSize != 0) {
        track->sizeCount = 1;
        track->sizes.assign(1, sampleSize);
    } else {
        std::vector<uint8_t> raw(size_t(n) * 4);
        w.bytes(raw.data(), int64_t(raw.size()));
        track->sizes.resize(size_t(n));
        for (size_t i = 0; i < n; ++i)
            track->sizes[i] = readBE32(raw.data() + 4 * i);
        track->sizeCount = uint32_t(n);
    }
    track->tableCount += 1;
    return Step::Next;
}

// Reads ilst as items whose data children hold the values. A malformed item or child ends its loop
// quietly and does not set stopped, so bad tags do not make the file invalid.
MP4File::Step MP4File::readItems(Walk& w)
{
    while (tagCount < kMaxTags && w.left() >= 8) {
        const int64_t itemStart = w.at;
        const int64_t boxLeft = w.left();
        const uint64_t itemSize = w.u(4);
        const uint32_t key = uint32_t(w.u(4));
        if (w.shortRead || itemSize < 8 || int64_t(itemSize) > boxLeft)
            break;
        const int64_t itemEnd = itemStart + int64_t(itemSize);
        while (tagCount < kMaxTags && itemEnd - w.at >= 8) {
            const int64_t childStart = w.at;
            const uint64_t childSize = w.u(4);
            const uint32_t childType = uint32_t(w.u(4));
            if (w.shortRead || int64_t(childSize) > itemEnd - childStart)
                break;
            // The 8 header bytes are already behind, so going on still moves forward.
            if (childSize == 0)
                continue;
            if (childSize < 8)
                break;  // would never move on
            const int64_t childEnd = childStart + int64_t(childSize);
            if (childType == kData) {
                uint32_t dataType = uint32_t(w.u(4));
                // These two keys are read as text, whatever type the file gives.
                if (key == fourCC("egid") || key == fourCC("purl"))
                    dataType = 1;
                Tag& tag = tags[tagCount];
                // The slot counts as used only once tagCount goes up. A data type not handled
                // below leaves it to the next child, which clears it again here.
                tag = Tag();
                tag.key = key;
                tag.dataType = dataType;
                w.skip(4);
                // A child of just 8 bytes has no room for the type and locale read above, which
                // would make this -8.
                const int64_t bytesLeft = std::max<int64_t>(childEnd - w.at, 0);
                // Two unused bytes, then the number and the total: 00 00 00 03 00 0C is 3 of 12.
                if (dataType == 0 && (key == fourCC("disk") || key == fourCC("trkn")) && bytesLeft >= 6) {
                    w.skip(2);
                    tag.values[0] = uint32_t(w.u(2));
                    tag.values[1] = uint32_t(w.u(2));
                    tag.valueCount = 2;
                    tagCount += 1;
                } else if (dataType == 0 || dataType == 21) {
                    // Numbers are taken four bytes at a time, the last one possibly shorter: 6
                    // bytes become a 4-byte and a 2-byte value.
                    while (childEnd - w.at > 0 && tag.valueCount < kMaxTagValues) {
                        const int n = int(std::min<int64_t>(4, childEnd - w.at));
                        tag.values[tag.valueCount++] = uint32_t(w.u(n));
                    }
                    tagCount += 1;
                } else if (dataType == 1) {
                    const int64_t textLength = std::min<int64_t>(bytesLeft, 65535);
                    // The extra zero byte terminates the text even when it fills the whole length.
                    tag.text.assign(size_t(textLength) + 1, 0);
                    w.bytes(reinterpret_cast<uint8_t*>(tag.text.data()), textLength);
                    tagCount += 1;
                } else if (dataType == 13 || dataType == 14) {
                    // Image data beyond 4 MiB is cut off; the seek to childEnd passes over the
                    // rest.
                    tag.binaryLength = uint64_t(std::min<int64_t>(bytesLeft, 4194304));
                    tag.binaryData.resize(size_t(tag.binaryLength));
                    w.bytes(tag.binaryData.data(), int64_t(tag.binaryLength));
                    tagCount += 1;
                }
            }
            // Next is enough here: shortRead stays set, and walk() ends on it.
            if (w.shortRead)
                return Step::Next;
            w.seekTo(childEnd);
        }
        if (w.shortRead)
            return Step::Next;
        w.seekTo(itemEnd);
    }
    return Step::Next;
}

MP4File::Step MP4File::readAssetText(Walk& w, uint32_t type)
{
    if (tagCount >= kMaxTags)
        return Step::Next;
    if (!w.versionZero())
        return Step::Next;
    // These boxes hold one text each, with a language code in front, and share the tag array with
    // the ilst items.
    Tag& tag = tags[tagCount];
    tag = Tag();
    tag.dataType = 1;
    tag.key = type;
    tag.language = uint16_t(w.u(2));
    const int64_t textLength = std::clamp<int64_t>(w.left(), 0, 65535);
    tag.text.assign(size_t(textLength) + 1, 0);
    w.bytes(reinterpret_cast<uint8_t*>(tag.text.data()), textLength);
    tagCount += 1;
    if (w.shortRead) {
        // A cut-off text is dropped, leaving an empty string under the key. Fail without stopped
        // allows another parse with more data.
        tag.text.assign(1, 0);
        return Step::Fail;
    }
    return Step::Next;
}

MP4File::Step MP4File::readPdin(Walk& w)
{
    if (pdinCount != 0) {
        stopped = true;  // a second list: the walk goes on
        return Step::Next;
    }
    if (!w.versionZero())
        return Step::Next;
    const int64_t rest = w.left();
    // The list is pairs of 4-byte numbers without a count, so its length must divide by 8: 24
    // bytes are 3 entries. Another length means the box is ignored.
    if (rest < 0 || rest % 8 != 0)
        return Step::Next;
    const int64_t count = rest / 8;
    if (count < 1 || count > kMaxPdinEntries) {
        stopped = true;
        return Step::Fail;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(rest));
    w.bytes(raw.data(), rest);
    pdinEntries.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        pdinEntries[size_t(i)] = {readBE32(raw.data() + 8 * i), readBE32(raw.data() + 8 * i + 4)};
    pdinCount = uint32_t(count);
    return Step::Next;
}

MP4File::Step MP4File::readChapters(Walk& w)
{
    if (!currentTrack()) {
        stopped = true;
        return Step::Fail;
    }
    // The first chapter list wins; a later one is skipped without an error.
    if (chapterCount != 0)
        return Step::Next;
    if (!w.versionZero())
        return Step::Next;
    // The count is a single byte, so the allocation below is at most 255 chapters.
    const uint32_t count = uint32_t(w.u(1));
    if (w.shortRead)
        return Step::Fail;
    chapters.assign(count, Chapter());
    chapterCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t start = w.u(8);
        if (int64_t(start) < 0) {
            stopped = true;
            return Step::Fail;
        }
        chapters[i].startTime = start;
        const uint32_t titleLength = uint32_t(w.u(1));
        if (w.shortRead)
            return Step::Fail;
        // A title reaching past its box is refused for good, since more data would not change its
        // stated length.
        if (int64_t(titleLength) > w.left()) {
            stopped = true;
            return Step::Fail;
        }
        w.bytes(reinterpret_cast<uint8_t*>(chapters[i].title), titleLength);
        if (w.shortRead)
            return Step::Fail;
    }
    return Step::Next;
}
