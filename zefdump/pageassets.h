// The web page's script and style (zefdump/page/page.js and page.css), made
// into a source at build time, each ending in a zero byte.
#pragma once

namespace ZefDump {

extern const char pageScript[];
extern const char pageStyle[];

} // namespace ZefDump
