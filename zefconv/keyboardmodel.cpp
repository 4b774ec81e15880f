// Library part: typing (declared in keyboardmodel.h).

#include "keyboardmodel.h"

#include "text.h"

#include <algorithm>

namespace ZefKeyboardMap {

namespace {

// Turns key events into typed text and state changes by looking each press up in tables of mapping
// records and compose rules. The constructor builds both tables once, sorted and without
// duplicates, and the lookups are binary searches that rely on that order. A press goes from
// event() through recordFor() to recordEffect(), whose answer decides which part of the state
// changes: held modifiers, locks or the waiting character. Dead keys and characters also pass
// through stepWaiting(), which computes the next waiting state without storing it. The lookups,
// holdingKeys() and stepWaiting() are const, so they can be asked at any time without disturbing
// the typing state.
constexpr std::uint32_t ShortcutBits = ControlModifier | AltModifier | MetaModifier;
constexpr std::size_t ScanCodes = std::size_t{MaxScanCode} + 1;

} // namespace

// The order of the tests is the rule: a record can match several of them, and the first match
// wins.
KeyResult::Effect recordEffect(const Mapping &r)
{
    if (r.flags & IsSystem)
        return KeyResult::System;
    if (r.flags & IsModifier)
        return KeyResult::Modifier;
    // Locks and Compose are recognised with modifier bits in their code too: 0x03000024 (Shift
    // with Caps Lock) becomes 0x01000024.
    const std::uint32_t bare = r.zefcode & ~KeyModifierMask;
    if (bare == KeyCapsLock || bare == KeyNumLock || bare == KeyScrollLock)
        return KeyResult::Lock;
    if ((r.flags & IsDead) || bare == KeyCompose)
        return KeyResult::Dead;
    // Tested before the character, so a record with the control bit and a character of its own is
    // a shortcut and types nothing.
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
    // The flags are tested again here because recordEffect() answers Dead for ordinary dead keys
    // as well and cannot tell the two apart.
    return !(r.flags & (IsSystem | IsModifier)) && (r.zefcode & ~KeyModifierMask) == KeyCompose;
}

LockKey lockKey(const Mapping &r)
{
    if (recordEffect(r) != KeyResult::Lock)
        return LockKey::None;
    const std::uint32_t bare = r.zefcode & ~KeyModifierMask;
    // Scroll needs no test of its own: effect Lock leaves only these three codes.
    return bare == KeyCapsLock  ? LockKey::Caps
           : bare == KeyNumLock ? LockKey::Num
                                : LockKey::Scroll;
}

// The steps depend on each other: keepRecords() drops scan codes out of range, and only then is
// m_keyStart[keycode + 1] sure to be inside the table.
KeyboardModel::KeyboardModel(const std::vector<Mapping> &keymap,
                             const std::vector<Composing> &keycompose)
    : m_keyStart(ScanCodes + 1, 0)
{
    keepRecords(keymap);
    // Counts go one slot up, so that the running sums below become start positions. With two
    // records for key 1 and one for key 2, slots 2 and 3 count 2 and 1; summed, key 1 has records
    // 0 to 1 and key 2 has record 2.
    for (const Mapping &m : m_keymap)
        ++m_keyStart[m.keycode + 1];
    for (std::size_t k = 1; k < m_keyStart.size(); ++k)
        m_keyStart[k] += m_keyStart[k - 1];
    m_heldKeys.reserve(ScanCodes);
    keepComposeRules(keycompose);
}

void KeyboardModel::keepRecords(const std::vector<Mapping> &keymap)
{
    // The first record for each key and combination, in table order, then
    // put in order: at most one a place, however long the table. Scan codes
    // out of range can never be pressed; they are left out.
    constexpr std::size_t Places = ScanCodes * 256;
    std::vector<bool> placed(Places);
    m_keymap.reserve(std::min(keymap.size(), Places));
    for (const Mapping &m : keymap) {
        if (m.keycode > MaxScanCode)
            continue;
        // One number for each key and combination: key 30 with Shift (1) is 30 * 256 + 1 = 7681.
        const std::size_t place = std::size_t{m.keycode} * 256 + m.modifiers;
        if (placed[place])
            continue;
        placed[place] = true;
        m_keymap.push_back(m);
    }
    // std::sort may reorder equal elements, but none are left here, so the result does not depend
    // on it. A table already in order skips the sort.
    if (!std::is_sorted(m_keymap.begin(), m_keymap.end()))
        std::sort(m_keymap.begin(), m_keymap.end());
}

void KeyboardModel::keepComposeRules(const std::vector<Composing> &keycompose)
{
    // The rules by first character, each group in table order: a counting
    // sort into the room of the rules themselves.
    std::uint16_t last = 0;
    for (const Composing &c : keycompose)
        last = std::max(last, c.first);
    // One slot for each first character up to the highest, and one more to end the last group. An
    // empty table gives two zero slots, and the loops below then do nothing.
    std::vector<std::uint32_t> begin(std::size_t{last} + 2, 0);
    for (const Composing &c : keycompose)
        ++begin[std::size_t{c.first} + 1];
    for (std::size_t f = 1; f < begin.size(); ++f)
        begin[f] += begin[f - 1];
    m_composeRules.resize(keycompose.size());
    {
        // A copy is advanced while the rules are placed, because `begin` is needed afterwards as
        // the bounds of the groups.
        std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
        for (const Composing &c : keycompose)
            m_composeRules[next[c.first]++] = {c.second, c.result};
    }
    // In each group the first rule for each second character wins; the
    // winners move up in place and are sorted by their second character.
    std::vector<bool> seen(std::size_t{NoUnicode} + 1);
    std::size_t kept = 0;
    for (std::size_t f = 0; f + 1 < begin.size(); ++f) {
        if (begin[f] == begin[f + 1])
            continue;
        const std::size_t start = kept;
        for (std::size_t k = begin[f]; k < begin[f + 1]; ++k) {
            // Copied out before the write below. `kept` never runs ahead of `k`, so moving winners
            // up cannot overwrite a rule not yet read.
            const ComposeRule rule = m_composeRules[k];
            if (!seen[rule.second]) {
                seen[rule.second] = true;
                m_composeRules[kept++] = rule;
            }
        }
        const auto first = m_composeRules.begin() + static_cast<std::ptrdiff_t>(start);
        const auto end = m_composeRules.begin() + static_cast<std::ptrdiff_t>(kept);
        // Clears just the marks this group set; going over all 65536 for each first character
        // would be far slower.
        for (auto r = first; r != end; ++r)
            seen[r->second] = false;
        std::sort(first, end,
                  [](const ComposeRule &a, const ComposeRule &b) { return a.second < b.second; });
        m_composeFirsts.push_back(
            {static_cast<std::uint16_t>(f), static_cast<std::uint32_t>(start)});
    }
    // The closing entry: its `start` ends the last real group, and its `first` means nothing. It
    // is there even without rules, so the table is never empty.
    m_composeFirsts.push_back({0, static_cast<std::uint32_t>(kept)});
    m_composeRules.resize(kept);
    // Gives the spare room back only when at least half of the rules were dropped, as shrinking
    // may copy the rest.
    if (kept <= keycompose.size() / 2)
        m_composeRules.shrink_to_fit();
}

const Mapping *KeyboardModel::find(std::uint16_t scancode, std::uint8_t combination) const
{
    if (scancode > MaxScanCode)
        return nullptr;
    // The bound check above keeps scancode + 1 within m_keyStart. A key without records gives an
    // empty range, and the search returns nullptr.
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
    // The flag is read from the record found so far, which may be the plain one. The toggle starts
    // from the held combination: plain (0) looks up Shift (1), Shift looks up plain. If the
    // toggled place has no record, the one already found stays.
    if (r && capsLock && (r->flags & IsLetter)) {
        const auto toggled = static_cast<std::uint8_t>(combination ^ ModShift);
        if (const Mapping *t = find(scancode, toggled)) {
            r = t;
            taken = toggled;
        }
    }
    // Written even when nothing is found; it is then ModPlain, the last combination tried.
    if (used)
        *used = taken;
    return r;
}

std::array<std::optional<KeyChord>, 256>
KeyboardModel::holdingKeys(std::optional<std::uint16_t> without) const
{
    std::vector<std::uint16_t> modifierKeys;
    // A key counts as soon as one of its records is a modifier, and the break lists it once. An
    // empty `without` differs from every key, so none is left out.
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
    // `reached` is both the queue and the list being extended, so it is walked by index: push_back
    // may move its elements. Each combination enters once, which limits the search to 256 rounds.
    for (std::size_t q = 0; q < reached.size(); ++q) {
        const std::uint8_t held = reached[q];
        for (const std::uint16_t key : modifierKeys) {
            const KeyChord &keys = *holding[held];
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                continue;
            // The key is looked up under what is already held, because its record there may add
            // other bits than its plain one, or be no modifier at all.
            const Mapping *r = recordFor(key, held, false);
            if (!r || recordEffect(*r) != KeyResult::Modifier)
                continue;
            const auto next = static_cast<std::uint8_t>(held | r->special);
            // Already reached with as few keys or fewer. This also keeps `keys` valid, since the
            // slot filled below is never the one it refers to.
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

std::vector<KeyboardModel::ComposeFirst>::const_iterator
KeyboardModel::composeFirst(std::uint16_t first) const
{
    // The closing entry stays out of the search, or its `first` of 0 could pass for a real group.
    // It is returned to say "not found".
    const auto last = m_composeFirsts.end() - 1;
    const auto at =
        std::lower_bound(m_composeFirsts.begin(), last, first,
                         [](const ComposeFirst &f, std::uint16_t c) { return f.first < c; });
    return at != last && at->first == first ? at : last;
}

std::vector<std::uint16_t> KeyboardModel::composeFirsts() const
{
    std::vector<std::uint16_t> firsts;
    firsts.reserve(m_composeFirsts.size() - 1);
    for (auto f = m_composeFirsts.begin(); f + 1 != m_composeFirsts.end(); ++f)
        firsts.push_back(f->first);
    return firsts;
}

std::span<const KeyboardModel::ComposeRule> KeyboardModel::composeRules(std::uint16_t first) const
{
    const auto f = composeFirst(first);
    if (f + 1 == m_composeFirsts.end())
        return {};
    // `f + 1` always exists here, as the closing entry follows the last real group.
    return std::span(m_composeRules).subspan(f->start, (f + 1)->start - f->start);
}

std::size_t KeyboardModel::composeRuleIndex(std::uint16_t first, std::uint16_t second) const
{
    const std::span<const ComposeRule> rules = composeRules(first);
    const auto at =
        std::lower_bound(rules.begin(), rules.end(), second,
                         [](const ComposeRule &r, std::uint16_t s) { return r.second < s; });
    if (at == rules.end() || at->second != second)
        return composeRuleCount();
    // The span looks into m_composeRules itself, so the distance from its beginning is the number
    // across all groups.
    return static_cast<std::size_t>(&*at - m_composeRules.data());
}

std::uint16_t KeyboardModel::compose(std::uint16_t first, std::uint16_t second) const
{
    const std::size_t at = composeRuleIndex(first, second);
    return at < composeRuleCount() ? m_composeRules[at].result : NoUnicode;
}

void KeyboardModel::reset()
{
    m_heldKeys.clear();
    m_held = 0;
    m_locks = {};
    m_dead = NoUnicode;
    m_composeNext = false;
}

// Built anew from every held key, so that when two keys add the same bit, releasing one leaves the
// bit held by the other.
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
    // Taken before anything changes: a Shift press reports the combination without its own bit.
    result.held = m_held;
    result.locks = m_locks;

    if (kind == KeyEventKind::Release) {
        // A modifier lets go of the bits it added at its press.
        const auto at =
            std::find_if(m_heldKeys.begin(), m_heldKeys.end(),
                         [scancode](const HeldKey &k) { return k.scancode == scancode; });
        // Looked up among the held keys, not in the map, whose record for the key may differ by
        // now. Releasing any other key changes nothing and reports None.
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
        // Repeats of lock keys have returned above, so holding the key toggles only once.
        lock = !lock;
        break;
    }
    case KeyResult::Dead:
    case KeyResult::Character: {
        // Only these two effects touch what waits, so Shift can be pressed between a dead key and
        // its letter. The step's effect replaces the record's: a character after Compose is
        // reported as Dead.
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
        // A dead key after Compose takes the place of the first character and simply waits.
        // Compose pressed again sets the flag anew below.
        now.composeNext = false;
        if ((r.zefcode & ~KeyModifierMask) == KeyCompose) {
            // The next character waits as a dead key does.
            now.composeNext = now.dead == NoUnicode;
        } else if (now.dead == NoUnicode) {
            now.dead = r.unicode;
        } else if (const std::uint16_t c = compose(now.dead, r.unicode); c != NoUnicode) {
            // The rule is tried before the same-key case below, so a map can give a doubled dead
            // key a character of its own.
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
            // Space types the waiting character alone, without a space after it, unless a compose
            // rule for the pair was found first.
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

// Starts from the present state and does not reset it: modifiers already held apply, and a dead
// key left waiting combines with the next call's first character.
std::u16string KeyboardModel::type(const KeyChord &keys, std::vector<KeyResult> *events)
{
    std::u16string text;
    const auto step = [&](std::uint16_t key, KeyEventKind kind) {
        KeyResult r = event(key, kind);
        // The text is added before `r` is moved into `events`, which would leave it without a
        // dependable text.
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
    // Consoles are counted from 1 in words: 0x100 gives "console 1" and 0x17f gives "console 128".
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

// `at` must be below text.size() on entry; it moves by one or two units.
std::uint32_t nextCodePoint(const std::u16string &text, std::size_t &at)
{
    std::uint32_t c = text[at++];
    // For the units d83d de00: 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. A high unit without a low
    // one after it takes only itself, so the next unit is still decoded on its own.
    if (c >= 0xd800 && c <= 0xdbff && at < text.size() && text[at] >= 0xdc00 && text[at] <= 0xdfff)
        return 0x10000 + ((c - 0xd800) << 10) + (text[at++] - 0xdc00u);
    return c >= 0xd800 && c <= 0xdfff ? 0xfffd : c;
}

std::string toUtf8(const std::u16string &text)
{
    std::string out;
    out.reserve(text.size());
    // No increment here: nextCodePoint() moves `i` by at least one, which ends the loop.
    for (std::size_t i = 0; i < text.size();)
        out += Text::utf8(nextCodePoint(text, i));
    return out;
}

} // namespace ZefKeyboardMap
