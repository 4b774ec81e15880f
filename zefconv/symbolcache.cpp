// Library part: the keymap reader (declared in symbolcache.h).

#include "symbolcache.h"

#include "keyboardmap.h"
#include "keysyms.h"

#include <algorithm>

SymbolCache::SymbolCache(Resolver resolver, CharsetProbe probe, bool probeNames)
    : m_resolver(resolver), m_probe(probe), m_probe_names(probeNames),
      m_slots(std::make_unique<std::uint16_t[]>(Slots))
{
}

const SymbolCache::Entry &SymbolCache::add(std::string_view symbol, const char *end)
{
    Entry resolved;
    if (symbol.size() <= KeyBytes)
        keyOf(symbol, end, resolved.low, resolved.high);
    resolved.size = static_cast<std::uint8_t>(symbol.size());
    ZefKeyboardMap::Mapping &r = resolved.record;
    std::uint8_t byte = 0;
    // The first byte after a letter mark (the token is never empty).
    const auto first = static_cast<unsigned char>(symbol.size() > 1 && symbol[0] == '+' ? symbol[1]
                                                  : symbol.empty()                      ? 0
                                                                   : symbol[0]);
    if (m_probe && (m_probe_names || first - unsigned{'0'} < 10u) &&
        m_probe(symbol, byte, r.flags, resolved.number)) {
        resolved.outcome = Outcome::Charset;
        r.unicode = byte;
    } else if (!m_resolver(symbol, r.unicode, r.zefcode, r.flags, r.special))
        resolved.outcome = Outcome::Refuse;
    else if (r.zefcode == ZefKeyboardMap::KeyUnknown && r.unicode == ZefKeyboardMap::NoUnicode)
        resolved.outcome = Outcome::Skip;
    else if (ZefKeyboardMap::findModifierLock(symbol))
        resolved.outcome = Outcome::Lock;
    else
        resolved.outcome = Outcome::Store;

    if (symbol.size() > KeyBytes || m_used == MaxEntries)
        return m_uncached = resolved;
    std::size_t slot = slotOf(resolved.low, resolved.high);
    while (m_slots[slot] != 0)
        slot = (slot + 1) & (Slots - 1);
    if (m_used == m_room) {
        // Room for the tokens of a keymap of ordinary size at once: the
        // entries are written as they come, not copied as the room grows.
        const std::size_t room = m_room == 0 ? 256 : 2 * m_room;
        auto entries = std::make_unique_for_overwrite<Entry[]>(room);
        std::copy(m_entries.get(), m_entries.get() + m_used, entries.get());
        m_entries = std::move(entries);
        m_room = room;
    }
    Entry *const entry = &(m_entries[m_used] = resolved);
    m_slots[slot] = static_cast<std::uint16_t>(++m_used);
    return *entry;
}
