/*
 * Tests a zefmap, as bytes or as decoded tables, against the rules of the format and then for what
 * would go wrong when typing on it, and hands each finding to a callback at once. Unlike
 * decodeZefmap, the check of bytes goes on after a fault where it can, and it looks at typing only
 * when magic, version and length are right. Tables and keymap sources join at the record checks
 * and share them. Findings pass through Problems, which adds the scan code set last, so that code
 * has to be set before a record is judged. Typing findings are notes, and problemLine turns a
 * finding into text.
 */
#include "check.h"

#include "keyboardmap.h"
#include "keyboardmodel.h"
#include "letterrule.h"
#include "names.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

// Names a record in messages by its index, counted from 0, its scan code (which Mapping calls
// keycode) and its combination.
std::string mappingRecord(std::size_t index, const Mapping &m)
{
    return "mapping " + std::to_string(index) + " (scan code " + std::to_string(m.keycode) + ", " +
           combinationName(m.modifiers) + ")";
}

// Only the consoles form a range, the other four actions are single codes. A new action has to be
// added here, or its keys are reported as faulty.
bool isSystemCode(std::uint16_t special)
{
    return (special >= SystemConsoleFirst && special <= SystemConsoleLast) ||
           special == SystemConsolePrevious || special == SystemConsoleNext ||
           special == SystemReboot || special == SystemZap;
}

constexpr std::uint8_t KnownFlags = IsDead | IsLetter | IsModifier | IsSystem;

// Offsets of the fields inside a mapping record.
constexpr std::size_t FlagsField = 9;
// Added to the record's own offset, so that a report points at the field: the special field of
// mapping 2 is at 16 + 2 * 12 + 10 = 50.
constexpr std::size_t SpecialField = 10;

class Problems {
public:
    explicit Problems(const std::function<void(const Problem &)> &found) : m_found(found) {}
    // The problems pushed from now on are about this key (0: none).
    void about(std::uint16_t scancode) { m_scancode = scancode; }
    void push_back(Problem problem)
    {
        // 0 means that the problem names no key. One that already carries a scan code keeps it.
        if (problem.scancode == 0)
            problem.scancode = m_scancode;
        m_found(problem);
    }

private:
    // A reference and not a copy, so the function must outlive this object. Each Problems here is
    // a local variable of the function that was given the callback.
    const std::function<void(const Problem &)> &m_found;
    std::uint16_t m_scancode = 0;
};

// Judges one record by itself and against the one before it. `offset` is where the record begins
// in the file, and `previous` is null for the first record, which has nothing to be compared with.
void checkMapping(std::size_t index, std::size_t offset, const Mapping &m, const Mapping *previous,
                  Problems &problems)
{
    const std::string record = mappingRecord(index, m);
    problems.about(m.keycode);
    if (m.keycode < 1 || m.keycode > MaxScanCode)
        problems.push_back({offset, record,
                            "scan code " + std::to_string(m.keycode) + " is outside 1 to " +
                                std::to_string(MaxScanCode)});
    // The records must rise strictly, so an equal neighbour fails as well as a larger one. The
    // comparison the other way round tells the two apart: if neither is less, the record is a
    // duplicate.
    if (previous && !(*previous < m)) {
        const bool same = !(m < *previous);
        problems.push_back(
            {offset, record,
             same ? "same scan code and combination as mapping " + std::to_string(index - 1)
                  : "out of order: belongs before " + mappingRecord(index - 1, *previous)});
    }
    // Reports just the bits outside the mask. With the flags in the low four bits, as zefmap.h has
    // them, a byte of 0x13 is reported as 0x10.
    if (m.flags & ~KnownFlags)
        problems.push_back({offset + FlagsField, record,
                            "unknown flag bits " + hex(m.flags & ~KnownFlags & 0xff, 2)});

    const bool modifier = m.flags & IsModifier;
    const bool system = m.flags & IsSystem;
    // The flags decide what the special field means. With both set it has no single meaning, so
    // only the flags are reported and the field is not judged.
    if (modifier && system) {
        problems.push_back({offset + FlagsField, record, "flags modifier and system together"});
    } else if (modifier) {
        // The modifier bits fill one byte: 0 would be a modifier key that holds nothing, and 0x100
        // is already past the last bit.
        if (m.special == 0 || m.special > 0xff)
            problems.push_back({offset + SpecialField, record,
                                "special " + hex(m.special, 4) +
                                    " is no set of modifier bits, as a modifier key needs"});
    } else if (system) {
        if (!isSystemCode(m.special))
            problems.push_back(
                {offset + SpecialField, record,
                 "special " + hex(m.special, 4) + " is no system action, as a system key needs"});
    } else if (m.special != 0) {
        problems.push_back({offset + SpecialField, record,
                            "special " + hex(m.special, 4) +
                                " on a key that is neither a modifier nor a system key"});
    }
}

