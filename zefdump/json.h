// The map as one JSON document, for scripts: the listing's content, each field
// as its number and in words.
#pragma once

#include "loadmap.h"
#include "text.h"

#include <string>
#include <string_view>

namespace ZefDump {

// The document is written as it is made, one record at a time.
void writeJson(const LoadedMap &map, const Text::Out &out);
std::string json(const LoadedMap &map);

// Where a JSON string stands: in a document of its own, or in a script
// element of a web page, where "</script>" and the line separators U+2028 and
// U+2029 must not appear as they are, and which is all ASCII (a browser reads
// such a page faster).
enum class JsonPlace { Document, Script };

// A JSON string literal for UTF-8 text: '"' and '\\' escaped, control
// characters as \u00XX; bytes that are not valid UTF-8 become U+FFFD, so the
// document stays valid whatever a file name holds. In a script, '<', '>', '&'
// and every character beyond ASCII are escapes too (\uXXXX, a pair of them
// beyond the BMP), and so is the U+FFFD of a bad byte.
std::string jsonString(std::string_view text, JsonPlace place = JsonPlace::Document);

} // namespace ZefDump
