// The keymap reader: reads console keymap source into the key mapping table
// and the compose rules, and writes them out as a zefmap or a header.
#pragma once

#include "charsetdecoder.h"
#include "inputfile.h"
#include "keyboardmap.h"
#include "keysyms.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OutputFile;

class KeymapParser {
public:
    // Receives each warning line, line feed included. The bytes of a token in
    // it are passed on whole, NUL bytes too.
    using DiagnosticLog = std::function<void(std::string_view line)>;

    // Warnings go to the standard error stream.
    KeymapParser();
    explicit KeymapParser(DiagnosticLog log);
    ~KeymapParser();
    KeymapParser(const KeymapParser &) = delete;
    KeymapParser &operator=(const KeymapParser &) = delete;

    // Reads `file` from its current position into the tables. True when the
    // table accumulated over every file read so far is not empty.
    bool parseKmap(InputFile &file);
    int parseWarningCount() const { return m_warning_count; }

    // Write the tables to an open, empty output; false when writing failed.
    bool generateZefmap(OutputFile &file) const;
    bool generateHeader(OutputFile &file) const;

    // The key mapping table, ordered by scan code and then by combination.
    const std::vector<ZefKeyboardMap::Mapping> &keymap() const;
    const std::vector<ZefKeyboardMap::Composing> &keycompose() const { return m_keycompose; }

    // A list of tokens that grows by chunks: room for some more is made
    // before they are written, so that writing one is a single store.
    class TokenList {
    public:
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const std::string_view *begin() const { return m_data.get(); }
        const std::string_view *end() const { return m_data.get() + m_size; }
        const std::string_view *data() const { return m_data.get(); }
        const std::string_view &operator[](std::size_t i) const { return m_data[i]; }
        const std::string_view &front() const { return m_data[0]; }
        void clear() { m_size = 0; }
        void push_back(std::string_view token)
        {
            *room(1) = token;
            ++m_size;
        }
        // Where the next `n` tokens go; `commit` then takes those written.
        std::string_view *room(std::size_t n)
        {
            if (m_capacity - m_size < n)
                grow(n);
            return m_data.get() + m_size;
        }
        void commit(const std::string_view *end)
        {
            m_size = static_cast<std::size_t>(end - m_data.get());
        }

    private:
        void grow(std::size_t n);

        std::unique_ptr<std::string_view[]> m_data;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };

    // The tokens of one line. The views point into the line itself or, for
    // tokens that quoting changed, into `storage`, which holds their bytes with
    // the quotes removed; they stay valid while the line does.
    struct Tokens {
        std::string storage;
        TokenList list;
        // Whether a token of the list points into `storage`.
        bool copied = false;
    };

private:
    friend struct KeymapParserTestPeer;
    friend bool ZefKeyboardMap::resolveKeysym(std::string_view, std::uint16_t &, std::uint32_t &,
                                              std::uint8_t &, std::uint16_t &);

    // Per-file state of one parseKmap call.
    struct FileState;

    // Resolver (keysyms.cpp).
    bool parseSymbol(std::string_view str, std::uint16_t &unicode, std::uint32_t &zefcode,
                     std::uint8_t &flags, std::uint16_t &special) const;
    static bool parsePrefixedSymbol(std::string_view sym, std::uint8_t mark, std::uint16_t &unicode,
                                    std::uint32_t &zefcode, std::uint8_t &flags,
                                    std::uint16_t &special);
    static bool parseModifier(std::string_view str, std::uint8_t &modifier);
    static std::uint32_t toZefModifiers(std::uint8_t modifiers);

    // What a symbol token resolved to: the record fields, and whether the
    // token is stored, passed over (a void symbol) or refused.
    enum class Outcome : std::uint8_t { Store, Skip, Refuse };
    struct CachedSymbol {
        std::uint64_t low = 0, high = 0; // the token's bytes, zero-padded
        std::uint32_t zefcode = 0;
        std::uint16_t unicode = 0;
        std::uint16_t special = 0;
        std::uint8_t size = 0; // the token's length; 0 for a free slot
        std::uint8_t flags = 0;
        Outcome outcome = Outcome::Refuse;
    };
    // `symbol` resolved through the cache `cache` (the reader's own, held by
    // its caller), kept there when it was not. `readable` is how many bytes
    // from the token's start on may be read, at least the token's length.
    const CachedSymbol *resolveCached(const CachedSymbol *cache, std::string_view symbol,
                                      std::size_t readable);
    // The same with the reader's cache.
    const CachedSymbol &resolveSymbol(std::string_view symbol, std::size_t readable);
    // `symbol` resolved and, when `slot` is a free slot of the cache and the
    // cache has room, kept there with its bytes `low` and `high`.
    const CachedSymbol &resolveUncached(std::string_view symbol, std::uint64_t low,
                                        std::uint64_t high, std::size_t slot);

