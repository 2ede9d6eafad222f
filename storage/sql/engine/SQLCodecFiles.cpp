#include "storage/sql/engine/SQLCodecFiles.h"

#include "storage/sql/engine/PageCodec.h"
#include "storage/sql/engine/SQLEngine.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// What the codec's functions need of a connection beyond its public face.
struct SQLCodecAccess {
    static sqlite3* handle(SQLDatabase* database) { return database ? database->m_db : nullptr; }
    static bool interrupted(SQLDatabase* database) { return database->m_interruptRequested.load(); }
    static void clearInterrupt(SQLDatabase* database) { database->m_interruptRequested.store(false); }
    static int keepResult(SQLDatabase* database, int resultCode)
    {
        if (resultCode != SQLITE_OK) {
            sqlite3_mutex* mutex = sqlite3_db_mutex(database->m_db);
            sqlite3_mutex_enter(mutex);
            database->m_lastResult = resultCode;
            database->m_errorNoted.store(true, std::memory_order_release);
            sqlite3_mutex_leave(mutex);
        }
        return resultCode;
    }
};

namespace tolvane {

namespace {

constexpr const char* kFileSystemName = "zinth-codec";
// The engine's journal record checksum adds every 200th byte of the page
// image, from the end, to the journal's nonce.
constexpr int64_t kJournalChecksumStride = 200;
// Pages copied per step of a re-encryption (an interrupt is looked at
// between steps).
constexpr int kRekeyStepPages = 64;
// The file the copy of a re-encryption is made in, beside the database.
constexpr const char* kRekeyCopySuffix = "-rekey";

enum class FileKind : uint8_t { kOther, kMainDatabase, kMainJournal, kWal };

// The engine's file object: our fields, then the unix file system's own
// file object (real).
struct CodecFile {
    sqlite3_file base;
    sqlite3_file* real;
    FileKind kind;
    // A main database file: its codec (none: pages pass through).
    PageCodec* codec;
    // A journal or WAL file: the database it belongs to (opened through this
    // file system); the engine closes a journal before its database.
    CodecFile* database;
    // Journal records are a 4-byte page number, the page image and a 4-byte
    // checksum, each written (and read) by a call of its own: the offset and
    // value of the last 4-byte access taken for a page number, and the
    // checksum the change of the page image applies to.
    int64_t pageNumberAt;
    uint32_t pageNumber;
    int64_t checksumAt;
    uint32_t checksumDelta;
    // Page 1, decoded for the engine's short reads of its header.
    uint8_t* firstPage;
    uint32_t firstPageSize;
};

constexpr size_t kCodecFileBytes = (sizeof(CodecFile) + 7) & ~size_t(7);

sqlite3_vfs* g_unix = nullptr;
sqlite3_vfs g_fileSystem;
std::once_flag g_registered;
std::atomic<SQLRekeyStepHook> g_rekeyStepHook{nullptr};

// The key the next database file opened on this thread under the path gets.
struct PendingKey {
    bool active = false;
    std::string path;
    const void* key = nullptr;
    int length = 0;
};
thread_local PendingKey t_pendingKey;

extern const sqlite3_io_methods kPlainMethods;
extern const sqlite3_io_methods kKeyedMethods;

CodecFile* fileOf(sqlite3_file* file)
{
    return reinterpret_cast<CodecFile*>(file);
}

bool isCodecFile(const sqlite3_file* file)
{
    return file && (file->pMethods == &kPlainMethods || file->pMethods == &kKeyedMethods);
}

bool keyed(const PageCodec* codec)
{
    return codec && (!codec->writeKey.noKey || !codec->readKey.noKey);
}

bool keysDiffer(const PageCodec* codec)
{
    const CodecKeySlot& a = codec->writeKey;
    const CodecKeySlot& b = codec->readKey;
    if (a.noKey || b.noKey)
        return a.noKey != b.noKey;
    return a.keyLength != b.keyLength || CRYPTO_memcmp(a.rawKey, b.rawKey, kCodecKeyBytes) != 0;
}

uint32_t bigEndian32(const void* bytes)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putBigEndian32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

uint32_t journalSum(const uint8_t* page, uint32_t size)
{
    uint32_t sum = 0;
    for (int64_t i = int64_t(size) - kJournalChecksumStride; i > 0; i -= kJournalChecksumStride)
        sum += page[i];
    return sum;
}

bool validPageSize(uint32_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The page size and reserve of a page-1 image (bytes 16, 17 and 20, clear
// in both formats).
bool headerSizes(const uint8_t* header, uint32_t* pageSize, uint32_t* reserved)
{
    uint32_t size = (uint32_t(header[16]) << 8) | header[17];
    if (size == 1)
        size = 65536;
    if (!validPageSize(size))
        return false;
    *pageSize = size;
    *reserved = header[20];
    return true;
}

bool rawFileSizes(CodecFile* file, uint32_t* pageSize, uint32_t* reserved)
{
    uint8_t header[24];
    if (file->real->pMethods->xRead(file->real, header, int(sizeof header), 0) != SQLITE_OK)
        return false;
    return headerSizes(header, pageSize, reserved);
}

bool learnSizesFromFile(CodecFile* file)
{
    uint32_t size = 0;
    uint32_t reserved = 0;
    if (!rawFileSizes(file, &size, &reserved))
        return false;
    codecSizeChanged(file->codec, size, reserved);
    return true;
}

int realRead(CodecFile* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return file->real->pMethods->xRead(file->real, buffer, amount, offset);
}

int realWrite(CodecFile* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    return file->real->pMethods->xWrite(file->real, buffer, amount, offset);
}

// Decodes a database page in place with the read key; during a
// re-encryption a page the rewrite already wrote under the new key (a page
// the engine let go of and reads again) decodes with the write key.
bool decodeDatabasePage(CodecFile* file, uint8_t* page, uint32_t pageNumber)
{
    PageCodec* codec = file->codec;
    if (!codecTransform(codec, page, pageNumber, kCodecDecodePage))
        return false;
    if (!codec->tagMismatch || !keysDiffer(codec))
        return true;
    const sqlite3_int64 offset = sqlite3_int64(pageNumber - 1) * codec->pageSize;
    if (realRead(file, page, int(codec->pageSize), offset) != SQLITE_OK)
        return false;
    return codecTransform(codec, page, pageNumber, kCodecNewKeyStream) != nullptr;
}

int readDatabase(CodecFile* file, void* buffer, int amount, sqlite3_int64 offset)
{
    PageCodec* codec = file->codec;
    if (codec->pageSize == 0)
        learnSizesFromFile(file);
    const uint32_t size = codec->pageSize;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (size && uint32_t(amount) == size && offset % size == 0) {
        const int result = realRead(file, buffer, amount, offset);
        // A short read is beyond the end: zeros, nothing to decode.
        if (result != SQLITE_OK)
            return result;
        const uint32_t pageNumber = uint32_t(offset / size) + 1;
        uint32_t headerSize = 0;
        uint32_t reserved = 0;
        if (pageNumber == 1 && headerSizes(bytes, &headerSize, &reserved) && headerSize == size)
            codecSizeChanged(codec, size, reserved);
        return decodeDatabasePage(file, bytes, pageNumber) ? SQLITE_OK : SQLITE_IOERR_READ;
    }
    if (!size)
        return realRead(file, buffer, amount, offset);
    if (offset < 0 || offset + amount > sqlite3_int64(size))
        return SQLITE_IOERR_READ;
    // A short read inside page 1 (the header, the change counter).
    if (!file->firstPage || file->firstPageSize < size) {
        if (file->firstPage) {
            OPENSSL_cleanse(file->firstPage, file->firstPageSize);
            std::free(file->firstPage);
        }
        file->firstPage = static_cast<uint8_t*>(std::malloc(size));
        file->firstPageSize = file->firstPage ? size : 0;
        if (!file->firstPage)
            return SQLITE_IOERR_NOMEM;
    }
    const int result = realRead(file, file->firstPage, int(size), 0);
    if (result == SQLITE_IOERR_SHORT_READ)
        return realRead(file, buffer, amount, offset);
    if (result != SQLITE_OK)
        return result;
    if (!decodeDatabasePage(file, file->firstPage, 1))
        return SQLITE_IOERR_READ;
    std::memcpy(buffer, file->firstPage + offset, size_t(amount));
    return SQLITE_OK;
}

int writeDatabase(CodecFile* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    PageCodec* codec = file->codec;
    const auto size = uint32_t(amount);
    if (!validPageSize(size) || offset % size != 0)
        return codec->writeKey.noKey ? realWrite(file, buffer, amount, offset) : SQLITE_IOERR_WRITE;
    const uint32_t pageNumber = uint32_t(offset / size) + 1;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t headerSize = 0;
    uint32_t reserved = 0;
    if (pageNumber == 1 && headerSizes(bytes, &headerSize, &reserved) && headerSize == size)
        codecSizeChanged(codec, size, reserved);
    else if (codec->pageSize != size)
        codecSizeChanged(codec, size, codec->pageSize ? codec->pageSize - codec->usableSize : 0);
    // Encoding only reads the engine's page.
    const uint8_t* encoded = codecTransform(codec, const_cast<uint8_t*>(bytes), pageNumber, kCodecEncodeForDatabase);
    if (!encoded)
        return SQLITE_IOERR_WRITE;
    return realWrite(file, encoded, amount, offset);
}

int readJournal(CodecFile* file, void* buffer, int amount, sqlite3_int64 offset)
{
    const int result = realRead(file, buffer, amount, offset);
    auto* bytes = static_cast<uint8_t*>(buffer);
    PageCodec* codec = file->database->codec;
    if (amount == 4) {
        if (result == SQLITE_OK && offset == file->checksumAt) {
            // The stored checksum is over the encoded image; the engine
            // checks it over the decoded one it was given.
            putBigEndian32(bytes, bigEndian32(bytes) + file->checksumDelta);
            file->checksumAt = -1;
        } else if (result == SQLITE_OK) {
            file->pageNumberAt = offset;
            file->pageNumber = bigEndian32(bytes);
        }
        return result;
    }
    const bool record = offset == file->pageNumberAt + 4;
    file->pageNumberAt = -1;
    if (result != SQLITE_OK || !record)
        return result;
    if (codec->pageSize == 0)
        learnSizesFromFile(file->database);
    if (uint32_t(amount) != codec->pageSize)
        return result;
    const uint32_t encodedSum = journalSum(bytes, uint32_t(amount));
    if (!codecTransform(codec, bytes, file->pageNumber, kCodecDecodePage))
        return SQLITE_IOERR_READ;
    file->checksumDelta = journalSum(bytes, uint32_t(amount)) - encodedSum;
    file->checksumAt = offset + amount;
    return result;
}

int writeJournal(CodecFile* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    PageCodec* codec = file->database->codec;
    if (amount == 4) {
        if (offset == file->checksumAt) {
            uint8_t checksum[4];
            putBigEndian32(checksum, bigEndian32(buffer) + file->checksumDelta);
            file->checksumAt = -1;
            return realWrite(file, checksum, amount, offset);
        }
        file->pageNumberAt = offset;
        file->pageNumber = bigEndian32(buffer);
        return realWrite(file, buffer, amount, offset);
    }
    const bool record = offset == file->pageNumberAt + 4 && uint32_t(amount) == codec->pageSize;
    file->pageNumberAt = -1;
    if (!record)
        return realWrite(file, buffer, amount, offset);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const uint32_t clearSum = journalSum(bytes, uint32_t(amount));
    const uint8_t* encoded = codecTransform(codec, const_cast<uint8_t*>(bytes), file->pageNumber, kCodecEncodeForJournal);
    if (!encoded)
        return SQLITE_IOERR_WRITE;
    file->checksumDelta = journalSum(encoded, uint32_t(amount)) - clearSum;
    file->checksumAt = offset + amount;
    return realWrite(file, encoded, amount, offset);
}

bool journalOfKeyedDatabase(const CodecFile* file)
{
    return file->kind == FileKind::kMainJournal && file->database && keyed(file->database->codec);
}

// ---- The file methods

int closeFile(sqlite3_file* handle)
{
    CodecFile* file = fileOf(handle);
    int result = SQLITE_OK;
    if (file->real->pMethods)
        result = file->real->pMethods->xClose(file->real);
    if (file->codec) {
        codecFree(file->codec);
        file->codec = nullptr;
    }
    if (file->firstPage) {
        OPENSSL_cleanse(file->firstPage, file->firstPageSize);
        std::free(file->firstPage);
        file->firstPage = nullptr;
    }
    return result;
}

int readFile(sqlite3_file* handle, void* buffer, int amount, sqlite3_int64 offset)
{
    CodecFile* file = fileOf(handle);
    if (file->kind == FileKind::kMainDatabase && keyed(file->codec))
        return readDatabase(file, buffer, amount, offset);
    if (journalOfKeyedDatabase(file))
        return readJournal(file, buffer, amount, offset);
    return realRead(file, buffer, amount, offset);
}

int writeFile(sqlite3_file* handle, const void* buffer, int amount, sqlite3_int64 offset)
{
    CodecFile* file = fileOf(handle);
    if (file->kind == FileKind::kMainDatabase && keyed(file->codec))
        return writeDatabase(file, buffer, amount, offset);
    if (journalOfKeyedDatabase(file))
        return writeJournal(file, buffer, amount, offset);
    return realWrite(file, buffer, amount, offset);
}

int truncateFile(sqlite3_file* handle, sqlite3_int64 size)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xTruncate(real, size);
}

int syncFile(sqlite3_file* handle, int flags)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xSync(real, flags);
}

int fileSize(sqlite3_file* handle, sqlite3_int64* size)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xFileSize(real, size);
}

int lockFile(sqlite3_file* handle, int level)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xLock(real, level);
}

