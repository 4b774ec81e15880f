// The structural checker of the output forms, which the tests of real keymaps,
// random input and the fuzzer rely on: it passes what the generators write and
// finds each kind of damage.
#include "conversioncheck.h"
#include "outputcheck.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testutil::ParsedText;

namespace {

// Gives 19 mappings: two for key 2, sixteen for the letter on key 30 and one for key 767. The
// damage lists below depend on this text, on its record positions as well as on its spelled-out
// values, so a change here means adapting them.
const char *const Text = "keycode 2 = one exclam\nkeycode 30 = a\nkeycode 767 = Escape\n"
                         "compose 'a' 'b' to 'c'\ncompose '`' 'e' to 232\n";

struct Outputs {
    std::string zefmap, header;
};

// Parses and generates once, at the first call. Tests that damage an output take a copy, so one
// case cannot affect the next.
const Outputs &generated()
{
    static const Outputs outputs = [] {
        ParsedText parsed(Text);
        Outputs o;
        outputcheck::generateInMemory(parsed.reader.parser, false, o.zefmap);
        outputcheck::generateInMemory(parsed.reader.parser, true, o.header);
        return o;
    }();
    return outputs;
}

// One way to spoil an output in place. The name becomes part of the test's name, so it has to be
// unique in its list and made of letters and digits.
struct Damage {
    const char *name;
    std::function<void(std::string &)> apply;
};

// Found by googletest through the namespace of Damage, so it must stay in the same one.
void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.name;
}

// Record k of the zefmap starts here.
std::size_t record(std::size_t k)
{
    return 16 + 12 * k;
}

} // namespace

TEST(OutputCheck, PassesWhatTheGeneratorsWrite)
{
    ParsedText parsed(Text);
    EXPECT_EQ(outputcheck::checkConversion(parsed.reader.parser), "");
    outputcheck::Tables tables;
    EXPECT_EQ(outputcheck::checkBoth(generated().zefmap, generated().header, &tables), "");
    EXPECT_EQ(tables.keymap.size(), 19u);
    EXPECT_EQ(tables.keycompose.size(), 2u);
}

class DamagedZefmap : public testing::TestWithParam<Damage> {};

TEST_P(DamagedZefmap, IsFound)
{
    std::string data = generated().zefmap;
    GetParam().apply(data);
    // Any message will do; which of the checks speaks up is not tested.
    EXPECT_NE(outputcheck::checkZefmap(data), "");
}

// Header offsets 7, 11 and 15 are the low bytes of version, mapping count and compose count. Byte
// 8 of a record is its combination, so "Duplicate" makes records 0 and 1, both of key 2, equal.
// Record 18 is the last one, and 0x0300 is 768, one above the limit; its string needs the length 2
// because it contains a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedZefmap,
    testing::Values(
        Damage{"OneByteShort", [](std::string &d) { d.pop_back(); }},
        Damage{"OneByteMore", [](std::string &d) { d.push_back('\0'); }},
        Damage{"OnlyPartOfTheHeader", [](std::string &d) { d.resize(15); }},
        Damage{"Magic", [](std::string &d) { d[3] = 'm'; }},
        Damage{"Version", [](std::string &d) { d[7] = 2; }},
        Damage{"MappingCount", [](std::string &d) { d[11] += 1; }},
        Damage{"ComposeCount", [](std::string &d) { d[15] -= 1; }},
        Damage{"Order", [](std::string &d) { d.replace(record(0), 12, d.substr(record(2), 12)); }},
        // The same scan code and combination twice is no strict order.
        Damage{"Duplicate", [](std::string &d) { d[record(1) + 8] = d[record(0) + 8]; }},
        Damage{"ScanCodeZero", [](std::string &d) { d[record(0) + 1] = 0; }},
        Damage{"ScanCodeAboveRange",
               [](std::string &d) { d.replace(record(18), 2, std::string("\x03\x00", 2)); }}),
    [](const testing::TestParamInfo<Damage> &info) { return info.param.name; });

class DamagedHeader : public testing::TestWithParam<Damage> {};

TEST_P(DamagedHeader, IsFound)
{
    std::string text = generated().header;
    GetParam().apply(text);
    EXPECT_NE(outputcheck::checkHeader(text), "");
}

namespace {

// A pattern that is no longer in the text fails the test here instead of leaving it undamaged
// without a word. The ASSERT is also why this function returns void.
void replaceFirst(std::string &text, const std::string &from, const std::string &to)
{
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedHeader,
    testing::Values(
        Damage{"NoFinalLineFeed", [](std::string &t) { t.pop_back(); }},
        Damage{"EmptyLineAfterTheEnd", [](std::string &t) { t += "\n"; }},
        Damage{"CarriageReturn", [](std::string &t) { replaceFirst(t, "};\n", "};\r\n"); }},
        Damage{"UpperCaseDigit", [](std::string &t) { replaceFirst(t, "0x00e8", "0x00E8"); }},
        Damage{"WiderScanCode", [](std::string &t) { replaceFirst(t, "{   2,", "{    2,"); }},
        Damage{"ComposeLineTooLong",
               [](std::string &t) { replaceFirst(t, "0x0061, 0x0062", "0x0061,  0x0062"); }},
        Damage{"MissingEndif", [](std::string &t) { replaceFirst(t, "#endif\n", ""); }},
        Damage{"MissingEmptyLine", [](std::string &t) { replaceFirst(t, "};\n\n", "};\n"); }},
        Damage{"Order", [](std::string &t) { replaceFirst(t, "{   2, 0x0031", "{   3, 0x0031"); }},
        Damage{"ScanCodeZero", [](std::string &t) { replaceFirst(t, "{   2,", "{   0,"); }}),
    [](const testing::TestParamInfo<Damage> &info) { return info.param.name; });

TEST(OutputCheck, BothFormsMustHoldTheSameTables)
{
    ParsedText other("keycode 2 = one exclam\n");
    std::string zefmap;
    outputcheck::generateInMemory(other.reader.parser, false, zefmap);
    // Each form is well formed by itself, so only the comparison can fail. The compose rules
    // differ too, none against two, but mappings are compared first and decide the message.
    EXPECT_EQ(outputcheck::checkBoth(zefmap, generated().header),
              "the two forms hold different mappings");
}
