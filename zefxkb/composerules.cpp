// The compose rules of the dead keys and of the Compose key, from the locale's
// Compose table.
#include "converter.h"

#include "keysymmapping.h"
#include "text.h"
#include "xkblayout.h"
#include "xkbstate.h"

#include <algorithm>
#include <optional>

using namespace ZefKeyboardMap;

namespace ZefXkb {

namespace {

// The one character of a compose result of the BMP, or 0.
std::uint32_t composedCharacter(xkb_compose_state *state)
{
    char text[64];
    std::vector<std::uint32_t> result;
    if (xkb_compose_state_get_utf8(state, text, sizeof text) > 0) {
        if (!Text::decodeUtf8(text, result))
            result.clear();
    } else if (const std::uint32_t u = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state))) {
        result.push_back(u);
    }
    return result.size() == 1 && result[0] <= 0xffff ? result[0] : 0;
}

// True where `sym` may follow: the keysyms known to follow hold it, or none
// are known.
bool among(const std::optional<std::vector<xkb_keysym_t>> &followers, xkb_keysym_t sym)
{
    return !followers || std::binary_search(followers->begin(), followers->end(), sym);
}

} // namespace

void Converter::composeRules()
{
    if (m_deadKeys.empty() && !m_composeKey)
        return;
    // Every sequence read here begins with a dead key of the layout or with
    // Multi_key, and goes on with what the layout types and its dead keys.
    ComposeNeeds needs;
    for (const DeadKey *dead : m_deadKeys) {
        needs.firsts.push_back(dead->keysym);
        needs.seconds.push_back(dead->keysym);
    }
    if (m_composeKey)
        needs.firsts.push_back(XKB_KEY_Multi_key);
    for (const auto &typed : m_typed)
        needs.seconds.insert(needs.seconds.end(), typed.second.begin(), typed.second.end());
    xkb_compose_table *table = m_compose.forNeeds(needs);
    if (!table) {
        m_out.composeFailed = true;
        return;
    }
    ComposeState state(xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS));
    if (!state) {
        m_out.composeFailed = true;
        return;
    }
    std::sort(m_deadKeys.begin(), m_deadKeys.end(),
              [](const DeadKey *a, const DeadKey *b) { return a->keysym < b->keysym; });
    for (const DeadKey *dead : m_deadKeys) {
        const std::vector<Composing> rules = deadKeyRules(*dead, state.get());
        m_out.keycompose.insert(m_out.keycompose.end(), rules.begin(), rules.end());
    }
    // The Compose key: the handler makes the character after it wait as a
    // dead key's, so a sequence of three keys is a rule of its two characters.
    if (m_composeKey)
        composeKeyRules(state.get());
    m_out.carried.composeRules = m_out.keycompose.size();
    countDeadKeySequences(state.get());
}

void Converter::countDeadKeySequences(xkb_compose_state *state)
{
    // Two dead keys and a character (dead_acute dead_circumflex e): a rule
    // holds a pair, and the second dead key ends the first, so the handler
    // cannot type such a sequence's result; each is counted, a character
    // that several keysyms type once.
    //
    // Where the two dead keys begin no longer sequence, the character starts
    // afresh (after a sequence that ended or failed, as after none), and it
    // composes only as a sequence of its own: the first keysym of each
    // character that does is found once.
    std::vector<xkb_keysym_t> alone;
    bool aloneRead = false;
    const auto readAlone = [&] {
        aloneRead = true;
        for (const auto &typed : m_typed) {
            for (const xkb_keysym_t baseSym : typed.second) {
                xkb_compose_state_reset(state);
                xkb_compose_state_feed(state, baseSym);
                if (xkb_compose_state_get_status(state) == XKB_COMPOSE_COMPOSED) {
                    alone.push_back(baseSym);
                    break;
                }
            }
        }
    };
    for (const DeadKey *first : m_deadKeys) {
        for (const DeadKey *second : m_deadKeys) {
            const std::string pair = std::string(first->name) + " " + second->name + " ";
            xkb_compose_state_reset(state);
            xkb_compose_state_feed(state, first->keysym);
            xkb_compose_state_feed(state, second->keysym);
            if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSING) {
                if (!aloneRead)
                    readAlone();
                for (const xkb_keysym_t baseSym : alone)
                    m_out.summary.deadKeySequences.addMade(
                        [&] { return pair + keysymName(baseSym); });
                continue;
            }
            const auto thirds = m_compose.followers(first->keysym, second->keysym);
            if (thirds && thirds->empty())
                continue;
            for (const auto &[base, baseSyms] : m_typed) {
                for (const xkb_keysym_t baseSym : baseSyms) {
                    if (!among(thirds, baseSym))
                        continue;
                    xkb_compose_state_reset(state);
                    for (const xkb_keysym_t sym : {first->keysym, second->keysym, baseSym})
                        xkb_compose_state_feed(state, sym);
                    if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSED)
                        continue;
                    m_out.summary.deadKeySequences.addMade(
                        [&] { return pair + keysymName(baseSym); });
                    break;
                }
            }
        }
    }
}