int unlockFile(sqlite3_file* handle, int level)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xUnlock(real, level);
}

int checkReservedLock(sqlite3_file* handle, int* result)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xCheckReservedLock(real, result);
}

int fileControl(sqlite3_file* handle, int operation, void* argument)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xFileControl(real, operation, argument);
}

int sectorSize(sqlite3_file* handle)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xSectorSize(real);
}

int deviceCharacteristics(sqlite3_file* handle)
{
    sqlite3_file* real = fileOf(handle)->real;
    return real->pMethods->xDeviceCharacteristics(real);
}

int shmMap(sqlite3_file* handle, int region, int size, int extend, void volatile** memory)
{
    CodecFile* file = fileOf(handle);
    if (keyed(file->codec) || !file->real->pMethods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return file->real->pMethods->xShmMap(file->real, region, size, extend, memory);
}

int shmLock(sqlite3_file* handle, int offset, int count, int flags)
{
    CodecFile* file = fileOf(handle);
    if (keyed(file->codec) || !file->real->pMethods->xShmLock)
        return SQLITE_IOERR_SHMLOCK;
    return file->real->pMethods->xShmLock(file->real, offset, count, flags);
}

void shmBarrier(sqlite3_file* handle)
{
    CodecFile* file = fileOf(handle);
    if (file->real->pMethods->xShmBarrier)
        file->real->pMethods->xShmBarrier(file->real);
}

int shmUnmap(sqlite3_file* handle, int deleteFlag)
{
    CodecFile* file = fileOf(handle);
    if (!file->real->pMethods->xShmUnmap)
        return SQLITE_OK;
    return file->real->pMethods->xShmUnmap(file->real, deleteFlag);
}

// Mapped pages would bypass the codec: a keyed file maps nothing, and the
// engine reads the page instead.
int fetchPage(sqlite3_file* handle, sqlite3_int64 offset, int amount, void** page)
{
    CodecFile* file = fileOf(handle);
    *page = nullptr;
    if (keyed(file->codec) || !file->real->pMethods->xFetch)
        return SQLITE_OK;
    return file->real->pMethods->xFetch(file->real, offset, amount, page);
}

int unfetchPage(sqlite3_file* handle, sqlite3_int64 offset, void* page)
{
    CodecFile* file = fileOf(handle);
    if (!file->real->pMethods->xUnfetch)
        return SQLITE_OK;
    return file->real->pMethods->xUnfetch(file->real, offset, page);
}

// Files without a key offer everything the unix file system does; a keyed
// database file is of version 1, so the engine never maps it and never puts
// it in WAL mode.
const sqlite3_io_methods kPlainMethods = {
    3,           &closeFile,       &readFile,         &writeFile,   &truncateFile, &syncFile,
    &fileSize,   &lockFile,        &unlockFile,       &checkReservedLock, &fileControl, &sectorSize,
    &deviceCharacteristics, &shmMap, &shmLock, &shmBarrier, &shmUnmap, &fetchPage, &unfetchPage,
};
const sqlite3_io_methods kKeyedMethods = {
    1,           &closeFile,       &readFile,         &writeFile,   &truncateFile, &syncFile,
    &fileSize,   &lockFile,        &unlockFile,       &checkReservedLock, &fileControl, &sectorSize,
    &deviceCharacteristics, &shmMap, &shmLock, &shmBarrier, &shmUnmap, &fetchPage, &unfetchPage,
};

void useMethodsOfCodec(CodecFile* file)
{
    file->base.pMethods = keyed(file->codec) ? &kKeyedMethods : &kPlainMethods;
}

// ---- The file system

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* handle, int flags, int* outFlags)
{
    CodecFile* file = fileOf(handle);
    std::memset(file, 0, sizeof *file);
    file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kCodecFileBytes);
    file->pageNumberAt = -1;
    file->checksumAt = -1;
    int result = g_unix->xOpen(g_unix, name, file->real, flags, outFlags);
    if (result != SQLITE_OK) {
        file->base.pMethods = nullptr;
        return result;
    }
    file->base.pMethods = &kPlainMethods;
    if (flags & SQLITE_OPEN_MAIN_DB) {
        file->kind = FileKind::kMainDatabase;
        PendingKey& pending = t_pendingKey;
        if (pending.active && name && pending.path == name) {
            pending.active = false;
            PageCodec* codec = newPageCodec();
            if (!codec || !deriveKey(&codec->writeKey, pending.key, pending.length) ||
                !copyKeySlot(&codec->readKey, codec->writeKey)) {
                codecFree(codec);
                file->real->pMethods->xClose(file->real);
                file->base.pMethods = nullptr;
                return SQLITE_NOMEM;
            }
            file->codec = codec;
            learnSizesFromFile(file);
            useMethodsOfCodec(file);
        }
    } else if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) {
        file->kind = (flags & SQLITE_OPEN_WAL) ? FileKind::kWal : FileKind::kMainJournal;
        sqlite3_file* database = name ? sqlite3_database_file_object(name) : nullptr;
        if (isCodecFile(database))
            file->database = fileOf(database);
        // The write-ahead log of a keyed database would hold its pages in
        // clear.
        if (file->kind == FileKind::kWal && file->database && keyed(file->database->codec)) {
            file->real->pMethods->xClose(file->real);
            file->base.pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
    }
    return SQLITE_OK;
}

