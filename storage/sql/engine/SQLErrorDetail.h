// The detail record of an engine error: a numeric detail id (2000 and up for
// the engine's own errors, 1001 to 1011 for the runtime's), the message, and
// the argument strings the message was made from, in order. The connection
// keeps the record of its last error and every compiled statement the record
// of its own last failure; operations take copies of them across threads.
#pragma once

#include <string>
#include <vector>

struct sqlErrorDetail {
    int detailId = -1;
    bool hasMessage = false;
    std::string message;
    std::vector<std::string> arguments;
};

// A copy that the caller owns (null for null).
sqlErrorDetail* copyErrorDetail(const sqlErrorDetail* detail);
// Frees a record made by copyErrorDetail or takeErrorDetail (null is fine).
void freeErrorDetail(sqlErrorDetail* detail);

// The detail id and the argument strings of one of the engine's error
// messages, matched against the engine's message formats. -1 and no
// arguments for a message the table does not know. The extended result code
// tells the constraint failures apart (unique, not null, RAISE).
int engineMessageDetail(const std::string& message, int extendedCode, std::vector<std::string>* arguments);
