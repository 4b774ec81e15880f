#include "check.h"

#include "keyboardmap.h"
#include "names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

std::string mappingRecord(std::size_t index, const Mapping &m)
{
    return "mapping " + std::to_string(index) + " (scan code " + std::to_string(m.keycode) + ", " +
           combinationName(m.modifiers) + ")";
}

bool isSystemCode(std::uint16_t special)
{
    return (special >= SystemConsoleFirst && special <= SystemConsoleLast) ||
           special == SystemConsolePrevious || special == SystemConsoleNext ||
           special == SystemReboot || special == SystemZap;
}

constexpr std::uint8_t KnownFlags = IsDead | IsLetter | IsModifier | IsSystem;

// Offsets of the fields inside a mapping record.
constexpr std::size_t FlagsField = 9;
constexpr std::size_t SpecialField = 10;

class Problems {
public:
    explicit Problems(const std::function<void(const Problem &)> &found) : m_found(found) {}
    void push_back(const Problem &problem) { m_found(problem); }

private:
    const std::function<void(const Problem &)> &m_found;
};

void checkMapping(std::size_t index, std::size_t offset, const Mapping &m, const Mapping *previous,
                  Problems &problems)
{
    const std::string record = mappingRecord(index, m);
    if (m.keycode < 1 || m.keycode > MaxScanCode)
        problems.push_back({offset, record,
                            "scan code " + std::to_string(m.keycode) + " is outside 1 to " +
                                std::to_string(MaxScanCode)});
    if (previous && !(*previous < m)) {
        const bool same = !(m < *previous);
        problems.push_back(
            {offset, record,
             same ? "same scan code and combination as mapping " + std::to_string(index - 1)
                  : "out of order: belongs before " + mappingRecord(index - 1, *previous)});
    }
    if (m.flags & ~KnownFlags)
        problems.push_back({offset + FlagsField, record,
                            "unknown flag bits " + hex(m.flags & ~KnownFlags & 0xff, 2)});

    const bool modifier = m.flags & IsModifier;
    const bool system = m.flags & IsSystem;
    if (modifier && system) {
        problems.push_back({offset + FlagsField, record, "flags modifier and system together"});
    } else if (modifier) {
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

} // namespace

void checkZefmap(const std::vector<unsigned char> &bytes,
                 const std::function<void(const Problem &)> &found)
{
    Problems problems(found);
    const std::size_t size = bytes.size();
    BigEndianReader in(bytes.data(), size);

    const std::uint32_t magic = in.readU32();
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
    for (std::size_t k = 0; k < present; ++k) {
        const std::size_t offset = HeaderSize + MappingSize * k;
        Mapping m;
        readMapping(in, m);
        checkMapping(k, offset, m, k > 0 ? &previous : nullptr, problems);
        previous = m;
    }

    if (size < expected)
        problems.push_back({size, "end of file",
                            "the file ends after " + std::to_string(size) + " bytes; " + counts +
                                " need " + std::to_string(expected)});
    if (size > expected)
        problems.push_back({static_cast<std::size_t>(expected), "end of file",
                            "the file is " + std::to_string(size) + " bytes long; " + counts +
                                " end at byte " + std::to_string(expected)});
}

std::vector<Problem> checkZefmap(const std::vector<unsigned char> &bytes)
{
    std::vector<Problem> problems;
    checkZefmap(bytes, [&problems](const Problem &problem) { problems.push_back(problem); });
    return problems;
}

std::string problemLine(const std::string &file, const Problem &problem)
{
    return file + ": offset " + std::to_string(problem.offset) + ": " + problem.record + ": " +
           problem.message;
}

} // namespace ZefDump