int deleteFile(sqlite3_vfs*, const char* name, int syncDirectory)
{
    return g_unix->xDelete(g_unix, name, syncDirectory);
}

int accessFile(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_unix->xAccess(g_unix, name, flags, result);
}

int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_unix->xFullPathname(g_unix, name, size, out);
}

void* openLibrary(sqlite3_vfs*, const char* name)
{
    return g_unix->xDlOpen(g_unix, name);
}

void libraryError(sqlite3_vfs*, int size, char* message)
{
    g_unix->xDlError(g_unix, size, message);
}

void (*librarySymbol(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return g_unix->xDlSym(g_unix, library, symbol);
}

void closeLibrary(sqlite3_vfs*, void* library)
{
    g_unix->xDlClose(g_unix, library);
}

int randomness(sqlite3_vfs*, int size, char* out)
{
    return g_unix->xRandomness(g_unix, size, out);
}

int sleepFor(sqlite3_vfs*, int microseconds)
{
    return g_unix->xSleep(g_unix, microseconds);
}

int currentTime(sqlite3_vfs*, double* now)
{
    return g_unix->xCurrentTime(g_unix, now);
}

int lastError(sqlite3_vfs*, int size, char* message)
{
    return g_unix->xGetLastError(g_unix, size, message);
}

int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_unix->xCurrentTimeInt64(g_unix, now);
}

int setSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return g_unix->xSetSystemCall(g_unix, name, call);
}

sqlite3_syscall_ptr getSystemCall(sqlite3_vfs*, const char* name)
{
    return g_unix->xGetSystemCall(g_unix, name);
}

const char* nextSystemCall(sqlite3_vfs*, const char* name)
{
    return g_unix->xNextSystemCall(g_unix, name);
}

void registerFileSystem()
{
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix)
        return;
    g_fileSystem.iVersion = 3;
    g_fileSystem.szOsFile = int(kCodecFileBytes) + g_unix->szOsFile;
    g_fileSystem.mxPathname = g_unix->mxPathname;
    g_fileSystem.zName = kFileSystemName;
    g_fileSystem.xOpen = &openFile;
    g_fileSystem.xDelete = &deleteFile;
    g_fileSystem.xAccess = &accessFile;
    g_fileSystem.xFullPathname = &fullPathname;
    g_fileSystem.xDlOpen = &openLibrary;
    g_fileSystem.xDlError = &libraryError;
    g_fileSystem.xDlSym = &librarySymbol;
    g_fileSystem.xDlClose = &closeLibrary;
    g_fileSystem.xRandomness = &randomness;
    g_fileSystem.xSleep = &sleepFor;
    g_fileSystem.xCurrentTime = &currentTime;
    g_fileSystem.xGetLastError = &lastError;
    g_fileSystem.xCurrentTimeInt64 = &currentTimeInt64;
    g_fileSystem.xSetSystemCall = &setSystemCall;
    g_fileSystem.xGetSystemCall = &getSystemCall;
    g_fileSystem.xNextSystemCall = &nextSystemCall;
    sqlite3_vfs_register(&g_fileSystem, 0);
}

