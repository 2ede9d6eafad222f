/*
 * Assembles the form bytes around an uploaded file and serves the file itself piece by piece. The
 * boundary is the state shared by the content type, the header and the trailer, so it has to be
 * made before any of these is built. For the file, open comes first, then fill and the sender's
 * advanceChunk take turns: the chunk position tells fill whether bytes are still waiting or a new
 * read is due.
 */
#include "platform/filereference/MultipartUploadBody.h"

#include "platform/filereference/FileReference.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/UrlText.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/IntegerMixing.h"

#include <algorithm>

namespace {

constexpr const char* kDisposition = "Content-Disposition: form-data; name=\"";

// The text URL-decoded one character or escape at a time.
std::string decoded(const std::string& text, int version, bool codePage)
{
    // A decoder that does not move the cursor ends the loop, which would otherwise spin forever;
    // what was decoded up to there is kept.
    ZinthString out;
    const char* cursor = text.c_str();
    while (*cursor) {
        const char* next = urlDecodeComponent(cursor, out, version, false, false, false, codePage);
        if (next == cursor)
            break;
        cursor = next;
    }
    return std::string(out.buffer() ? out.buffer() : "", static_cast<size_t>(out.length()));
}

}  // namespace

MultipartUploadBody::~MultipartUploadBody()
{
    delete m_file;
    m_file = nullptr;
    contentType.clear();
    header.clear();
    trailer.clear();
    boundary.clear();
}

bool MultipartUploadBody::open(const std::string& path)
{
    delete m_file;
    m_file = m_fileManager ? m_fileManager->openForReading(ZinthFileString(path.c_str())) : nullptr;
    return m_file != nullptr;
}

bool MultipartUploadBody::setChunkSize(uint32_t n)
{
    const uint32_t size = std::min(n, kMaxChunkSize);
    // The position is left as it was. Since fill reads only once the position has reached the
    // chunk size, going from size 0 to 32768 with position 0 needs setChunkPosition(32768) before
    // the first read.
    if (size != m_chunkSize || (size && !m_chunk)) {
        m_chunk.reset(size ? new uint8_t[size] : nullptr);
        m_chunkSize = size;
    }
    return true;
}

uint32_t MultipartUploadBody::fill(uint32_t wanted)
{
    if (m_chunkPosition < m_chunkSize)
        return m_chunkSize - m_chunkPosition;
    const uint32_t count = std::min(wanted, m_chunkSize);
    int32_t read = 0;
    // End of file, a failed read, a missing file and a zero count all give 0, so the caller cannot
    // tell them apart here.
    if (!m_file || count == 0 || !m_file->read(m_chunk.get(), static_cast<int32_t>(count), &read) || read <= 0)
        return 0;
    // The bytes read sit at the end of the chunk, so the position the sender
    // starts from is where they begin.
    if (static_cast<uint32_t>(read) < m_chunkSize)
        std::copy_backward(m_chunk.get(), m_chunk.get() + read, m_chunk.get() + m_chunkSize);
    // With a 32768-byte chunk and 1000 bytes read, the position becomes 31768, and advancing by
    // 1000 brings it to the chunk size, which lets the next fill read.
    m_chunkPosition = m_chunkSize - static_cast<uint32_t>(read);
    return static_cast<uint32_t>(read);
}

void MultipartUploadBody::makeBoundary() { makeBoundaryAt(getElapsedMilliseconds()); }

void MultipartUploadBody::makeBoundaryAt(int32_t milliseconds)
{
    if (!boundary.empty())
        return;
    boundary.assign(10, '-');
    int32_t h = mixInt32(milliseconds);
    for (int round = 0; round < 10; ++round) {
        // Each round spends three bits, so ten rounds use bits 0 to 29 and the sign bits shifted
        // in are never used. Low bits 101 give a = 5: 'D' + 5, 'e' + 5 and '0' + 5, that is "Ij5".
        const char a = static_cast<char>(h & 7);
        boundary += static_cast<char>(((h & 1) ? 'D' : 'a') + a);
        boundary += static_cast<char>(((h & 2) ? 'F' : 'e') + a);
        boundary += static_cast<char>('0' + a);
        h >>= 3;
    }
}

std::vector<std::pair<std::string, std::string>> MultipartUploadBody::postVariables(const std::string& postData,
                                                                                     int version, bool codePage)
{
    std::vector<std::pair<std::string, std::string>> variables;
    size_t at = 0;
    while (at < postData.size()) {
        size_t end = postData.find('&', at);
        if (end == std::string::npos)
            end = postData.size();
        // The "=" is looked for within this pair only, so text without any
        // costs one pass, not one pass per pair.
        const auto pairEnd = postData.begin() + static_cast<std::ptrdiff_t>(end);
        const auto found = std::find(postData.begin() + static_cast<std::ptrdiff_t>(at), pairEnd, '=');
        const size_t equals = static_cast<size_t>(found - postData.begin());
        if (found != pairEnd) {
            // Splitting comes before decoding, so an escaped "&" or "=" stays inside its name or
            // value. "a=1&b=&c&d=x=y" yields a with "1" and d with "x=y".
            std::string name = decoded(postData.substr(at, equals - at), version, codePage);
            std::string value = decoded(postData.substr(equals + 1, end - equals - 1), version, codePage);
            if (!name.empty() && !value.empty())
                variables.emplace_back(std::move(name), std::move(value));
        }
        at = end + 1;
    }
    return variables;
}

void MultipartUploadBody::buildHeader(const FileReference& ref, int version, bool codePage)
{
    const std::string& b = boundary;
    const std::string name = ref.name.value_or("");
    header = "--" + b + "\r\n";
    header += std::string(kDisposition) + "Filename\"\r\n\r\n";
    // Each piece ends with the two dashes of the next delimiter and the next piece starts with the
    // bare boundary, so the chain holds with no variables at all.
    header += name + "\r\n--";
    // A private copy of the post data: the reference may change it later.
    const std::string postData = ref.postData;
    for (const auto& [variable, value] : postVariables(postData, version, codePage))
        header += b + "\r\n" + kDisposition + variable + "\"\r\n\r\n" + value + "\r\n--";
    header += b + "\r\n" + kDisposition + ref.uploadFieldName + "\"; filename=\"" + name + "\"\r\n";
    header += "Content-Type: application/octet-stream\r\n\r\n";
}

void MultipartUploadBody::buildTrailer()
{
    // The leading line break ends the file's bytes, which carry none of their own before the
    // delimiter.
    trailer = "\r\n--" + boundary + "\r\n" + kDisposition + "Upload\"\r\n\r\nSubmit Query\r\n--" + boundary + "--";
}
