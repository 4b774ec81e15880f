// Library part: the keymap reader.
//
// The cache of resolved symbol tokens: a keymap uses a few hundred distinct
// symbols many times over, so each token of up to 16 bytes is resolved once
// and then found by its bytes (two words masked to its length, and the
// length) in one lookup, whatever its kind.
//
// Open addressing over 4096 slots, filled at most half, so that a lookup
// nearly always ends at its first slot. A slot holds the number of an entry;
// the entries stand side by side in the order they were made, in room for
// 256 that doubles as they come, so a small keymap costs the 8 KiB of slots
// and the entries it makes. Tokens met once the cache is full are resolved each time.
#pragma once

#include "keyboardmap.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

class SymbolCache {
public:
    // What a token does on a key definition line: stored, passed over (a
    // void symbol) or refused; or, for a byte of the keymap's character set
    // (a numeric keysym, or a name kbd reads as a byte), decoded in the
    // character set of the line's file first: the record then holds the byte
    // as its character and the token's flags. A modifier lock is stored as
    // the key it is read as, with a warning (Lock).
    enum class Outcome : std::uint8_t { Store, Skip, Refuse, Charset, Lock };
    struct Entry {
        std::uint64_t low = 0, high = 0; // the token's bytes, zero-padded
        // The record the token stores, ready made but for its scan code and
        // combination, which are 0: a store copies it and sets those two.
        ZefKeyboardMap::Mapping record{};
        std::uint8_t size = 0; // the token's length
        Outcome outcome = Outcome::Refuse;
        bool number = false; // Charset: the token is a number
    };
    static constexpr std::size_t KeyBytes = 16;
    static constexpr unsigned SlotBits = 12;
    static constexpr std::size_t Slots = std::size_t{1} << SlotBits;
    static constexpr std::size_t MaxEntries = Slots / 2;

    // Resolves one token as the reader does: false when the token is refused.
    using Resolver = bool (*)(std::string_view token, std::uint16_t &unicode,
                              std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special);

    // Tells a token whose character is a byte of the keymap's character set.
    // It is asked about the tokens that begin with a digit (after a letter
    // mark), and about all others too when `probeNames` is set.
    using CharsetProbe = bool (*)(std::string_view token, std::uint8_t &byte, std::uint8_t &flags,
                                  bool &number);

    explicit SymbolCache(Resolver resolver, CharsetProbe probe = nullptr, bool probeNames = true);

    // Where a lookup finds the slots and entries. The reader's loop over a
    // line's symbols holds it in a local, taken again after each add(): its
    // stores into the key table could otherwise be taken to change the
    // cache's members, which would then be loaded again for every symbol.
    struct View {
        const std::uint16_t *slots;
        const Entry *entries;
    };
    View view() const { return {m_slots.get(), m_entries.get()}; }

    // The entry of `symbol`, or nullptr when the cache does not hold it. Its
    // bytes may be read up to `end`, or up to 16 bytes from its start when it
    // lies elsewhere.
    [[gnu::always_inline]] static const Entry *find(View view, std::string_view symbol,
                                                    const char *end)
    {
        const std::size_t n = symbol.size();
        if (n > KeyBytes) [[unlikely]]
            return nullptr;
        std::uint64_t low, high;
        keyOf(symbol, end, low, high);
        for (std::size_t slot = slotOf(low, high);; slot = (slot + 1) & (Slots - 1)) {
            const std::uint16_t number = view.slots[slot];
            if (number == 0)
                return nullptr;
            const Entry &entry = view.entries[number - 1];
            if (((entry.low ^ low) | (entry.high ^ high) | (entry.size ^ n)) == 0) [[likely]]
                return &entry;
        }
    }
    // `symbol`, which find() did not find, resolved, and kept when it has at
    // most 16 bytes and the cache has room. The entry stays valid up to the
    // next call; view() may change.
    const Entry &add(std::string_view symbol, const char *end);

    // `symbol` resolved, from the cache when it was met before.
    const Entry &resolve(std::string_view symbol, const char *end)
    {
        if (const Entry *entry = find(view(), symbol, end))
            return *entry;
        return add(symbol, end);
    }

    // How many tokens are kept.
    std::size_t size() const { return m_used; }

private:
    // The masks that keep the first n bytes of the first and of the second
    // word of a token, whatever the byte order, n from 0 to 16: each is
    // read with n as its index, without arithmetic on n first.
    struct KeepMasks {
        std::uint64_t low[KeyBytes + 1];
        std::uint64_t high[KeyBytes + 1];
    };
    static constexpr KeepMasks keep_masks = [] {
        const auto keep = [](std::size_t kept) {
            unsigned char bytes[8] = {};
            for (std::size_t i = 0; i < kept && i < 8; ++i)
                bytes[i] = 0xff;
            return std::bit_cast<std::uint64_t>(bytes);
        };
        KeepMasks masks{};
        for (std::size_t n = 0; n <= KeyBytes; ++n) {
            masks.low[n] = keep(n);
            masks.high[n] = keep(n > 8 ? n - 8 : 0);
        }
        return masks;
    }();

    [[gnu::always_inline]] static std::uint64_t loadWord(const void *p)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    [[gnu::always_inline]] static std::size_t slotOf(std::uint64_t low, std::uint64_t high)
    {
        // One multiplication: the second word turned, so that tokens whose
        // words are the same two, swapped, do not meet.
        const std::uint64_t mixed = (low ^ std::rotl(high, 29)) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(mixed >> (64 - SlotBits));
    }
    // The token's bytes, zero-padded to two words.
    [[gnu::always_inline]] static void keyOf(std::string_view symbol, const char *end,
                                             std::uint64_t &low, std::uint64_t &high)
    {
        const std::size_t n = symbol.size();
        // At least 16 bytes before `end`, or after it (the distance wraps).
        const std::uintptr_t readable =
            reinterpret_cast<std::uintptr_t>(end) - reinterpret_cast<std::uintptr_t>(symbol.data());
        if (readable >= KeyBytes) [[likely]] {
            low = loadWord(symbol.data()) & keep_masks.low[n];
            high = loadWord(symbol.data() + 8) & keep_masks.high[n];
        } else {
            unsigned char bytes[KeyBytes] = {};
            std::memcpy(bytes, symbol.data(), n);
            low = loadWord(bytes);
            high = loadWord(bytes + 8);
        }
    }

    Resolver m_resolver;
    CharsetProbe m_probe;
    bool m_probe_names;
    std::unique_ptr<std::uint16_t[]> m_slots; // entry number + 1, 0 for a free slot
    std::unique_ptr<Entry[]> m_entries;
    std::size_t m_room = 0; // entries m_entries has room for
    std::size_t m_used = 0;
    Entry m_uncached; // the result for a token that is not kept
};
