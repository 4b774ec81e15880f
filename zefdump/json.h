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

// A JSON string literal for UTF-8 text; bytes that are not valid UTF-8 become
// U+FFFD, so the document stays valid whatever a file name holds.
std::string jsonString(std::string_view text);

} // namespace ZefDump