// The cased letters (a lower-case letter plain, its capital with Shift) whose
// plain record is not marked as a letter, in a map where other records are:
// Caps Lock turns the others and leaves these alone. One note for all.
void mixedLetters(const std::vector<Mapping> &keymap, Problems &problems)
{
    std::string letters;
    std::size_t count = 0, first = 0;
    // Written as k + 1 < size because size - 1 would wrap round on an empty map. A letter is seen
    // only when its Shift record directly follows the plain one, as it does in a sorted map.
    for (std::size_t k = 0; k + 1 < keymap.size(); ++k) {
        const Mapping &m = keymap[k], &shifted = keymap[k + 1];
        // A key counts when the capital differs from the plain character and is what Shift gives:
        // a with A does, 1 with ! does not.
        if (m.modifiers != ModPlain || (m.flags & IsLetter) || shifted.keycode != m.keycode ||
            shifted.modifiers != ModShift || upperCase(m.unicode) == m.unicode ||
            shifted.unicode != upperCase(m.unicode))
            continue;
        if (count++ == 0)
            first = k;
        // The note names the first eight letters but counts them all: of twelve, eight are listed
        // and " ..." stands for the rest.
        if (count <= 8)
            letters += (letters.empty() ? "" : " ") + characterText(m.unicode);
    }
    if (count == 0)
        return;
    problems.push_back({HeaderSize + MappingSize * first, mappingRecord(first, keymap[first]),
                        std::to_string(count) + " cased letters (" + letters +
                            (count > 8 ? " ..." : "") +
                            ") are not marked as letters while others are: Caps Lock turns the "
                            "others and leaves these alone (a keymap marks its letters with +, "
                            "as in keycode 30 = +a)",
                        true});
}

// The combinations that hold characters that no modifier key of the map can
// hold, each with how many: a layer out of reach. The letter line's records
// of a letter are left out, since they follow from its plain record.
void outOfReach(const std::vector<Mapping> &keymap, Problems &problems)
{
    const KeyboardModel model(keymap, {}); // the keys alone: no rule is looked at
    const auto holding = model.holdingKeys();
    // Both arrays are indexed by the combination, a byte, hence 256 places. An entry of `first`
    // means something only where the count beside it is above 0.
    std::array<std::size_t, 256> characters{}, first{};
    for (std::size_t k = 0; k < keymap.size(); ++k) {
        const Mapping &m = keymap[k];
        // Passes over records that are no unreachable character: plain ones, combinations that can
        // be held, records without a character, modifier and system keys, and key codes with a
        // control, alt or meta bit, which type nothing. KeyUnknown is set apart so that its own
        // bits are not taken for those modifiers.
        if (m.modifiers == ModPlain || holding[m.modifiers] || m.unicode == NoUnicode ||
            (m.flags & (IsModifier | IsSystem)) ||
            (m.zefcode != KeyUnknown &&
             (m.zefcode & (ControlModifier | AltModifier | MetaModifier))))
            continue;
        const Mapping *plain = model.find(m.keycode, ModPlain);
        // Builds the record that the letter rule gives for this combination and skips the record
        // if it is equal. One that differs was not derived from the plain record and still counts.
        // Only combinations of the four lowest modifier bits, those below 16, are compared.
        if (plain && isAsciiLetter(plain->unicode) && m.modifiers < 16 &&
            m == letterRule(m.keycode, plain->unicode, plain->zefcode, plain->flags, m.modifiers))
            continue;
        if (characters[m.modifiers]++ == 0)
            first[m.modifiers] = k;
    }
    // Starts at 1 because the plain combination needs no modifier key. The counter is wider than a
    // byte, since a byte could never reach 256.
    for (std::size_t c = 1; c < 256; ++c)
        if (characters[c] > 0)
            problems.push_back(
                {HeaderSize + MappingSize * first[c], mappingRecord(first[c], keymap[first[c]]),
                 "combination " + combinationName(static_cast<std::uint8_t>(c)) + " holds " +
                     std::to_string(characters[c]) +
                     " characters, but no modifier key of the map holds it: they cannot be typed",
                 true});
}

