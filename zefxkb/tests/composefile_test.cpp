// The Compose file of a locale, as libxkbcommon finds it, and the lines of it
// that a layout's sequences need: a table of those lines answers every such
// sequence as the whole file's table does.
#include "composefile.h"
#include "testutil.h"
#include "xkblayout.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ZefXkb::ComposeLines;
using ZefXkb::composeLinesFor;
using ZefXkb::ComposeNeeds;

namespace {

constexpr const char *LocaleFile = "/usr/share/X11/locale/en_US.UTF-8/Compose";

// Rules of several first keysyms, one spelled two ways (dead_perispomeni is
// dead_tilde), and a keysym that is a sequence alone.
constexpr const char *Rules = "# a comment\n"
                              "<dead_acute> <a> : \"\xc3\xa1\" aacute\n"
                              "<dead_acute> <Greek_alpha> : \"\xce\xac\"\n"
                              "<Multi_key> <a> <e> : \"\xc3\xa6\"\n"
                              "  <dead_perispomeni> <o>\t: \"\xc3\xb5\"\n"
                              "\n"
                              "<dead_tilde> <n> : \"\xc3\xb1\"\n"
                              "<UFEFB> : \"x\"\n"
                              "<dead_grave> <e> : \"\xc3\xa8\"\n"
                              "<dead_acute> <dead_acute> <e> : \"\xc3\xa9\"";

struct Context {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
        xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES), xkb_context_unref};
    // The fixture's last rule, without its line feed, is an error to both.
    Context() { xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL); }

    std::unique_ptr<xkb_compose_table, decltype(&xkb_compose_table_unref)>
    table(const std::string &text) const
    {
        return {xkb_compose_table_new_from_buffer(context.get(), text.data(), text.size(),
                                                  "en_US.UTF-8", XKB_COMPOSE_FORMAT_TEXT_V1,
                                                  XKB_COMPOSE_COMPILE_NO_FLAGS),
                xkb_compose_table_unref};
    }
};

bool has(const std::vector<xkb_keysym_t> &sorted, xkb_keysym_t keysym)
{
    return std::binary_search(sorted.begin(), sorted.end(), keysym);
}

// What a table gives for a sequence: its status and result.
std::string answer(xkb_compose_table *table, const std::vector<xkb_keysym_t> &sequence)
{
    std::unique_ptr<xkb_compose_state, decltype(&xkb_compose_state_unref)> state(
        xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS), xkb_compose_state_unref);
    for (const xkb_keysym_t sym : sequence)
        xkb_compose_state_feed(state.get(), sym);
    char text[64] = "";
    xkb_compose_state_get_utf8(state.get(), text, sizeof text);
    return std::to_string(xkb_compose_state_get_status(state.get())) + " " + text + " " +
           std::to_string(xkb_compose_state_get_one_sym(state.get()));
}

