// Reads the first statement of an application's SQL text before the engine
// compiles it: whether the statement is one that application SQL may not
// run (transactions, savepoints, ATTACH/DETACH, PRAGMA, VACUUM, ANALYZE,
// CREATE VIRTUAL TABLE) and, for an INSERT with a column list or an
// UPDATE ... SET, which parameter binds to which column of which table, so
// that bound values get the column's typed conversion.
//
// One pass over the text with a flat tokenizer: no recursion, whatever the
// nesting of parentheses, and linear in the length of the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SQLParameterTarget {
    // The parameter's number as the engine numbers it (from 1).
    int number = 0;
    // Index into SQLClassification::columns.
    size_t column = 0;
};

struct SQLClassification {
    bool refused = false;
    int detailId = -1;
    std::string message;
    // A PRAGMA's database name (refused statements are reported for a
    // missing database first).
    std::string pragmaDatabase;
    // The table that parameter targets name, with its database when given.
    std::string database;
    std::string table;
    std::vector<std::string> columns;
    std::vector<SQLParameterTarget> targets;
    // The names in the statement that begin with "sqlite_" (any case): the
    // engine tables it may mean to read.
    std::vector<std::string> engineTableNames;
};

SQLClassification classifyStatement(const char* text, size_t length);
