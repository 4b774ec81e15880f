// The kernel's key names and sequences of keys written with them.
#include "keynames.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace ZefKeyboardMap;

TEST(KeyNames, SequencesOfNamesAndScanCodes)
{
    std::vector<KeyChord> chords;
    std::string error;
    ASSERT_TRUE(
        parseKeySequence(" leftshift+a  KEY_E\t30 0x1e+LeftCtrl 102nd 1 KEY_1", chords, error));
    // A number is a scan code (1 is Escape); 102nd is a name.
    EXPECT_EQ(chords, (std::vector<KeyChord>{{42, 30}, {18}, {30}, {30, 29}, {86}, {1}, {2}}));
    EXPECT_STREQ(kernelKeyName(42), "leftshift");
    EXPECT_STREQ(kernelKeyName(122), "hangeul"); // the first of its names
    EXPECT_EQ(kernelKeyName(0x2ff), nullptr);
    std::uint16_t code = 0;
    EXPECT_TRUE(findKernelKey("hanguel", code));
    EXPECT_EQ(code, 122);
    // Every name, in any case and with or without KEY_, finds its scan code.
    std::size_t names = 0;
    for (std::uint16_t scancode = 0; scancode <= 0x2ff; ++scancode) {
        const char *name = kernelKeyName(scancode);
        if (!name)
            continue;
        ++names;
        std::string upper = name;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string &spelling : {std::string(name), upper, "Key_" + upper}) {
            code = 0;
            EXPECT_TRUE(findKernelKey(spelling, code)) << spelling;
            EXPECT_EQ(code, scancode) << spelling;
        }
    }
    EXPECT_GT(names, 500u);
    EXPECT_FALSE(findKernelKey("key_", code));
    EXPECT_FALSE(findKernelKey("leftshif", code));

    for (const auto &[bad, message] : std::vector<std::pair<std::string, std::string>>{
             {"leftshift+", "'leftshift+': a + with no key beside it"},
             {"a ++b", "'++b': a + with no key beside it"},
             {"nosuchkey", "'nosuchkey' is no key name"},
             {"768", "'768' is no scan code from 1 to 767"},
             {"0", "'0' is no scan code from 1 to 767"},
             {"3x", "'3x' is no scan code from 1 to 767"},
         }) {
        chords.clear();
        EXPECT_FALSE(parseKeySequence(bad, chords, error)) << bad;
        EXPECT_EQ(error, message);
    }
}
