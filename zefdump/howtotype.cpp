#include "howtotype.h"

#include "keyboardmodel.h"
#include "names.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

bool isShortcut(const Mapping &m)
{
    return m.zefcode != KeyUnknown && (m.zefcode & (ControlModifier | AltModifier | MetaModifier));
}

// The combinations of one scan code that do the same thing.
struct KeyWay {
    std::uint16_t keycode;
    std::uint32_t zefcode;
    std::vector<std::uint8_t> combinations;
    std::bitset<256> seen; // combinations already listed
};

// Keys grouped by scan code (and, for dead keys, by key code, so that each
// group has one keysym name), in table order.
class KeyWays {
public:
    explicit KeyWays(bool byKeyCode) : m_byKeyCode(byKeyCode) {}

    void add(const Mapping &m)
    {
        const auto key = std::make_tuple(m.keycode, m_byKeyCode ? m.zefcode : 0u);
        auto [at, added] = m_index.emplace(key, m_ways.size());
        if (added)
            m_ways.push_back({m.keycode, m.zefcode, {}, {}});
        KeyWay &way = m_ways[at->second];
        if (!way.seen.test(m.modifiers)) {
            way.seen.set(m.modifiers);
            way.combinations.push_back(m.modifiers);
        }
    }
    const std::vector<KeyWay> &ways() const { return m_ways; }

private:
    bool m_byKeyCode;
    std::map<std::tuple<std::uint16_t, std::uint32_t>, std::size_t> m_index;
    std::vector<KeyWay> m_ways;
};

std::string keyText(const KeyWay &way)
{
    const std::string scan = scanCodeText(way.keycode);
    std::string text = "key " + scan.substr(scan.find_first_not_of(' ')) + " with ";
    for (std::size_t i = 0; i < way.combinations.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += combinationName(way.combinations[i]);
    }
    return text;
}

} // namespace

bool parseCharacterArgument(std::string_view text, std::uint32_t &code)
{
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        const std::string_view digits = text.substr(2);
        if (digits.size() > 6)
            return false;
        std::uint32_t value = 0;
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        if (value > 0x10ffff)
            return false;
        code = value;
        return true;
    }
    // One whole UTF-8 sequence.
    return !text.empty() && decodeUtf8(text, 0, code) == text.size();
}

void writeHowToType(const KeyboardTables &tables, std::uint32_t code, const Text::Out &out)
{
    std::string heading = codePointText(code);
    const std::string g = glyph(code);
    if (!g.empty())
        heading += " " + g;

    // The rules that give the character, in their order; the characters they
    // need. Only the first rule for a pair of characters is ever used, so a
    // later one for the same pair gives nothing.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sequences;
    std::set<std::pair<std::uint16_t, std::uint16_t>> seenSequences;
    std::bitset<0x10000> firsts;
    std::bitset<0x10000> seconds;
    if (code < NoUnicode) {
        for (const Composing &rule : tables.keycompose) {
            if (!seenSequences.emplace(rule.first, rule.second).second || rule.result != code)
                continue;
            sequences.emplace_back(rule.first, rule.second);
            firsts.set(rule.first);
            seconds.set(rule.second);
        }
    }

    // A record counts only where typing uses it: the one the model keeps for
    // its key and combination (not a second one, nor a scan code out of
    // range), with a combination the map's own modifier keys hold, the key
    // itself not among them.
    const KeyboardModel model(tables.keymap, tables.keycompose);
    const auto holding = model.holdingKeys();
    std::map<std::uint16_t, std::array<std::optional<KeyChord>, 256>> holdingWithout;
    const auto holds = [&](const Mapping &m) {
        const Mapping *kept = model.find(m.keycode, m.modifiers);
        if (!kept || !(*kept == m))
            return false;
        const std::optional<KeyChord> &keys = holding[m.modifiers];
        if (keys && std::find(keys->begin(), keys->end(), m.keycode) != keys->end()) {
            // The key holds a part of the combination itself: other keys must.
            auto at = holdingWithout.find(m.keycode);
            if (at == holdingWithout.end())
                at = holdingWithout.emplace(m.keycode, model.holdingKeys(m.keycode)).first;
            return at->second[m.modifiers].has_value();
        }
        return keys.has_value();
    };

    // One pass over the table gathers every key that the ways need.
    KeyWays typing(false);
    std::map<std::uint16_t, KeyWays> deadKeys;
    std::map<std::uint16_t, KeyWays> secondKeys;
    if (code < NoUnicode) {
        for (const Mapping &m : tables.keymap) {
            if (isShortcut(m) || !holds(m))
                continue;
            const bool dead = m.flags & IsDead;
            if (m.unicode == code && !dead)
                typing.add(m);
            if (dead && firsts.test(m.unicode))
                deadKeys.try_emplace(m.unicode, true).first->second.add(m);
            if (m.unicode != NoUnicode && seconds.test(m.unicode))
                secondKeys.try_emplace(m.unicode, false).first->second.add(m);
        }
    }

    std::size_t ways = 0;
    bool cut = false;
    std::set<std::string> lines; // a way that two rules give is listed once
    const auto emit = [&](std::string line) {
        if (ways == MaxWaysListed) {
            cut = true;
            return false;
        }
        if (!lines.insert(line).second)
            return true;
        if (ways == 0)
            out(heading + ":\n");
        ++ways;
        out("  " + line + "\n");
        return true;
    };

    bool going = true;
    for (const KeyWay &way : typing.ways())
        if (!(going = emit(keyText(way))))
            break;
    for (std::size_t s = 0; going && s < sequences.size(); ++s) {
        const auto dead = deadKeys.find(sequences[s].first);
        const auto second = secondKeys.find(sequences[s].second);
        if (dead == deadKeys.end() || second == secondKeys.end())
            continue;
        for (const KeyWay &d : dead->second.ways()) {
            for (const KeyWay &k : second->second.ways())
                if (!(going = emit("dead " + keyText(d) + " (" + keyCodeText(d.zefcode) +
                                   "), then " + keyText(k))))
                    break;
            if (!going)
                break;
        }
    }

    if (ways == 0)
        out(heading + ": no way to type it with this map\n");
    else if (cut)
        out("  (more ways not listed: at most " + std::to_string(MaxWaysListed) + " are)\n");
}

std::string howToType(const KeyboardTables &tables, std::uint32_t code)
{
    std::string text;
    writeHowToType(tables, code, [&text](std::string_view part) { text.append(part); });
    return text;
}

} // namespace ZefDump