// What a map that is sound as a file does wrong as typing: dead keys that no
// compose rule starts with, and a Caps Lock key on a map whose cased letters
// (a key with a lower-case letter plain and its capital with Shift) are none
// of them marked as letters, so that Caps Lock leaves them alone.
void checkTyping(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose,
                 Problems &problems)
{
    // One bit for each UTF-16 unit, set where a compose rule starts, so that each dead key below
    // needs one lookup and no search through the rules.
    std::bitset<0x10000> ruled;
    for (const Composing &c : keycompose)
        ruled.set(c.first);
    bool marked = false;
    const Mapping *cased = nullptr; // the plain record of the first cased letter
    for (std::size_t k = 0; k < keymap.size(); ++k) {
        const Mapping &m = keymap[k];
        marked = marked || (m.flags & IsLetter);
        if (!cased && m.modifiers == ModPlain && k + 1 < keymap.size() &&
            keymap[k + 1].keycode == m.keycode && keymap[k + 1].modifiers == ModShift &&
            upperCase(m.unicode) != m.unicode && keymap[k + 1].unicode == upperCase(m.unicode))
            cased = &m;
    }
    std::bitset<0x10000> named;
    // True from the start when the Caps Lock note has no place: some record is marked, or there is
    // no cased letter. While it is false, `cased` is therefore not null, which the use of it below
    // relies on.
    bool capsSaid = marked || !cased;
    // Runs only when some record is marked, while the Caps Lock note below needs that none is, so
    // a map never gets both.
    if (marked)
        mixedLetters(keymap, problems);
    outOfReach(keymap, problems);
    for (std::size_t k = 0; k < keymap.size(); ++k) {
        const Mapping &m = keymap[k];
        const std::size_t offset = HeaderSize + MappingSize * k;
        problems.about(m.keycode);
        // A dead character can stand on several keys and combinations. `named` lets it be reported
        // once, at its first record.
        if ((m.flags & IsDead) && !ruled.test(m.unicode) && !named.test(m.unicode)) {
            named.set(m.unicode);
            problems.push_back(
                {offset, mappingRecord(k, m),
                 "dead key " + keyCodeText(m.zefcode) + " (" + characterText(m.unicode) +
                     ") begins no compose rule: it types its character before the next one "
                     "(the usual rules come in a compose file such as compose.latin1)",
                 true});
        }
        // The modifier bits are masked off, so Caps Lock is also recognised on a record whose key
        // code carries some. The first such record gets the note.
        if (!capsSaid && (m.zefcode & ~KeyModifierMask) == KeyCapsLock) {
            capsSaid = true;
            // The leading blanks of the text are cut off below, so that the key fits into a
            // sentence.
            const std::string scan = scanCodeText(cased->keycode);
            problems.push_back(
                {offset, mappingRecord(k, m),
                 "Caps Lock key, but no record is marked as a letter: Caps Lock leaves the "
                 "letters alone, as on key " +
                     scan.substr(scan.find_first_not_of(' ')) +
                     " (a keymap marks its letters with +, as in keycode 30 = +a)",
                 true});
        }
    }
}

} // namespace