std::vector<Composing> Converter::deadKeyRules(const DeadKey &dead, xkb_compose_state *state)
{
    std::vector<Composing> rules; // in the order of the second character
    const auto seconds = m_compose.followers(dead.keysym);
    // A character that several keysyms type composes as the first of
    // them that composes at all.
    for (const auto &[base, baseSyms] : m_typed) {
        for (const xkb_keysym_t baseSym : baseSyms) {
            if (!among(seconds, baseSym))
                continue;
            xkb_compose_state_reset(state);
            xkb_compose_state_feed(state, dead.keysym);
            xkb_compose_state_feed(state, baseSym);
            if (xkb_compose_state_get_status(state) != XKB_COMPOSE_COMPOSED)
                continue;
            if (const std::uint32_t result = composedCharacter(state)) {
                rules.push_back(Composing{dead.unicode, base, static_cast<std::uint16_t>(result)});
            } else {
                m_out.summary.composeResults.add(std::string(dead.name) + " " +
                                                 keysymName(baseSym));
            }
            break;
        }
    }
    // The dead key pressed twice: the handler sees its character a
    // second time; a character typed on the layout already decides.
    const auto at = std::lower_bound(
        rules.begin(), rules.end(), dead.unicode,
        [](const Composing &r, std::uint16_t second) { return r.second < second; });
    if (at == rules.end() || at->second != dead.unicode) {
        xkb_compose_state_reset(state);
        xkb_compose_state_feed(state, dead.keysym);
        xkb_compose_state_feed(state, dead.keysym);
        if (xkb_compose_state_get_status(state) == XKB_COMPOSE_COMPOSED)
            if (const std::uint32_t result = composedCharacter(state))
                rules.insert(
                    at, Composing{dead.unicode, dead.unicode, static_cast<std::uint16_t>(result)});
    }
    return rules;
}

void Converter::composeKeyRules(xkb_compose_state *state)
{
    // The pairs that the dead keys' rules hold: the first rule of a pair is
    // the one the handler takes.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint16_t> taken;
    for (const Composing &r : m_out.keycompose)
        taken.try_emplace({r.first, r.second}, r.result);
    const auto feed = [&](std::initializer_list<xkb_keysym_t> syms) {
        xkb_compose_state_reset(state);
        for (const xkb_keysym_t sym : syms)
            xkb_compose_state_feed(state, sym);
        return xkb_compose_state_get_status(state);
    };
    const auto afterCompose = m_compose.followers(XKB_KEY_Multi_key);
    for (const auto &[first, firstSyms] : m_typed) {
        // The keysyms of the character that begin a sequence after Compose,
        // each with the keysyms known to follow.
        std::vector<xkb_keysym_t> starts;
        std::vector<std::optional<std::vector<xkb_keysym_t>>> thirds;
        for (const xkb_keysym_t sym : firstSyms)
            if (among(afterCompose, sym) &&
                feed({XKB_KEY_Multi_key, sym}) == XKB_COMPOSE_COMPOSING) {
                starts.push_back(sym);
                thirds.push_back(m_compose.followers(XKB_KEY_Multi_key, sym));
            }
        if (starts.empty())
            continue;
        for (const auto &[second, secondSyms] : m_typed) {
            // As for the dead keys: the first keysyms that compose at all.
            bool decided = false;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const xkb_keysym_t a = starts[i];
                for (const xkb_keysym_t b : secondSyms) {
                    if (!among(thirds[i], b))
                        continue;
                    const xkb_compose_status status = feed({XKB_KEY_Multi_key, a, b});
                    if (status != XKB_COMPOSE_COMPOSED && status != XKB_COMPOSE_COMPOSING)
                        continue;
                    decided = true;
                    const std::string example = "Multi_key " + keysymName(a) + " " + keysymName(b);
                    const std::uint32_t result =
                        status == XKB_COMPOSE_COMPOSED ? composedCharacter(state) : 0;
                    const auto at = taken.find({first, second});
                    if (!result)
                        m_out.summary.composeSequences.add(
                            example + (status == XKB_COMPOSE_COMPOSING ? " ..." : ""));
                    else if (at == taken.end())
                        m_out.keycompose.push_back(
                            Composing{first, second, static_cast<std::uint16_t>(result)});
                    else if (at->second != result)
                        m_out.summary.composeSequences.add(example);
                    break;
                }
                if (decided)
                    break;
            }
        }
    }
}

} // namespace ZefXkb
