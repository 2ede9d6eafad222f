// The device's photo library and photo album: one folder of picture files.
// The folder is $ZINTH_PHOTO_DIR, else $XDG_PICTURES_DIR, else ~/Pictures;
// the library is there when the folder exists. Pictures are read as the
// picker hands them over (PNG through the player's PNG reader, JPEG through
// libjpeg-turbo) and saved as JPEG files under new names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {
class Image;
}

namespace PhotoLibrary {

// Picture files larger than this are not read.
constexpr uint64_t kMaximumFileBytes = 256u << 20;

// The folder (it may not exist); empty when no variable names one and there
// is no home folder.
std::string folder();
// The folder exists as a directory.
bool available();
// The picture at a path, premultiplied 32-bit pixels; none when it cannot be
// read or decoded, or it is larger than the player's bitmaps may be.
std::shared_ptr<const host::Image> readImage(const std::string& path);
// Writes the bytes to a new file "IMG_NNNN.jpg" of the folder (made when
// missing); its path in *path, or false with the reason in *error.
bool saveJpeg(const std::vector<uint8_t>& bytes, std::string* path, std::string* error);

}  // namespace PhotoLibrary