// The engine's full path of a file name, as the file system's open sees it.
std::string enginePath(const std::string& name)
{
    codecFileSystemName();
    if (!g_unix)
        return name;
    std::string out(size_t(g_unix->mxPathname) + 1, '\0');
    if (g_unix->xFullPathname(g_unix, name.c_str(), int(out.size()), out.data()) != SQLITE_OK)
        return name;
    out.resize(std::strlen(out.c_str()));
    return out;
}

// ---- The codec interface

CodecFile* databaseFile(sqlite3* db, const char* schema)
{
    sqlite3_file* file = nullptr;
    if (!db || !schema || sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
        return nullptr;
    if (!isCodecFile(file) || fileOf(file)->kind != FileKind::kMainDatabase)
        return nullptr;
    return fileOf(file);
}

// The page size and reserve the engine will write a database with.
bool engineSizes(sqlite3* db, const char* schema, uint32_t* pageSize, uint32_t* reserved)
{
    int reserve = -1;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK || reserve < 0)
        return false;
    const std::string sql = "PRAGMA " + quoteIdentifier(schema) + ".page_size";
    sqlite3_stmt* statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    if (!validPageSize(uint32_t(size)))
        return false;
    *pageSize = uint32_t(size);
    *reserved = uint32_t(reserve);
    return true;
}

