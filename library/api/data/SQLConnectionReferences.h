// The natives of SQLConnection that take a database reference: the open
// natives check the mode and the page size first; the reference is read
// here, where File is known (null for an in-memory database, a File with a
// path otherwise, ArgumentError 3113 for anything else), then the
// connection opens or attaches it.
//
// Included by the compiled class library.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;
class ScriptObject;
class SQLConnectionObject;
class String;
struct SQLDatabaseReference;

class SQLConnectionReferences {
public:
    static void internalOpen(SQLConnectionObject* self, Atom reference, String* openMode, bool autoCompact,
                             int32_t pageSize, ByteArrayObject* encryptionKey);
    static void internalOpenAsync(SQLConnectionObject* self, Atom reference, String* openMode,
                                  ScriptObject* responder, bool autoCompact, int32_t pageSize,
                                  ByteArrayObject* encryptionKey);
    static void internalAttach(SQLConnectionObject* self, String* name, Atom reference, ScriptObject* responder,
                               ByteArrayObject* encryptionKey);

    // The database a reference names: in memory for null and undefined, the
    // File's native path and whether it exists otherwise (IllegalOperationError
    // 2037 for a File without a path, the File's own access checks), and
    // ArgumentError 3113 for any other value.
    static SQLDatabaseReference read(SQLConnectionObject* self, Atom reference);

    // The open mode (ArgumentError 3114) and the page size for it (3139),
    // checked before the reference is read, as the open natives check them.
    static void checkOpenArguments(SQLConnectionObject* self, String* openMode, int32_t pageSize);
};

}  // namespace tolvane
