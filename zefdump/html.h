// The layout as one web page to try it on: the keyboard in the map's shape
// with every level on its caps, a typing area that types as the device
// would, a search for the ways to type a character, what zefdump --check and
// the reader say of the map, and its compose rules.
#pragma once

#include "keyboardmodel.h"
#include "loadmap.h"
#include "svg.h"
#include "text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ZefDump {

// The page, whole: its style, its script and the map's data are inside it,
// so that it opens from a file with no network and no other file. `warnings`
// are the warning lines logged while the map was read (a keymap source).
// The page is written as it is made, in pieces.
void writeHtml(const LoadedMap &map, const DrawingOptions &options,
               const std::vector<std::string> &warnings, const Text::Out &out);
std::string html(const LoadedMap &map, const DrawingOptions &options,
                 const std::vector<std::string> &warnings = {});

// The page types by lookups in data the keyboard model computes; these are
// that data and the page's own lookups, for the tests.
//
// A press, for the steps of what waits: a character's code; a dead key's
// character plus DeadPress; the Compose key.
constexpr std::uint32_t NoPress = 0xffffffff;
constexpr std::uint32_t DeadPress = 0x10000;
constexpr std::uint32_t ComposePress = 0x20000;
std::uint32_t pagePress(const ZefKeyboardMap::Mapping &record);

// The record a press of a key uses, for each combination and Caps Lock state
// (the state combination * 2 + caps): the plain record, and the others where
// they differ.
struct KeyLookup {
    const ZefKeyboardMap::Mapping *plain = nullptr;
    std::vector<std::pair<std::uint32_t, const ZefKeyboardMap::Mapping *>> others;
};
KeyLookup pageLookup(const ZefKeyboardMap::KeyboardModel &model, std::uint16_t scancode);
const ZefKeyboardMap::Mapping *pageRecord(const KeyLookup &lookup, std::uint8_t combination,
                                          bool capsLock);

// The steps of what waits: from nothing waiting, for each press; and, for
// each thing that can wait (a character, or ComposeWaiting), the presses
// whose step differs from the default: what waits is typed, then the press
// acts as with nothing waiting.
using PageStep = ZefKeyboardMap::WaitingStep;
constexpr std::uint32_t ComposeWaiting = 0x20000;
struct PageTyping {
    std::map<std::uint32_t, PageStep> fresh;
    std::map<std::uint32_t, std::map<std::uint32_t, PageStep>> after;
};
PageTyping pageTyping(const ZefKeyboardMap::KeyboardModel &model);
// The same, each entry of `after` given to `exception` as it is found (state
// by state, in ascending order), for a page of a large map; the fresh steps
// returned.
using PageStepSink =
    std::function<void(std::uint32_t state, std::uint32_t press, const PageStep &)>;
std::map<std::uint32_t, PageStep> pageSteps(const ZefKeyboardMap::KeyboardModel &model,
                                            const PageStepSink &exception);
// The step the page takes for a press (one of `fresh`) from `before`.
PageStep pageStep(const PageTyping &typing, ZefKeyboardMap::Waiting before, std::uint32_t press);

} // namespace ZefDump
