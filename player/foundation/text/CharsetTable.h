// The character-set names the player knows ("iso-8859-1", "shift_jis" ...)
// and their Windows code-page numbers. The names are stored once, packed, in
// constant data; each player builds a case-blind name table over them on
// first use and keeps it for its lifetime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class CorePlayerServices;
class VarHashTable;

// The stored table: entries of a 2-byte big-endian code-page number followed
// by a zero-terminated lower-case name, ended by two zero bytes.
std::span<const uint8_t> storedCharsetTable();

// Builds the player's name table over the stored entries: a VarHashTable of
// initial size 15, names compared without regard to case and not owned (they
// point into the stored table), each mapped to its code page. The player owns
// the table from then on.
void buildCharsetTable(CorePlayerServices* holder);

// The player's name table, built on first use.
VarHashTable* getOrCreateVarTable(CorePlayerServices* holder);

// The code page of a name, or -1 when the name is absent or there is no table.
int charsetTableLookup(CorePlayerServices* holder, const char* name);

// The first name with that code page met when walking the table
// (forEachWhile), or null.
const char* charsetTableNameOf(CorePlayerServices* holder, int codePage);