// Compares the table of the lines that `firsts` need, with `others` after
// them, with the whole file's on every sequence of a first keysym and one of
// `others`, and then each of `others` where the two wait for more, or a few
// that start afresh (keysyms alone among them) where they do not; where the
// lines say that a keysym does not follow, the whole file's table neither
// composes nor waits there. The number of sequences.
std::size_t expectSameAnswers(const std::string &text, const std::vector<xkb_keysym_t> &firsts,
                              const std::vector<xkb_keysym_t> &others)
{
    const Context c;
    ComposeLines kept;
    EXPECT_TRUE(composeLinesFor(text, ComposeNeeds{firsts, others}, kept));
    const auto whole = c.table(text), part = c.table(kept.text);
    EXPECT_TRUE(whole && part);
    if (!whole || !part)
        return 0;
    std::size_t compared = 0;
    const std::string composing = std::to_string(XKB_COMPOSE_COMPOSING) + " ";
    const std::string composed = std::to_string(XKB_COMPOSE_COMPOSED) + " ";
    const auto goesOn = [&](const std::string &answer) {
        return answer.rfind(composing, 0) == 0 || answer.rfind(composed, 0) == 0;
    };
    for (const xkb_keysym_t first : firsts) {
        for (const xkb_keysym_t second : others) {
            const std::string two = answer(whole.get(), {first, second});
            EXPECT_EQ(answer(part.get(), {first, second}), two) << first << " " << second;
            if (!has(kept.followers(first), second)) {
                EXPECT_FALSE(goesOn(two)) << first << " " << second;
            }
            ++compared;
            if (two.rfind(composing, 0) == 0) {
                for (const xkb_keysym_t third : others) {
                    const std::string three = answer(whole.get(), {first, second, third});
                    EXPECT_EQ(answer(part.get(), {first, second, third}), three)
                        << first << " " << second << " " << third;
                    if (!has(kept.followers(first, second), third)) {
                        EXPECT_FALSE(goesOn(three)) << first << " " << second << " " << third;
                    }
                    ++compared;
                }
                continue;
            }
            // Starting afresh, one of `firsts` gives what it gives in the
            // whole file; another keysym gives the same composed result.
            const xkb_keysym_t afresh[] = {XKB_KEY_a, XKB_KEY_dead_acute, XKB_KEY_Multi_key,
                                           0x10017fb, 0x1000fefb};
            for (const xkb_keysym_t third : afresh) {
                const std::string whole3 = answer(whole.get(), {first, second, third});
                const std::string part3 = answer(part.get(), {first, second, third});
                if (std::find(firsts.begin(), firsts.end(), third) != firsts.end()) {
                    EXPECT_EQ(part3, whole3) << first << " " << second << " " << third;
                } else {
                    EXPECT_EQ(part3.rfind(composed, 0) == 0 ? part3 : "",
                              whole3.rfind(composed, 0) == 0 ? whole3 : "")
                        << first << " " << second << " " << third;
                }
                ++compared;
            }
        }
    }
    return compared;
}

// The keysyms a layout types after a dead key: ASCII, Latin-1, the dead
// keys, Greek, and the keysyms of the installed table's one-keysym rules.
std::vector<xkb_keysym_t> sampleKeysyms()
{
    std::vector<xkb_keysym_t> syms;
    for (xkb_keysym_t s = 0x20; s <= 0xff; ++s)
        syms.push_back(s);
    for (xkb_keysym_t s = 0xfe50; s <= 0xfe8f; ++s)
        syms.push_back(s);
    for (xkb_keysym_t s = 0x7c1; s <= 0x7f9; ++s)
        syms.push_back(s);
    for (const xkb_keysym_t s : {0x10017fbu, 0x1000fefbu, 0x1000fef5u, 0xff20u})
        syms.push_back(s);
    return syms;
}