// The sizes of a database as its file stores them, or as the engine will
// write a database that has no page yet.
bool databaseSizes(sqlite3* db, const char* schema, uint32_t* pageSize, uint32_t* reserved)
{
    CodecFile* file = databaseFile(db, schema);
    if (file && rawFileSizes(file, pageSize, reserved))
        return true;
    return engineSizes(db, schema, pageSize, reserved);
}

// Asks the engine for the room for the tag and the IV on every page of a
// database that has none written yet (an existing file keeps its layout),
// and tells the codec the sizes it will see: the engine may write other
// pages before page 1 (which carries the reserve) when its cache spills.
void reserveRoom(sqlite3* db, const char* schema)
{
    int reserve = int(kCodecReservedBytes);
    sqlite3_file_control(db, schema, SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    CodecFile* file = databaseFile(db, schema);
    uint32_t size = 0;
    uint32_t reserved = 0;
    if (file && file->codec && databaseSizes(db, schema, &size, &reserved))
        codecSizeChanged(file->codec, size, reserved);
}

int attachCodec(sqlite3* db, const char* schema, const void* key, int length)
{
    CodecFile* file = databaseFile(db, schema);
    if (!file)
        return SQLITE_OK;
    PageCodec* codec = newPageCodec();
    if (!codec)
        return SQLITE_NOMEM;
    if (!deriveKey(&codec->writeKey, key, length) || !copyKeySlot(&codec->readKey, codec->writeKey)) {
        codecFree(codec);
        return SQLITE_NOMEM;
    }
    codecFree(file->codec);
    file->codec = codec;
    reserveRoom(db, schema);
    useMethodsOfCodec(file);
    if (keyed(codec))
        sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

// A transaction of the main database, or a BEGIN that has not touched a
// database yet (the connection left autocommit mode).
bool mainTransactionOpen(sqlite3* db)
{
    return sqlite3_get_autocommit(db) == 0 || sqlite3_txn_state(db, "main") != SQLITE_TXN_NONE;
}

bool encryptedFormat(uint32_t pageSize, uint32_t reserved)
{
    return reserved >= kCodecReservedBytes && reserved <= pageSize && (pageSize - reserved) % kCodecBlockBytes == 0;
}

void removeFileAndJournal(const std::string& path)
{
    g_unix->xDelete(g_unix, path.c_str(), 0);
    g_unix->xDelete(g_unix, (path + "-journal").c_str(), 0);
}

// Copies every page of one database into another with the backup
// interface, a few pages a step, stopping at an interrupt of the
// connection. Before the copy into the connection's own database is rolled
// back (the backup's finish rolls it back), its write key goes back to the
// read key, so that the pages restored from the journal are written under
// the key they had.
int copyPages(SQLDatabase* connection, sqlite3* to, sqlite3* from, PageCodec* restoreKeysOf)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return sqlite3_errcode(to) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(to) & 0xff;
    int copied = 0;
    int result;
    for (;;) {
        result = sqlite3_backup_step(backup, kRekeyStepPages);
        if (result != SQLITE_OK)
            break;
        copied += kRekeyStepPages;
        if (SQLRekeyStepHook hook = g_rekeyStepHook.load())
            hook(connection, copied);
        if (SQLCodecAccess::interrupted(connection)) {
            result = SQLITE_INTERRUPT;
            break;
        }
    }
    if (result != SQLITE_DONE && restoreKeysOf)
        copyKeySlot(&restoreKeysOf->writeKey, restoreKeysOf->readKey);
    const int finished = sqlite3_backup_finish(backup);
    if (result == SQLITE_DONE)
        result = finished;
    if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
        return SQLITE_BUSY;
    return result & 0xff;
}

int rekey(SQLDatabase* connection, sqlite3* db, const void* key, int length)
{
    if (mainTransactionOpen(db))
        return SQLITE_BUSY;
    if (!isEncryptedFormat(connection))
        return kSQLNotEncryptedFormat;
    if (sqlite3_db_readonly(db, "main") == 1)
        return SQLITE_READONLY;
    CodecFile* file = databaseFile(db, "main");
    if (!file)
        return SQLITE_NOMEM;
    if (!file->codec) {
        // Opened without a key: its pages are read as they are stored.
        PageCodec* codec = newPageCodec();
        if (!codec)
            return SQLITE_NOMEM;
        file->codec = codec;
        uint32_t size = 0;
        uint32_t reserved = 0;
        if (databaseSizes(db, "main", &size, &reserved))
            codecSizeChanged(codec, size, reserved);
    }
    PageCodec* codec = file->codec;
    CodecKeySlot newKey;
    if (!deriveKey(&newKey, key, length))
        return SQLITE_NOMEM;
    // A copy of every page under the new key, in a file beside the database.
    const std::string copyPath = std::string(sqlite3_db_filename(db, "main")) + kRekeyCopySuffix;
    removeFileAndJournal(copyPath);
    sqlite3* copy = nullptr;
    int result;
    {
        PendingFileKey pending(copyPath, key, length);
        result = sqlite3_open_v2(copyPath.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kFileSystemName);
    }
    if (result == SQLITE_OK) {
        reserveRoom(copy, "main");
        // A scratch file: removed whatever happens.
        sqlite3_exec(copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        result = copyPages(connection, copy, db, nullptr);
    }
    if (result == SQLITE_OK) {
        // Every page written again under the new key; the journal keeps the
        // old images under the old one until the commit.
        if (!copyKeySlot(&codec->writeKey, newKey)) {
            copyKeySlot(&codec->writeKey, codec->readKey);
            result = SQLITE_NOMEM;
        } else {
            result = copyPages(connection, db, copy, codec);
        }
        if (result == SQLITE_OK)
            copyKeySlot(&codec->readKey, codec->writeKey);
    }
    clearKeySlot(&newKey);
    sqlite3_close(copy);
    removeFileAndJournal(copyPath);
    if (result == SQLITE_OK)
        useMethodsOfCodec(file);
    return result;
}

}  // namespace

const char* codecFileSystemName()
{
    std::call_once(g_registered, &registerFileSystem);
    return g_unix ? kFileSystemName : nullptr;
}

PendingFileKey::PendingFileKey(const std::string& path, const void* key, int length)
{
    PendingKey& pending = t_pendingKey;
    pending.path = enginePath(path);
    pending.key = key;
    pending.length = length;
    pending.active = true;
}

PendingFileKey::~PendingFileKey()
{
    PendingKey& pending = t_pendingKey;
    pending.active = false;
    pending.key = nullptr;
    pending.length = 0;
}

void reserveCodecRoom(SQLDatabase* connection, const std::string& schema)
{
    sqlite3* db = SQLCodecAccess::handle(connection);
    if (!db)
        return;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    reserveRoom(db, schema.c_str());
    sqlite3_mutex_leave(mutex);
}

void wipeKey(std::vector<uint8_t>* key)
{
    if (!key->empty())
        OPENSSL_cleanse(key->data(), key->size());
    key->clear();
    key->shrink_to_fit();
}

void setRekeyStepHook(SQLRekeyStepHook hook)
{
    g_rekeyStepHook.store(hook);
}

int sqlite3CodecAttach(SQLDatabase* connection, int databaseIndex, const void* key, int length)
{
    sqlite3* db = SQLCodecAccess::handle(connection);
    if (!db)
        return SQLITE_OK;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const int result = attachCodec(db, sqlite3_db_name(db, databaseIndex), key, length);
    sqlite3_mutex_leave(mutex);
    return result;
}

void sqlite3CodecGetKey(SQLDatabase* connection, int, const void** key, int* length)
{
    *key = nullptr;
    *length = 0;
    sqlite3* db = SQLCodecAccess::handle(connection);
    if (!db)
        return;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    CodecFile* file = databaseFile(db, "main");
    if (file && file->codec && !file->codec->writeKey.noKey) {
        *key = file->codec->writeKey.rawKey;
        *length = file->codec->writeKey.keyLength;
    }
    sqlite3_mutex_leave(mutex);
}

int sqlite3_key(SQLDatabase* connection, const void* key, int length)
{
    sqlite3* db = SQLCodecAccess::handle(connection);
    if (!db)
        return SQLITE_MISUSE;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const int result = mainTransactionOpen(db) ? SQLITE_BUSY : attachCodec(db, "main", key, length);
    sqlite3_mutex_leave(mutex);
    return result;
}

int sqlite3_rekey(SQLDatabase* connection, const void* key, int length)
{
    sqlite3* db = SQLCodecAccess::handle(connection);
    if (!db)
        return SQLITE_MISUSE;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    // Only an interrupt that lands while the pages are copied counts.
    SQLCodecAccess::clearInterrupt(connection);
    const int result = rekey(connection, db, key, length);
    SQLCodecAccess::clearInterrupt(connection);
    sqlite3_mutex_leave(mutex);
    return SQLCodecAccess::keepResult(connection, result);
}

bool isEncryptedFormat(SQLDatabase* connection)
{
    sqlite3* db = SQLCodecAccess::handle(connection);
    if (!db)
        return false;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    uint32_t size = 0;
    uint32_t reserved = 0;
    const bool result = databaseSizes(db, "main", &size, &reserved) && encryptedFormat(size, reserved);
    sqlite3_mutex_leave(mutex);
    return result;
}

bool fileIsEncryptedFormat(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    uint8_t header[24];
    const ssize_t got = ::pread(descriptor, header, sizeof header, 0);
    ::close(descriptor);
    uint32_t size = 0;
    uint32_t reserved = 0;
    return got == ssize_t(sizeof header) && headerSizes(header, &size, &reserved) && encryptedFormat(size, reserved);
}

}  // namespace tolvane