    bool parseCompose(std::string_view token, CharsetDecoder &codec, std::uint16_t &unicode) const;
    void updateMapping(std::uint16_t keycode, std::uint8_t modifiers, std::uint16_t unicode,
                       std::uint32_t zefcode, std::uint8_t flags, std::uint16_t special);
    void storeMapping(const ZefKeyboardMap::Mapping &mapping);
    static void tokenize(std::string_view line, Tokens &tokens);
    // The tokenizer's rules applied byte by byte to the whole line, every token
    // copied: the plain form that tokenize is tested against.
    static void tokenizePlain(std::string_view line, Tokens &tokens);
    static void appendTokens(std::string_view line, Tokens &tokens);

    // When the line read ends in a backslash outside quotes and comments, joins
    // the lines it continues into one; `lines` counts each line read.
    void joinContinuedLines(FileState &state, std::int32_t &lines);

    // Line handlers; false from parseKeyLine ends the reading of the file.
    void parseKeymapsLine(FileState &state, const Tokens &tokens);
    bool parseKeyLine(FileState &state, const Tokens &tokens);
    void parseIncludeLine(FileState &state, const Tokens &tokens);
    void parseComposeLine(FileState &state, const Tokens &tokens);
    void parseCharsetLine(FileState &state, const Tokens &tokens);

    void warning(const FileState &state, std::string_view message, std::string_view token = {});
    void sortKeymap();
    std::size_t mappingCount() const;

    // The table as the plain paths keep it: records in the order they came,
    // sorted at the end of every file. The fast paths keep the records in
    // `m_table` and make this list from it when it is asked for.
    mutable std::vector<ZefKeyboardMap::Mapping> m_keymap;
    mutable bool m_keymap_current = true;
    std::vector<ZefKeyboardMap::Composing> m_keycompose;
    std::int32_t m_warning_count = 0;

    // Whether the reader takes its plain paths: the line copied, tokenized
    // byte by byte, symbols resolved with tables scanned in row order, and the
    // record to replace searched from the first on. The results are the same
    // either way; the tests compare the two.
    bool m_plain_paths = false;

    // The table by scan code and combination, 256 slots a scan code: a slot
    // holds a record when its keycode is not 0 (no record has scan code 0).
    // Zeroed pages from the system, so only the scan codes in use cost
    // memory; a scan code's slots are written once before its first record,
    // so that its pages are taken for writing at once. The table is in its
    // final order at any time.
    struct FreeTable {
        void operator()(void *p) const { std::free(p); }
    };
    static constexpr std::size_t TableRows = std::size_t{ZefKeyboardMap::MaxScanCode} + 1;
    std::unique_ptr<ZefKeyboardMap::Mapping[], FreeTable> m_table;
    std::unique_ptr<std::uint16_t[]> m_row_count; // records of each scan code, 0 to 256
    std::vector<bool> m_row_ready;
    std::size_t m_table_count = 0;
    void prepareRow(std::uint16_t keycode);

    // Resolved symbol tokens, by a hash of their bytes (see resolveSymbol).
    std::unique_ptr<CachedSymbol[]> m_symbols;
    std::size_t m_symbols_used = 0;
    CachedSymbol m_uncached; // the result for a token that is not kept
    // The files being read, outermost first, to refuse include cycles.
    std::vector<InputFile::Identity> m_reading;
    // Included files read so far in the run, to bound the work of include chains.
    std::size_t m_include_reads = 0;
    DiagnosticLog m_log;
};

inline void KeymapParser::updateMapping(std::uint16_t keycode, std::uint8_t modifiers,
                                        std::uint16_t unicode, std::uint32_t zefcode,
                                        std::uint8_t flags, std::uint16_t special)
{
    // Kept here for the reader's loop to take in. `keycode` is 1 to
    // MaxScanCode, as the reader checks.
    if (m_plain_paths || !m_table) {
        storeMapping({keycode, unicode, zefcode, modifiers, flags, special});
        return;
    }
    if (!m_row_ready[keycode]) [[unlikely]]
        prepareRow(keycode);
    ZefKeyboardMap::Mapping &m = m_table[std::size_t{keycode} * 256 + modifiers];
    const bool added = m.keycode == 0;
    m_table_count += added;
    m_row_count[keycode] = static_cast<std::uint16_t>(m_row_count[keycode] + added);
    m.keycode = keycode;
    m.unicode = unicode;
    m.zefcode = zefcode;
    m.modifiers = modifiers;
    m.flags = flags;
    m.special = special;
    m_keymap_current = false;
}

// The two output forms, for any tables (KeymapParser's generators use them).
bool writeZefmap(const std::vector<ZefKeyboardMap::Mapping> &keymap,
                 const std::vector<ZefKeyboardMap::Composing> &keycompose, OutputFile &file);
bool writeHeader(const std::vector<ZefKeyboardMap::Mapping> &keymap,
                 const std::vector<ZefKeyboardMap::Composing> &keycompose, OutputFile &file);
