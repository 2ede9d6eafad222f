// Encrypted database files on the stock engine. The engine of the system has
// no page-codec interface, so the page codec (PageCodec.h) runs inside a
// file system of our own registered with the engine: it wraps the engine's
// "unix" file system, and every connection of the layer opens its files
// through it. For a database file with a codec it
// - encodes every page written to the database file with the write key and
//   decodes every page read with the read key; the engine's short reads of
//   page 1 (its 100-byte header, the change counter at offset 24) are served
//   from the decoded page; bytes 16 to 23 of page 1 stay clear, so the
//   engine reads its page size and reserve before any key is known;
// - encodes every page image written to the database's rollback journal
//   with the read key and writes the record's checksum over the encoded
//   image (the engine computes it over the clear page), and on reading
//   checks the stored checksum against the encoded image while handing the
//   engine the decoded one, so that a hot journal of either form rolls back;
// - refuses memory-mapped reads and the write-ahead log (both would bypass
//   the codec): a keyed database file offers neither, and its WAL file
//   cannot be opened;
// - never passes a page of a keyed file through in clear: a write or read
//   that the codec cannot encode fails as the engine's I/O error.
// Keyed connections keep their temporary storage in memory, so statement
// journals, temporary tables and VACUUM's copy never reach the disk.
//
// The functions of the engine's codec interface keep their names in our
// namespace (they never collide with a library that exports them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SQLDatabase;

namespace tolvane {

// The name the file system is registered under; registers it on first use.
const char* codecFileSystemName();

// Installs a codec on one database of the connection (0 main, 1 temp, 2 and
// up the attached ones): the engine is asked to reserve 32 bytes at the end
// of every page (keeping the page size), both key slots get the key (a null
// or empty key stores pages unencrypted), a codec already there is freed.
// 0, or 7 when the codec cannot be made; 0 and nothing installed when the
// database has no file of this file system (an in-memory database).
int sqlite3CodecAttach(SQLDatabase* connection, int databaseIndex, const void* key, int length);
// The raw key and key length of the main database's write key, whatever the
// index; null and 0 when the main database has no codec or no key.
void sqlite3CodecGetKey(SQLDatabase* connection, int databaseIndex, const void** key, int* length);
// Installs the key on the main database: 0, 5 when the main database has a
// transaction open, or 7.
int sqlite3_key(SQLDatabase* connection, const void* key, int length);
// Re-encrypts the main database with the new key: 0; 5 with a transaction
// open; 102 when the database is not in the encrypted page format; 8 when it
// is read-only; 7 out of memory; 9 when the connection was interrupted;
// else the engine's error. On every failure the old key stays in force and
// the database reads as before.
int sqlite3_rekey(SQLDatabase* connection, const void* key, int length);
// The main database reserves 32 or more bytes per page and its usable size
// is a multiple of 16 (as the file stores it; for a database with no page
// yet, as the engine will write it).
bool isEncryptedFormat(SQLDatabase* connection);
// The file at the path is a database whose first page shows the encrypted
// page format; an empty or missing file is not.
bool fileIsEncryptedFormat(const std::string& path);

// Asks the engine for the room of encrypted pages on a database of the
// connection that has no page written yet, and tells its codec.
void reserveCodecRoom(SQLDatabase* connection, const std::string& schema);

// Wipes key bytes held in the clear and lets them go.
void wipeKey(std::vector<uint8_t>* key);

// While it lives, the next database file this thread opens under the path
// (the engine's full path of it) gets a codec with the key: an ATTACH with
// a key, where the engine reads the schema before the attach returns.
class PendingFileKey {
public:
    PendingFileKey(const std::string& path, const void* key, int length);
    ~PendingFileKey();
    PendingFileKey(const PendingFileKey&) = delete;
    PendingFileKey& operator=(const PendingFileKey&) = delete;
};

// Called between the steps of a re-encryption with the number of pages
// copied so far (tests interrupt the connection there); none by default.
using SQLRekeyStepHook = void (*)(SQLDatabase* connection, int pagesCopied);
void setRekeyStepHook(SQLRekeyStepHook hook);

}  // namespace tolvane
