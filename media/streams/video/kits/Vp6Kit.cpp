/*
 * Decodes VP6 pictures, optionally with a second decoder whose luma plane serves as the alpha
 * plane. A picture is either decoded and shown at once, or decoded and held until it is shown or
 * dropped. vp6FinishFrame then links the alpha plane, settles the frame's size and can hand the
 * result to a bitmap or an upload callback. The alpha decoder must show its picture before that,
 * since the link points straight at its memory.
 */
#include "media/streams/video/kits/Vp6Kit.h"

#include "media/streams/video/kits/KitFrames.h"

struct Vp6Decoder : YUVImage {
    kitframes::DecodedFrames frames;
    // Borrowed: vp6DestroyDecoder leaves it alone, so it has to be unlinked with
    // vp6SetAlphaDecoder before it is destroyed.
    Vp6Decoder* alpha = nullptr;
    bool threaded = false;
    // The decoded picture's own size (the image's width and height are the
    // finished frame's).
    int32_t codedWidth = 0;
    int32_t codedHeight = 0;
};

Vp6Decoder* vp6CreateDecoder()
{
    auto* decoder = new Vp6Decoder();
    if (!decoder->frames.open(AV_CODEC_ID_VP6F, decoder)) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

void vp6DestroyDecoder(Vp6Decoder* decoder)
{
    if (!decoder)
        return;
    decoder->frames.close(decoder);
    delete decoder;
}

YUVImage* vp6Image(Vp6Decoder* decoder)
{
    return decoder;
}

void vp6SetOptions(Vp6Decoder* decoder, int32_t deblocking, bool threaded)
{
    if (!decoder)
        return;
    // 0 turns the filter off and any other value gives libavcodec's default, whereas in
    // h263SetOption it is 1 that turns it off.
    decoder->frames.context->skip_loop_filter = deblocking == 0 ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    decoder->threaded = threaded;
}

int32_t vp6ParseHeader(Vp6Decoder*, const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    // Byte 0: bit 7 set for inter frames, bit 0 a separate coefficient
    // partition. Byte 1 of a key frame: version (bits 7-3, at most 8),
    // profile (bits 2-1), interlacing (bit 0, not supported). A 16-bit
    // partition offset follows when the partition is separate or the profile
    // is 0; then the coded rows and columns and the displayed ones, in
    // macroblocks.
    if (!data || size < 2 || (data[0] & 0x80))
        return -1;
    const bool separate = (data[0] & 1) != 0;
    if ((data[1] >> 3) > 8 || (data[1] & 1))
        return -1;
    // Example: bytes 00 46 0F 14 start with version 8 and a non-zero profile in one partition, so
    // the size is at byte 2: 15 rows and 20 columns, a 320x240 picture. With a first byte of 01
    // the size would be at byte 4. Four bytes must follow from there, although the displayed pair
    // is not read.
    const int32_t at = separate || (data[1] & 0x06) == 0 ? 4 : 2;
    if (size < at + 4)
        return -1;
    const int32_t rows = data[at];
    const int32_t columns = data[at + 1];
    if (rows == 0 || columns == 0)
        return -1;
    if (width)
        *width = columns * 16;
    if (height)
        *height = rows * 16;
    return 0;
}

int32_t vp6Decode(Vp6Decoder* decoder, const uint8_t* data, int32_t size)
{
    if (!decoder || !decoder->frames.decode(data, size, -1, -1, decoder))
        return -1;
    // Kept apart because vp6FinishFrame may shrink the image's own size. A later finish of the
    // same picture is still measured against the full decoded size.
    decoder->codedWidth = decoder->width;
    decoder->codedHeight = decoder->height;
    return 0;
}

int32_t vp6DecodeHeld(Vp6Decoder* decoder, const uint8_t* data, int32_t size)
{
    return decoder && decoder->frames.decodeHeld(data, size, -1, -1) ? 0 : -1;
}

bool vp6ShowHeld(Vp6Decoder* decoder)
{
    if (!decoder || !decoder->frames.holdsPicture())
        return false;
    decoder->frames.showHeld(decoder);
    decoder->codedWidth = decoder->width;
    decoder->codedHeight = decoder->height;
    return true;
}

void vp6DropHeld(Vp6Decoder* decoder)
{
    if (decoder)
        decoder->frames.dropHeld();
}

void vp6SetAlphaDecoder(Vp6Decoder* decoder, Vp6Decoder* alpha)
{
    if (!decoder)
        return;
    // Remembered even when the plane cannot be linked yet; vp6FinishFrame tries again.
    decoder->alpha = alpha;
    // The alpha plane never points at a picture the alpha handle let go.
    const bool linked = alpha && alpha->hasPicture() && decoder->hasPicture() &&
                        alpha->codedWidth >= decoder->width && alpha->codedHeight >= decoder->height;
    if (decoder->planes)
        decoder->planes[YUVImage::kA] = linked ? alpha->planes[YUVImage::kY] : nullptr;
    decoder->aStride = linked ? alpha->yStride : 0;
}

bool vp6GetPlanes(Vp6Decoder* decoder, Vp6Planes* planes)
{
    if (!decoder || !planes || !decoder->hasPicture())
        return false;
    planes->y = decoder->planes[YUVImage::kY];
    planes->u = decoder->planes[YUVImage::kU];
    planes->v = decoder->planes[YUVImage::kV];
    planes->a = decoder->planes[YUVImage::kA];
    planes->yStride = decoder->yStride;
    planes->uvStride = decoder->uvStride;
    planes->aStride = decoder->aStride;
    planes->width = decoder->width;
    planes->height = decoder->height;
    return true;
}

int32_t vp6FinishFrame(Vp6Decoder* decoder, const PixelBufferDesc* destination, int32_t width, int32_t height,
                       IVideoBuffer* texture, Vp6UploadCallback upload)
{
    if (!decoder || !decoder->hasPicture())
        return -1;
    // A size of 0 or less means the coded size. A frame can be cropped but not enlarged: a 336x256
    // picture may be finished as 330x250, while 340x250 fails.
    const int32_t w = width > 0 ? width : decoder->codedWidth;
    const int32_t h = height > 0 ? height : decoder->codedHeight;
    if (w > decoder->codedWidth || h > decoder->codedHeight)
        return -1;
    Vp6Decoder* alpha = decoder->alpha;
    if (alpha) {
        // A missing or too small alpha picture fails the frame before the image is changed.
        if (!alpha->hasPicture() || alpha->codedWidth < w || alpha->codedHeight < h)
            return -1;
        decoder->planes[YUVImage::kA] = alpha->planes[YUVImage::kY];
        decoder->aStride = alpha->yStride;
    } else {
        decoder->planes[YUVImage::kA] = nullptr;
        decoder->aStride = 0;
    }
    decoder->width = w;
    decoder->height = h;
    // A destination wins over the texture. With neither, the call still leaves the image linked
    // and sized.
    if (destination)
        return YUVImage::convertFrameToBitmap(decoder, destination) == YUVImage::kConverted ? 0 : -1;
    if (texture && upload) {
        Vp6Planes planes;
        vp6GetPlanes(decoder, &planes);
        upload(texture, planes);
    }
    return 0;
}
