// Entity references in classic XML text values: the six named references
// ("amp", "apos", "gt", "lt", "nbsp", "quot") and decimal and hexadecimal
// character references. Unknown or malformed references stay as written.
#pragma once

class ClassicPlayer;
class StringRep16;

// The decoded string, of the current version. Runs in time linear in the
// length of s, however many "&" it holds.
StringRep16* decodeXMLEntities(ClassicPlayer* player, StringRep16* s);