// Sets an environment variable for a test and puts back what was there.
class Environment {
public:
    void set(const char *name, const std::string &value)
    {
        keep(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char *name)
    {
        keep(name);
        unsetenv(name);
    }
    ~Environment()
    {
        for (auto at = m_saved.rbegin(); at != m_saved.rend(); ++at)
            at->second ? setenv(at->first.c_str(), at->second->c_str(), 1)
                       : unsetenv(at->first.c_str());
    }

private:
    void keep(const char *name)
    {
        const char *value = std::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// An environment where libxkbcommon reads the locale's own file.
void noUserFiles(Environment &env, const testutil::TempDir &home)
{
    env.unset("XCOMPOSEFILE");
    env.unset("XLOCALEDIR");
    env.unset("XDG_CONFIG_HOME");
    env.set("HOME", home.path().string());
}

} // namespace

TEST(ComposeLines, KeepsTheRulesOfTheFirstKeysymsAndOfKeysymsAlone)
{
    ComposeLines kept;
    ASSERT_TRUE(composeLinesFor(Rules,
                                {{XKB_KEY_dead_acute, XKB_KEY_dead_tilde},
                                 {XKB_KEY_a, XKB_KEY_o, XKB_KEY_n, XKB_KEY_dead_acute}},
                                kept));
    EXPECT_EQ(kept.text, "<dead_acute> <a> : \"\xc3\xa1\" aacute\n"
                         "  <dead_perispomeni> <o>\t: \"\xc3\xb5\"\n"
                         "<dead_tilde> <n> : \"\xc3\xb1\"\n"
                         "<UFEFB> : \"x\"\n"
                         "<dead_acute> <dead_acute> <e> : \"\xc3\xa9\"");
    EXPECT_TRUE(has(kept.followers(XKB_KEY_dead_acute), XKB_KEY_a));
    EXPECT_TRUE(has(kept.followers(XKB_KEY_dead_tilde), XKB_KEY_o));
    EXPECT_FALSE(has(kept.followers(XKB_KEY_dead_acute), XKB_KEY_o));
    EXPECT_FALSE(has(kept.followers(XKB_KEY_dead_acute), XKB_KEY_Greek_alpha));
    EXPECT_TRUE(has(kept.followers(XKB_KEY_dead_acute, XKB_KEY_dead_acute), XKB_KEY_e));
    EXPECT_FALSE(has(kept.followers(XKB_KEY_dead_acute, XKB_KEY_dead_acute), XKB_KEY_a));
    EXPECT_FALSE(has(kept.followers(XKB_KEY_dead_acute, XKB_KEY_a), XKB_KEY_a));

    // A first keysym whose rules go on with none of the seconds keeps its
    // first rule, so that it still waits for more.
    ASSERT_TRUE(
        composeLinesFor(Rules, {{XKB_KEY_dead_grave, XKB_KEY_Multi_key}, {XKB_KEY_a}}, kept));
    EXPECT_EQ(kept.text, "<Multi_key> <a> <e> : \"\xc3\xa6\"\n<UFEFB> : \"x\"\n"
                         "<dead_grave> <e> : \"\xc3\xa8\"\n");
    EXPECT_TRUE(has(kept.followers(XKB_KEY_Multi_key, XKB_KEY_a), XKB_KEY_e));

    // The rules of a keysym not needed are kept where it is a sequence alone,
    // also where that rule comes after them, and without the lines of other
    // keysyms between them.
    const struct {
        const char *text, *kept;
    } alone[] = {
        {"<UFEFB> <a> : \"p\"\n<Multi_key> <a> <e> : \"q\"\n<UFEFB> : \"x\"\n<dead_acute> <a> : "
         "\"y\"\n",
         "<UFEFB> <a> : \"p\"\n<UFEFB> : \"x\"\n<dead_acute> <a> : \"y\"\n"},
        {"<UFEFB> : \"x\"\n<Multi_key> <a> <e> : \"q\"\n# a comment\n<UFEFB> : \"z\"\n"
         "# another\n<UFEFB> : \"w\"\n<dead_acute> <a> : \"y\"\n",
         "<UFEFB> : \"x\"\n<UFEFB> : \"z\"\n# another\n<UFEFB> : \"w\"\n"
         "<dead_acute> <a> : \"y\"\n"},
    };
    for (const auto &c : alone) {
        EXPECT_TRUE(composeLinesFor(c.text, {{XKB_KEY_dead_acute}, {XKB_KEY_a}}, kept)) << c.text;
        EXPECT_EQ(kept.text, c.kept);
    }

    // A sequence given twice overrides itself, and changes nothing else.
    EXPECT_TRUE(composeLinesFor("<dead_acute> <a> : \"x\"\n<dead_acute> <a> : \"y\"\n",
                                {{XKB_KEY_dead_acute}, {XKB_KEY_a}}, kept));
    EXPECT_EQ(kept.text, "<dead_acute> <a> : \"x\"\n<dead_acute> <a> : \"y\"\n");
}

TEST(ComposeLines, LeavesTheFileWholeWhereOnlyItAnswersAlike)
{
    const struct {
        const char *text;
        xkb_keysym_t first;
        const char *why;
    } cases[] = {
        {"include \"%L\"\n<dead_acute> <a> : \"x\"\n", XKB_KEY_dead_acute, "an include"},
        {"!Ctrl <dead_acute> <a> : \"x\"\n", XKB_KEY_dead_acute, "modifiers"},
        {"None <dead_acute> <a> : \"x\"\n", XKB_KEY_dead_acute, "no modifiers"},
        {"<dead_acute> ~Shift <a> : \"x\"\n", XKB_KEY_dead_acute, "modifiers inside"},
        {"<dead_acute> <a> : \"x\"\n<nosuchkeysym> <a> : \"y\"\n", XKB_KEY_dead_acute,
         "an unknown first keysym"},
        {"<dead_acute> <nosuchkeysym> : \"x\"\n", XKB_KEY_dead_acute, "an unknown second keysym"},
        {"<dead_acute> <a> <nosuchkeysym> : \"x\"\n", XKB_KEY_dead_acute,
         "an unknown third keysym"},
        {"<dead_acute <a> : \"x\"\n", XKB_KEY_dead_acute, "an unterminated keysym"},
        {"<dead_acute> <a> : \"x\"\n", XKB_KEY_dead_grave, "a keysym without rules"},
        {"<dead_acute> <a> : \"x\"\n<UFEFB> : \"y\"\n<UFEFB> <a> : \"z\"\n", XKB_KEY_dead_acute,
         "a sequence alone made longer"},
        {"<dead_acute> <a> : \"x\"\n<dead_acute> <a> <b> : \"y\"\n", XKB_KEY_dead_acute,
         "a sequence of two made longer"},
        {"<dead_acute> <a> : \"x\"\n<dead_acute> : \"y\"\n", XKB_KEY_dead_acute,
         "a first keysym that is a sequence alone"},
    };
    for (const auto &c : cases) {
        ComposeLines kept;
        kept.text = "old";
        EXPECT_FALSE(composeLinesFor(c.text, {{c.first}, {XKB_KEY_a}}, kept)) << c.why;
        EXPECT_EQ(kept.text, "") << c.why;
    }
}

TEST(ComposeLines, TheTableOfTheKeptLinesAnswersAsTheWholeFiles)
{
    // The fixture's own, including a dead key pressed twice and a keysym
    // alone after one that composes no further.
    EXPECT_GT(expectSameAnswers(Rules, {XKB_KEY_dead_acute, XKB_KEY_dead_tilde, XKB_KEY_Multi_key},
                                sampleKeysyms()),
              1000u);
    if (!std::filesystem::exists(LocaleFile))
        GTEST_SKIP() << LocaleFile << " is missing";
    const std::string text = testutil::readFile(LocaleFile);
    for (const std::vector<xkb_keysym_t> &firsts :
         {std::vector<xkb_keysym_t>{XKB_KEY_dead_acute},
          {XKB_KEY_dead_grave, XKB_KEY_dead_acute, XKB_KEY_dead_circumflex, XKB_KEY_dead_tilde,
           XKB_KEY_dead_diaeresis, XKB_KEY_dead_iota, XKB_KEY_dead_horn, XKB_KEY_dead_hook},
          {XKB_KEY_Multi_key, XKB_KEY_dead_belowdot}})
        EXPECT_GT(expectSameAnswers(text, firsts, sampleKeysyms()), 1000u);
}

TEST(ComposeFile, TheLocalesOwnFileWhereNoUserFileComesFirst)
{
    if (!std::filesystem::exists(LocaleFile))
        GTEST_SKIP() << LocaleFile << " is missing";
    const testutil::TempDir home;
    Environment env;
    noUserFiles(env, home);
    EXPECT_EQ(ZefXkb::localeComposeFile("en_US.UTF-8"), LocaleFile);
    // C is read as en_US.UTF-8; a locale the tree does not know has none.
    EXPECT_EQ(ZefXkb::localeComposeFile("C"), LocaleFile);
    EXPECT_EQ(ZefXkb::localeComposeFile("xx_XX.UTF-8"), "");

    // Whatever libxkbcommon would read first leaves the choice to it.
    const struct {
        const char *variable; // set to the directory
        const char *file;     // made in the directory
    } firsts[] = {
        {"XCOMPOSEFILE", nullptr},    {"XLOCALEDIR", nullptr},         {"HOME", ".XCompose"},
        {"HOME", ".config/XCompose"}, {"XDG_CONFIG_HOME", "XCompose"},
    };
    for (const auto &first : firsts) {
        const testutil::TempDir dir;
        Environment inner;
        inner.set(first.variable, dir.path().string());
        if (first.file)
            dir.write(first.file, "<dead_acute> <a> : \"x\"\n");
        EXPECT_EQ(ZefXkb::localeComposeFile("en_US.UTF-8"), "") << first.variable;
    }
}

TEST(ComposeFile, AUsersFileIsReadWhole)
{
    const testutil::TempDir home;
    Environment env;
    noUserFiles(env, home);
    env.set("XCOMPOSEFILE",
            home.write("Compose", "<dead_acute> <a> : \"X\"\n<dead_grave> <a> : \"Y\"\n"));
    const Context c;
    ZefXkb::ComposeTable compose(c.context.get(), "en_US.UTF-8");
    xkb_compose_table *table = compose.forNeeds({{XKB_KEY_dead_acute}, {XKB_KEY_a}});
    ASSERT_TRUE(table);
    EXPECT_EQ(table, compose.get());
    EXPECT_EQ(answer(table, {XKB_KEY_dead_acute, XKB_KEY_a}),
              std::to_string(XKB_COMPOSE_COMPOSED) + " X 0");
    EXPECT_EQ(answer(table, {XKB_KEY_dead_grave, XKB_KEY_a}),
              std::to_string(XKB_COMPOSE_COMPOSED) + " Y 0");
}

TEST(ComposeFile, TheLocalesTableServesLaterLayoutsOfTheSameKeysyms)
{
    if (!std::filesystem::exists(LocaleFile))
        GTEST_SKIP() << LocaleFile << " is missing";
    const testutil::TempDir home;
    Environment env;
    noUserFiles(env, home);
    const Context c;
    ZefXkb::ComposeTable compose(c.context.get(), "en_US.UTF-8");
    xkb_compose_table *acute =
        compose.forNeeds({{XKB_KEY_dead_acute, XKB_KEY_dead_grave}, {XKB_KEY_a, XKB_KEY_e}});
    ASSERT_TRUE(acute);
    EXPECT_EQ(compose.followers(XKB_KEY_dead_acute),
              (std::vector<xkb_keysym_t>{XKB_KEY_a, XKB_KEY_e}));
    EXPECT_EQ(compose.forNeeds({{XKB_KEY_dead_grave}, {XKB_KEY_e}}), acute);
    // More keysyms make a table of them all, which answers for the first ones
    // still; the whole table is not read.
    xkb_compose_table *more = compose.forNeeds({{XKB_KEY_dead_caron}, {XKB_KEY_o}});
    ASSERT_TRUE(more);
    EXPECT_NE(more, acute);
    EXPECT_EQ(compose.forNeeds({{XKB_KEY_dead_acute, XKB_KEY_dead_caron}, {XKB_KEY_e}}), more);
    EXPECT_TRUE(has(*compose.followers(XKB_KEY_dead_acute), XKB_KEY_o));
    EXPECT_EQ(answer(more, {XKB_KEY_dead_acute, XKB_KEY_e}),
              std::to_string(XKB_COMPOSE_COMPOSED) + " \xc3\xa9 " + std::to_string(XKB_KEY_eacute));
    // Once the whole table is read, it serves, and tells nothing of what
    // follows.
    ASSERT_TRUE(compose.get());
    EXPECT_EQ(compose.forNeeds({{XKB_KEY_dead_acute}, {XKB_KEY_e}}), compose.get());
    EXPECT_EQ(compose.followers(XKB_KEY_dead_acute), std::nullopt);
}
