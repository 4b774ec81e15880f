// Library part: typing (declared in keyboardmodel.h).

#include "keyboardmodel.h"

#include "text.h"

#include <algorithm>

namespace ZefKeyboardMap {

namespace {

constexpr std::uint32_t ShortcutBits = ControlModifier | AltModifier | MetaModifier;
constexpr std::size_t ScanCodes = std::size_t{MaxScanCode} + 1;

std::uint32_t composeKey(std::uint16_t first, std::uint16_t second)
{
    return std::uint32_t{first} << 16 | second;
}

} // namespace

KeyResult::Effect recordEffect(const Mapping &r)
{
    if (r.flags & IsSystem)
        return KeyResult::System;
    if (r.flags & IsModifier)
        return KeyResult::Modifier;
    const std::uint32_t bare = r.zefcode & ~KeyModifierMask;
    if (bare == KeyCapsLock || bare == KeyNumLock || bare == KeyScrollLock)
        return KeyResult::Lock;
    if ((r.flags & IsDead) || bare == KeyCompose)
        return KeyResult::Dead;
    if (r.zefcode != KeyUnknown && (r.zefcode & ShortcutBits))
        return KeyResult::Shortcut;
    if (r.unicode != NoUnicode)
        return KeyResult::Character;
    return KeyResult::Key;
}

bool repeatsWhenHeld(KeyResult::Effect effect)
{
    return effect == KeyResult::Character || effect == KeyResult::Key ||
           effect == KeyResult::Shortcut;
}

bool isComposeKey(const Mapping &r)
{
    return !(r.flags & (IsSystem | IsModifier)) && (r.zefcode & ~KeyModifierMask) == KeyCompose;
}

LockKey lockKey(const Mapping &r)
{
    if (recordEffect(r) != KeyResult::Lock)
        return LockKey::None;
    const std::uint32_t bare = r.zefcode & ~KeyModifierMask;
    return bare == KeyCapsLock  ? LockKey::Caps
           : bare == KeyNumLock ? LockKey::Num
                                : LockKey::Scroll;
}

KeyboardModel::KeyboardModel(const std::vector<Mapping> &keymap,
                             const std::vector<Composing> &keycompose)
    : m_keymap(keymap), m_keyStart(ScanCodes + 1, 0)
{
    // Out-of-range scan codes can never be pressed; they are left out.
    std::erase_if(m_keymap, [](const Mapping &m) { return m.keycode > MaxScanCode; });
    std::stable_sort(m_keymap.begin(), m_keymap.end());
    m_keymap.erase(std::unique(m_keymap.begin(), m_keymap.end(),
                               [](const Mapping &a, const Mapping &b) {
                                   return a.keycode == b.keycode && a.modifiers == b.modifiers;
                               }),
                   m_keymap.end());
    for (const Mapping &m : m_keymap)
        ++m_keyStart[m.keycode + 1];
    for (std::size_t k = 1; k < m_keyStart.size(); ++k)
        m_keyStart[k] += m_keyStart[k - 1];
    m_heldKeys.reserve(ScanCodes);
    m_compose.reserve(keycompose.size());
    for (const Composing &c : keycompose)
        m_compose.push_back({composeKey(c.first, c.second), c.result});
    // The first rule for a pair wins: a stable sort keeps it first.
    std::stable_sort(m_compose.begin(), m_compose.end(),
                     [](const Rule &a, const Rule &b) { return a.pair < b.pair; });
    m_compose.erase(std::unique(m_compose.begin(), m_compose.end(),
                                [](const Rule &a, const Rule &b) { return a.pair == b.pair; }),
                    m_compose.end());
    m_compose.shrink_to_fit();
}

const Mapping *KeyboardModel::find(std::uint16_t scancode, std::uint8_t combination) const
{
    if (scancode > MaxScanCode)
        return nullptr;
    const auto begin = m_keymap.begin() + m_keyStart[scancode];
    const auto end = m_keymap.begin() + m_keyStart[scancode + 1];
    const auto at = std::lower_bound(
        begin, end, combination, [](const Mapping &m, std::uint8_t c) { return m.modifiers < c; });
    return at != end && at->modifiers == combination ? &*at : nullptr;
}

const Mapping *KeyboardModel::recordFor(std::uint16_t scancode, std::uint8_t combination,
                                        bool capsLock, std::uint8_t *used) const
{
    std::uint8_t taken = combination;
    const Mapping *r = find(scancode, combination);
    if (!r) {
        taken = ModPlain;
        r = find(scancode, ModPlain);
    }
    if (r && capsLock && (r->flags & IsLetter)) {
        const auto toggled = static_cast<std::uint8_t>(combination ^ ModShift);
        if (const Mapping *t = find(scancode, toggled)) {
            r = t;
            taken = toggled;
        }
    }
    if (used)
        *used = taken;
    return r;
}

std::array<std::optional<KeyChord>, 256>
KeyboardModel::holdingKeys(std::optional<std::uint16_t> without) const
{
    std::vector<std::uint16_t> modifierKeys;
    for (std::size_t key = 0; key < ScanCodes; ++key)
        for (std::uint32_t k = m_keyStart[key]; k < m_keyStart[key + 1]; ++k)
            if (recordEffect(m_keymap[k]) == KeyResult::Modifier && key != without) {
                modifierKeys.push_back(static_cast<std::uint16_t>(key));
                break;
            }
    // Breadth first from plain: the fewest keys for each combination.
    std::array<std::optional<KeyChord>, 256> holding;
    holding[ModPlain] = KeyChord{};
    std::vector<std::uint8_t> reached{ModPlain};
    for (std::size_t q = 0; q < reached.size(); ++q) {
        const std::uint8_t held = reached[q];
        for (const std::uint16_t key : modifierKeys) {
            const KeyChord &keys = *holding[held];
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                continue;
            const Mapping *r = recordFor(key, held, false);
            if (!r || recordEffect(*r) != KeyResult::Modifier)
                continue;
            const auto next = static_cast<std::uint8_t>(held | r->special);
            if (holding[next])
                continue;
            KeyChord more = keys;
            more.push_back(key);
            holding[next] = std::move(more);
            reached.push_back(next);
        }
    }
    return holding;
}

std::uint16_t KeyboardModel::compose(std::uint16_t first, std::uint16_t second) const
{
    const std::uint32_t pair = composeKey(first, second);
    const auto at = std::lower_bound(m_compose.begin(), m_compose.end(), pair,
                                     [](const Rule &r, std::uint32_t p) { return r.pair < p; });
    return at != m_compose.end() && at->pair == pair ? at->result : NoUnicode;
}

void KeyboardModel::reset()
{
    m_heldKeys.clear();
    m_held = 0;
    m_locks = {};
    m_dead = NoUnicode;
    m_composeNext = false;
}

std::uint8_t KeyboardModel::combinationHeld() const
{
    std::uint8_t bits = 0;
    for (const HeldKey &key : m_heldKeys)
        bits |= key.bits;
    return bits;
}

KeyResult KeyboardModel::event(std::uint16_t scancode, KeyEventKind kind)
{
    KeyResult result;
    result.kind = kind;
    result.scancode = scancode;
    result.held = m_held;
    result.locks = m_locks;

    if (kind == KeyEventKind::Release) {
        // A modifier lets go of the bits it added at its press.
        const auto at =
            std::find_if(m_heldKeys.begin(), m_heldKeys.end(),
                         [scancode](const HeldKey &k) { return k.scancode == scancode; });
        if (at != m_heldKeys.end()) {
            *at = m_heldKeys.back();
            m_heldKeys.pop_back();
            m_held = combinationHeld();
            result.effect = KeyResult::Modifier;
        }
        return result;
    }

    const Mapping *r = recordFor(scancode, m_held, m_locks.caps, &result.combination);
    if (!r)
        return result;
    result.record = r;
    result.zefcode = r->zefcode;
    result.special = r->special;
    const KeyResult::Effect effect = recordEffect(*r);
    // Holding a key down repeats what types; the other keys do it once.
    if (kind == KeyEventKind::Repeat && !repeatsWhenHeld(effect))
        return result;
    result.effect = effect;

    switch (effect) {
    case KeyResult::Modifier: {
        const auto bits = static_cast<std::uint8_t>(r->special);
        const auto at =
            std::find_if(m_heldKeys.begin(), m_heldKeys.end(),
                         [scancode](const HeldKey &k) { return k.scancode == scancode; });
        if (at != m_heldKeys.end())
            at->bits = bits; // pressed again without a release between
        else
            m_heldKeys.push_back({scancode, bits});
        m_held = combinationHeld();
        break;
    }
    case KeyResult::Lock: {
        const std::uint32_t bare = r->zefcode & ~KeyModifierMask;
        bool &lock = bare == KeyCapsLock  ? m_locks.caps
                     : bare == KeyNumLock ? m_locks.num
                                          : m_locks.scroll;
        lock = !lock;
        break;
    }
    case KeyResult::Dead:
    case KeyResult::Character: {
        WaitingStep step = stepWaiting(*r, waiting());
        result.effect = step.effect;
        result.text = std::move(step.text);
        m_dead = step.after.dead;
        m_composeNext = step.after.composeNext;
        break;
    }
    default:
        break;
    }
    return result;
}

WaitingStep KeyboardModel::stepWaiting(const Mapping &r, Waiting before) const
{
    WaitingStep step;
    step.effect = recordEffect(r);
    Waiting &now = step.after;
    now = before;
    std::u16string &text = step.text;
    switch (step.effect) {
    case KeyResult::Dead:
        now.composeNext = false;
        if ((r.zefcode & ~KeyModifierMask) == KeyCompose) {
            // The next character waits as a dead key does.
            now.composeNext = now.dead == NoUnicode;
        } else if (now.dead == NoUnicode) {
            now.dead = r.unicode;
        } else if (const std::uint16_t c = compose(now.dead, r.unicode); c != NoUnicode) {
            text = c;
            now.dead = NoUnicode;
        } else if (r.unicode == now.dead) {
            text = now.dead;
            now.dead = NoUnicode;
        } else {
            // The waiting one types its character; the new one waits.
            text = now.dead;
            now.dead = r.unicode;
        }
        break;
    case KeyResult::Character:
        if (now.composeNext) {
            // After Compose: the first of the two characters waits.
            now.composeNext = false;
            now.dead = r.unicode;
            step.effect = KeyResult::Dead;
        } else if (now.dead == NoUnicode) {
            text = r.unicode;
        } else if (const std::uint16_t c = compose(now.dead, r.unicode); c != NoUnicode) {
            text = c;
            now.dead = NoUnicode;
        } else if (r.unicode == u' ' || r.unicode == now.dead) {
            text = now.dead;
            now.dead = NoUnicode;
        } else {
            text = now.dead;
            text += r.unicode;
            now.dead = NoUnicode;
        }
        break;
    default:
        break;
    }
    return step;
}

std::u16string KeyboardModel::type(const KeyChord &keys, std::vector<KeyResult> *events)
{
    std::u16string text;
    const auto step = [&](std::uint16_t key, KeyEventKind kind) {
        KeyResult r = event(key, kind);
        text += r.text;
        if (events)
            events->push_back(std::move(r));
    };
    for (std::uint16_t key : keys)
        step(key, KeyEventKind::Press);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        step(*key, KeyEventKind::Release);
    return text;
}

std::string systemActionText(std::uint16_t special)
{
    if (special >= SystemConsoleFirst && special <= SystemConsoleLast)
        return "console " + std::to_string((special & SystemConsoleMask) + 1);
    switch (special) {
    case SystemConsolePrevious:
        return "previous console";
    case SystemConsoleNext:
        return "next console";
    case SystemReboot:
        return "reboot";
    case SystemZap:
        return "zap";
    default:
        break;
    }
    return Text::hex(special, 4);
}

std::uint32_t nextCodePoint(const std::u16string &text, std::size_t &at)
{
    std::uint32_t c = text[at++];
    if (c >= 0xd800 && c <= 0xdbff && at < text.size() && text[at] >= 0xdc00 && text[at] <= 0xdfff)
        return 0x10000 + ((c - 0xd800) << 10) + (text[at++] - 0xdc00u);
    return c >= 0xd800 && c <= 0xdfff ? 0xfffd : c;
}

std::string toUtf8(const std::u16string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        out += Text::utf8(nextCodePoint(text, i));
    return out;
}

} // namespace ZefKeyboardMap
