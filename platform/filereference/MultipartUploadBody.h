// The body of a FileReference upload: the request's content type, the form
// bytes before the file ("header", the file's name part, one part per
// variable of the reference's post data and the opening of the file part)
// and after it ("trailer", the "Upload" part and the closing delimiter), and
// the file itself read through one reused chunk of at most 32768 bytes, so
// a file is never held whole in memory. An unencoded upload sends the raw
// bytes: header and trailer stay empty.
//
// One body serves one upload attempt on the sender's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CoreFileManager;
class FileReference;
class IZinthFileReadOnly;

class MultipartUploadBody {
public:
    static constexpr uint32_t kMaxChunkSize = 32768;
    static constexpr size_t kBoundaryLength = 40;

    explicit MultipartUploadBody(CoreFileManager* fileManager) : m_fileManager(fileManager) {}
    ~MultipartUploadBody();
    MultipartUploadBody(const MultipartUploadBody&) = delete;
    MultipartUploadBody& operator=(const MultipartUploadBody&) = delete;

    // Opens the file for reading and keeps it; false when it does not open.
    bool open(const std::string& path);
    // The chunk size becomes min(n, 32768); a new size gets a new buffer
    // (none for 0). Always true.
    bool setChunkSize(uint32_t n);
    // While the current chunk still holds bytes the sender has not taken,
    // answers how many and reads nothing; otherwise reads up to
    // min(wanted, chunk size) bytes into the chunk, the position becomes 0
    // and the answer is the count read (0 on a read failure or at the end).
    uint32_t fill(uint32_t wanted);

    // Ten dashes and ten groups of three characters mixed from the clock;
    // an existing boundary is kept.
    void makeBoundary();
    // makeBoundary over the given clock reading (the time the boundary
    // mixes; tests pass their own).
    void makeBoundaryAt(int32_t milliseconds);
    void setMultipartContentType() { contentType = "multipart/form-data; boundary=" + boundary; }
    void appendContentType(const std::string& text) { contentType += text; }
    void setContentType(const std::string& text) { contentType = text; }
    // The form bytes before the file, from the reference's name, post data
    // and upload field name; version and codePage are those of the content
    // whose post data is decoded.
    void buildHeader(const FileReference& ref, int version = 10, bool codePage = false);
    void buildTrailer();

    // The variables of URL-encoded post data, in order: a pair whose name
    // or value decodes to nothing (or has no "=") is left out.
    static std::vector<std::pair<std::string, std::string>> postVariables(const std::string& postData, int version,
                                                                          bool codePage);

    std::string contentType;
    std::string header;
    std::string trailer;
    std::string boundary;

    const uint8_t* chunk() const { return m_chunk.get(); }
    uint32_t chunkSize() const { return m_chunkSize; }
    uint32_t chunkPosition() const { return m_chunkPosition; }
    // The sender took count more bytes of the chunk.
    void advanceChunk(uint32_t count) { m_chunkPosition += count; }
    void setChunkPosition(uint32_t position) { m_chunkPosition = position; }

private:
    std::unique_ptr<uint8_t[]> m_chunk;
    uint32_t m_chunkSize = 0;
    uint32_t m_chunkPosition = 0;
    IZinthFileReadOnly* m_file = nullptr;
    CoreFileManager* m_fileManager;
};
