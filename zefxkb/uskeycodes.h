// The key codes of the `us` layout, for the shortcuts of keys whose character
// has no key code of its own.
#pragma once

#include <cstdint>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace ZefXkb {

// The key codes of the `us` layout by scan code, without and with Shift:
// what Control and Alt carry on a key whose character has no key code of its
// own (Control+C on a Cyrillic layout), as the evdev rules give `us` for a
// pc105 keyboard (space and the key between left Shift and Z too). The layout
// is compiled, over the key codes of the keys where it has characters alone,
// the first time one of their codes is asked for; another key has none, and
// a run that asks for none compiles nothing.
class UsKeyCodes {
public:
    explicit UsKeyCodes(xkb_context *context) : m_context(context) {}
    ~UsKeyCodes();
    UsKeyCodes(const UsKeyCodes &) = delete;
    UsKeyCodes &operator=(const UsKeyCodes &) = delete;

    // KeyUnknown where `us` has no character with a key code there.
    std::uint32_t get(std::uint16_t scan, bool shift);

private:
    static constexpr std::uint32_t NotRead = 0;

    xkb_context *m_context;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_states[2] = {nullptr, nullptr}; // without and with Shift
    std::vector<std::uint32_t> m_codes;          // by scan code, then Shift; NotRead at first
    bool m_tried = false;
};

} // namespace ZefXkb
