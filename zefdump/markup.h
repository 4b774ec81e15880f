// Text made safe for HTML and SVG (XML) documents.
#pragma once

#include <string>
#include <string_view>

namespace ZefDump {

// Text for character data and attribute values: &, <, > and " as entities;
// bytes that are not valid UTF-8, and controls other than tab and line feed,
// as U+FFFD; a line feed as `lineFeed` (SVG writes the character reference
// "&#10;", which an attribute keeps too).
std::string markupText(std::string_view text, std::string_view lineFeed = "\n");

// The same, all ASCII: each character beyond it as its character reference
// "&#xHHHH;", for the web page (a browser reads such a page faster).
std::string asciiMarkupText(std::string_view text);

} // namespace ZefDump
