#include "symbolcache.h"

#include "keyboardmap.h"

#include <cstdlib>
#include <new>

void SymbolCache::FreeEntries::operator()(Entry *p) const
{
    std::free(p);
}

namespace {

SymbolCache::Entry *allocateEntries(std::size_t count)
{
    // Memory from malloc that is only written where an entry is made: a small
    // keymap touches a page or two of it. Out of memory is thrown, as by new.
    void *p = std::malloc(count * sizeof(SymbolCache::Entry));
    if (!p)
        throw std::bad_alloc();
    return static_cast<SymbolCache::Entry *>(p);
}

} // namespace

SymbolCache::SymbolCache(Resolver resolver)
    : m_resolver(resolver), m_slots(std::make_unique<std::uint16_t[]>(Slots)),
      m_entries(allocateEntries(MaxEntries))
{
}

const SymbolCache::Entry &SymbolCache::add(std::string_view symbol, const char *end)
{
    Entry resolved;
    if (symbol.size() <= KeyBytes)
        keyOf(symbol, end, resolved.low, resolved.high);
    resolved.size = static_cast<std::uint8_t>(symbol.size());
    if (!m_resolver(symbol, resolved.unicode, resolved.zefcode, resolved.flags, resolved.special))
        resolved.outcome = Outcome::Refuse;
    else if (resolved.zefcode == ZefKeyboardMap::KeyUnknown &&
             resolved.unicode == ZefKeyboardMap::NoUnicode)
        resolved.outcome = Outcome::Skip;
    else
        resolved.outcome = Outcome::Store;

    if (symbol.size() > KeyBytes || m_used == MaxEntries)
        return m_uncached = resolved;
    std::size_t slot = slotOf(resolved.low, resolved.high);
    while (m_slots[slot] != 0)
        slot = (slot + 1) & (Slots - 1);
    Entry *const entry = new (&m_entries[m_used]) Entry(resolved);
    m_slots[slot] = static_cast<std::uint16_t>(++m_used);
    return *entry;
}
