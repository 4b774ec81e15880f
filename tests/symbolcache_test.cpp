// The cache of resolved tokens: a token gives what the resolver gives, the
// first time and every time after, and tokens that differ in any byte, their
// length included, are never taken for each other, wherever they lie.
#include "keyboardmap.h"
#include "keysyms.h"
#include "support/edgetokens.h"
#include "symbolcache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace ZefKeyboardMap;

namespace {

void expectResolved(SymbolCache &cache, std::string_view token, const char *end)
{
    std::uint16_t unicode = 0, special = 0;
    std::uint32_t zefcode = 0;
    std::uint8_t flags = 0;
    const bool ok = resolveKeysym(token, unicode, zefcode, flags, special);
    const SymbolCache::Entry &entry = cache.resolve(token, end);
    SCOPED_TRACE(testing::PrintToString(std::string(token)));
    if (!ok) {
        EXPECT_EQ(entry.outcome, SymbolCache::Outcome::Refuse);
        return;
    }
    if (zefcode == KeyUnknown && unicode == NoUnicode) {
        EXPECT_EQ(entry.outcome, SymbolCache::Outcome::Skip);
        return;
    }
    ASSERT_EQ(entry.outcome, SymbolCache::Outcome::Store);
    EXPECT_EQ(entry.record.unicode, unicode);
    EXPECT_EQ(entry.record.zefcode, zefcode);
    EXPECT_EQ(entry.record.flags, flags);
    EXPECT_EQ(entry.record.special, special);
    EXPECT_EQ(entry.record.keycode, 0);
    EXPECT_EQ(entry.record.modifiers, 0);
}

} // namespace

TEST(SymbolCache, GivesWhatTheResolverGives)
{
    const std::vector<std::string> tokens = edgetokens::tokens();
    SymbolCache cache(resolveKeysym);
    for (int round = 0; round < 3; ++round) {
        for (const std::string &token : tokens) {
            // In the middle of a buffer, where whole words are read, and as
            // its last bytes, where they are not.
            const std::string text = token + " tail of the line";
            expectResolved(cache, std::string_view(text.data(), token.size()),
                           text.data() + text.size());
            const auto last = std::make_unique<char[]>(token.size());
            std::memcpy(last.get(), token.data(), token.size());
            expectResolved(cache, std::string_view(last.get(), token.size()),
                           last.get() + token.size());
        }
    }
    EXPECT_EQ(cache.size(), tokens.size() - 2); // not the one of 17 and of 22 bytes
}

TEST(SymbolCache, FullCacheResolvesEachTime)
{
    SymbolCache cache(resolveKeysym);
    for (int round = 0; round < 2; ++round) {
        for (unsigned code = 0; code < SymbolCache::MaxEntries + 500; ++code) {
            char token[8];
            std::snprintf(token, sizeof token, "U+%04x", code);
            expectResolved(cache, token, token + 6);
        }
    }
    EXPECT_EQ(cache.size(), SymbolCache::MaxEntries);
}