void checkZefmap(const std::vector<unsigned char> &bytes,
                 const std::function<void(const Problem &)> &found)
{
    Problems problems(found);
    const std::size_t size = bytes.size();
    BigEndianReader in(bytes.data(), size);

    const std::uint32_t magic = in.readU32();
    // ok() comes first, so that a file too short for the field is reported once, as ending inside
    // the header, and not for a value it does not hold.
    if (in.ok() && magic != FileMagic)
        problems.push_back(
            {0, "header", "magic is " + hex(magic, 8) + ", not " + hex(FileMagic, 8) + " (ZEFM)"});
    const std::uint32_t version = in.readU32();
    if (in.ok() && version != FileVersion)
        problems.push_back(
            {4, "header",
             "version is " + std::to_string(version) + ", not " + std::to_string(FileVersion)});
    const std::uint32_t mappings = in.readU32();
    const std::uint32_t composings = in.readU32();
    // Nothing further can be read without the two counts. The return also keeps size - HeaderSize
    // below from wrapping under zero.
    if (!in.ok()) {
        problems.push_back({size, "header",
                            "the file ends after " + std::to_string(size) + " bytes, inside the " +
                                std::to_string(HeaderSize) + "-byte header"});
        return;
    }
    // Neither the magic nor the version: a foreign file, whose bytes mean
    // nothing as counts and records.
    if (magic != FileMagic && version != FileVersion)
        return;

    const std::uint64_t expected = HeaderSize + std::uint64_t{MappingSize} * mappings +
                                   std::uint64_t{ComposingSize} * composings;
    const std::string counts =
        std::to_string(mappings) + " mappings and " + std::to_string(composings) + " compose rules";
    // Only the records that the file holds in full are looked at.
    const std::size_t present =
        std::min<std::uint64_t>(mappings, (size - HeaderSize) / MappingSize);
    Mapping previous{};
    std::vector<Mapping> keymap;
    // Reserves for the records present and not for the count in the header, which may be far too
    // large. A file of 40 bytes that claims three mappings has (40 - 16) / 12 = 2 of them.
    keymap.reserve(present);
    for (std::size_t k = 0; k < present; ++k) {
        const std::size_t offset = HeaderSize + MappingSize * k;
        Mapping m;
        readMapping(in, m);
        checkMapping(k, offset, m, k > 0 ? &previous : nullptr, problems);
        previous = m;
        keymap.push_back(m);
    }
    // What follows concerns the file as a whole and must not carry the scan code of the last
    // record.
    problems.about(0);
    // A whole file is also looked at as typing.
    if (size == expected && magic == FileMagic && version == FileVersion) {
        // With the exact length known, the count is borne out by the file, and since every mapping
        // was read the reader stands at the first rule.
        std::vector<Composing> keycompose(composings);
        for (Composing &c : keycompose)
            readComposing(in, c);
        checkTyping(keymap, keycompose, problems);
        problems.about(0);
    }

    if (size < expected)
        problems.push_back({size, "end of file",
                            "the file ends after " + std::to_string(size) + " bytes; " + counts +
                                " need " + std::to_string(expected)});
    // The cast loses nothing, because `expected` is smaller than `size` here.
    if (size > expected)
        problems.push_back({static_cast<std::size_t>(expected), "end of file",
                            "the file is " + std::to_string(size) + " bytes long; " + counts +
                                " end at byte " + std::to_string(expected)});
}

// There is no header or length to judge, only records and typing. The offsets are those the
// records would have in a file written from these tables, so the messages read alike for both.
void checkTables(const KeyboardTables &tables, const std::function<void(const Problem &)> &found)
{
    Problems problems(found);
    for (std::size_t k = 0; k < tables.keymap.size(); ++k)
        checkMapping(k, HeaderSize + MappingSize * k, tables.keymap[k],
                     k > 0 ? &tables.keymap[k - 1] : nullptr, problems);
    checkTyping(tables.keymap, tables.keycompose, problems);
}

std::vector<Problem> checkZefmap(const std::vector<unsigned char> &bytes)
{
    std::vector<Problem> problems;
    checkZefmap(bytes, [&problems](const Problem &problem) { problems.push_back(problem); });
    return problems;
}

void checkSource(const LoadedMap &map, const std::function<void(const Problem &)> &found)
{
    checkTables(map.tables, found);
    // The list may hold fewer lines than were counted, and the difference gets one closing note:
    // 130 counted and 100 kept give "30 more lines".
    for (const KeymapParser::UnknownLine &line : map.unknownLines) {
        Problem note{
            0, {}, "a line of no known kind, passed over without a warning: " + line.text, true};
        // File and line take the place of the offset and make problemLine choose its source form.
        note.sourceFile = line.file;
        note.line = line.line;
        found(note);
    }
    // About the source as a whole: no offset, no line.
    if (map.unknownLineCount > map.unknownLines.size())
        found({0,
               {},
               std::to_string(map.unknownLineCount - map.unknownLines.size()) +
                   " more lines of no known kind",
               true});
}

std::string problemLine(const std::string &file, const Problem &problem)
{
    // The line is asked for first, because such a problem has an empty record too and would
    // otherwise lose its place. The next form is for a source as a whole, the last for a place in
    // a zefmap. Only that one can be a fault, so only it looks at the note flag.
    if (problem.line > 0)
        return problem.sourceFile + ": line " + std::to_string(problem.line) +
               ": note: " + problem.message;
    if (problem.record.empty())
        return file + ": note: " + problem.message;
    return file + ": offset " + std::to_string(problem.offset) + ": " + problem.record + ": " +
           (problem.note ? "note: " : "") + problem.message;
}

} // namespace ZefDump
