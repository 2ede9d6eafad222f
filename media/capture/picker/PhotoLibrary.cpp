/*
 * Finds the photo folder, turns its picture files into images and writes new JPEG files into it. A
 * read loads the whole file, picks the JPEG or the PNG decoder by the leading bytes, and holds the
 * size in the header to the player's limits before any picture is decoded. Saving and the
 * availability test both ask folder() anew at each call, so a changed environment variable takes
 * effect at once. Nothing is cached, and failures come back as null or false.
 */
#include "media/capture/picker/PhotoLibrary.h"

#include "host/cg/Image.h"
#include "media/capture/picker/JpegErrorExit.h"
#include "player/core/security/SecurityPart.h"
#include "render/software/BitmapKinds.h"
#include "render/software/PNGReader.h"
#include "render/software/SBitmapCore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace PhotoLibrary {

namespace {

// Pictures are held to the player's bitmap limits of current content.
constexpr int kPictureRulesVersion = 10;

// The header of a JPEG file into *width and *height, and with pixels (of
// width × height × 4 bytes: B, G, R, 255) its picture as well; false when it
// is no JPEG file or its size is not the one given.
bool readJpeg(const uint8_t* bytes, unsigned long length, uint32_t* width, uint32_t* height, uint8_t* pixels)
{
    jpeg_decompress_struct info;
    JpegErrorExit trap;
    // The error handler has to be in place before jpeg_create_decompress, which can already report
    // an error through it.
    info.err = JpegErrorExit::install(&trap);
    // A libjpeg error in any call below comes back here by longjmp, so this one branch releases
    // the decoder for all of them.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, length);
    jpeg_read_header(&info, TRUE);
    // Without pixels the call only measures: the caller sizes its buffer from the result and calls
    // again with it.
    if (!pixels) {
        *width = info.image_width;
        *height = info.image_height;
        jpeg_destroy_decompress(&info);
        return true;
    }
    // Set between the header and the start, as jpeg_read_header fills in the default. This
    // libjpeg-turbo format writes alpha as 255, so the pixels are the same premultiplied or not.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    // The caller's buffer was sized from *width and *height, so a different output size must stop
    // here, before a row is written past its end.
    if (info.output_width != *width || info.output_height != *height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which moves the row along. At width 100,
        // scanline 3 starts at byte 1200.
        JSAMPROW row = pixels + size_t{info.output_scanline} * *width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Reads the file twice: once for its size, which is checked before memory is spent on it, then for
// the pixels.
std::shared_ptr<const host::Image> decodeJpeg(const std::vector<uint8_t>& bytes)
{
    uint32_t width = 0, height = 0;
    if (!readJpeg(bytes.data(), bytes.size(), &width, &height, nullptr) ||
        !CoreSecurityPart::isValidBitmapSizeFor(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                            kPictureRulesVersion))
        return nullptr;
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    if (!readJpeg(bytes.data(), bytes.size(), &width, &height, pixels.data()))
        return nullptr;
    return host::Image::create(width, height, host::PixelLayout::Argb32LittlePremultiplied, size_t{width} * 4,
                               std::move(pixels));
}

// The checks run in order: header, size limits, then the decode, so an oversized picture is turned
// away before its pixels are unpacked. Only a 32-bit result is passed on.
std::shared_ptr<const host::Image> decodePng(const std::vector<uint8_t>& bytes)
{
    SBitmapCore bitmap;
    PNGReader reader(bytes.data(), static_cast<int32_t>(bytes.size()), &bitmap, nullptr);
    if (!reader.readHeader() ||
        !CoreSecurityPart::isValidBitmapSizeFor(reader.width, reader.height, kPictureRulesVersion) ||
        !reader.decode(false) || bitmap.kind != kArgb32 || !bitmap.pixels)
        return nullptr;
    // The reader's words are premultiplied B, G, R, A in memory, rows top
    // down at its own stride.
    const auto width = static_cast<uint32_t>(bitmap.m_width);
    const auto height = static_cast<uint32_t>(bitmap.m_height);
    // rowBytes may be negative, and only its magnitude is the distance between rows.
    const size_t stride = static_cast<size_t>(bitmap.rowBytes < 0 ? -bitmap.rowBytes : bitmap.rowBytes);
    if (stride < size_t{width} * 4)
        return nullptr;
    // Rows are copied with their padding, which is why the image is given the stride and not width
    // * 4.
    std::vector<uint8_t> pixels(bitmap.pixels, bitmap.pixels + stride * height);
    return host::Image::create(width, height, host::PixelLayout::Argb32LittlePremultiplied, stride,
                               std::move(pixels));
}

bool readFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    // An empty file fails here too, so the decoders get at least one byte.
    if (error || size == 0 || size > kMaximumFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes->resize(size);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size)));
}

}  // namespace

std::string folder()
{
    for (const char* name : {"ZINTH_PHOTO_DIR", "XDG_PICTURES_DIR"}) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset, and the next one is tried.
        if (value && *value)
            return value;
    }
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/Pictures" : std::string();
}

bool available()
{
    const std::string path = folder();
    std::error_code error;
    // The error overload keeps is_directory from throwing; a folder that cannot be examined counts
    // as absent.
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::shared_ptr<const host::Image> readImage(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The PNG reader takes its length as an int32_t, so the size must fit one.
    if (!readFile(path, &bytes) || bytes.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    // JPEG files start with FF D8 FF. Everything else goes to the PNG reader, whose header check
    // rejects other formats.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return decodeJpeg(bytes);
    return decodePng(bytes);
}

bool saveJpeg(const std::vector<uint8_t>& bytes, std::string* path, std::string* error)
{
    const std::string where = folder();
    std::error_code made;
    // create_directories also returns false when the folder already exists, so it has failed only
    // when the error code is set as well.
    if (where.empty() || (!std::filesystem::create_directories(where, made) && made)) {
        *error = "no photo folder";
        return false;
    }
    // The first free name: O_EXCL makes two savers never share one.
    for (int number = 1; number <= 99999; ++number) {
        char name[32];
        // The number is padded to at least four digits: 7 gives /IMG_0007.jpg and 12345 gives
        // /IMG_12345.jpg.
        std::snprintf(name, sizeof name, "/IMG_%04d.jpg", number);
        const std::string candidate = where + name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only a taken name moves on to the next number. Another error, such as a missing
            // permission, would recur for each name and ends the save.
            if (errno == EEXIST)
                continue;
            *error = std::strerror(errno);
            return false;
        }
        size_t written = 0;
        while (written < bytes.size()) {
            // write may take fewer bytes than offered, so the loop goes on from what was written;
            // an interrupted call is repeated.
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        // Some file systems report a failed write only at close, so its result counts too. An
        // incomplete file is removed, not left in the album.
        const bool closed = ::close(fd) == 0;
        if (written != bytes.size() || !closed) {
            *error = "short write";
            ::unlink(candidate.c_str());
            return false;
        }
        *path = candidate;
        return true;
    }
    *error = "no free name";
    return false;
}

}  // namespace PhotoLibrary
