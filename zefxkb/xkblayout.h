// An XKB layout compiled by libxkbcommon from rules, model, layout, variant and
// options, and the Compose table of a locale, each with the library's own
// messages kept for when it fails.
#pragma once

#include "composefile.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xkb_compose_table;

namespace ZefXkb {

struct LayoutNames {
    std::string rules = "evdev";
    std::string model = "pc105";
    std::string layout;
    std::string variant;
    std::string options;
};

class XkbLayout {
public:
    // The directories are searched before libxkbcommon's default ones. No
    // environment variable chooses names; those given are all there is.
    explicit XkbLayout(const std::vector<std::string> &includePaths = {});
    ~XkbLayout();
    XkbLayout(const XkbLayout &) = delete;
    XkbLayout &operator=(const XkbLayout &) = delete;

    // False when libxkbcommon cannot compile the layout; error() then says why.
    bool compile(const LayoutNames &names);

    xkb_context *context() const { return m_context; }
    xkb_keymap *keymap() const { return m_keymap; }
    // The directories that libxkbcommon searches, in its order: those given,
    // then those of its defaults that exist.
    std::vector<std::string> includePaths() const;
    // libxkbcommon's messages of the failed step, one a line, or a line of
    // our own when the library said nothing.
    const std::string &error() const { return m_error; }
    // After a compile that succeeded: what libxkbcommon ignored (an option,
    // layout or variant that it does not know), one message a line.
    const std::string &warnings() const { return m_warnings; }

private:
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    std::string m_log;
    std::string m_error;
    std::string m_warnings;
};

// The Compose table of a locale, read the first time it is asked for.
class ComposeTable {
public:
    ComposeTable(xkb_context *context, std::string locale);
    ~ComposeTable();
    ComposeTable(const ComposeTable &) = delete;
    ComposeTable &operator=(const ComposeTable &) = delete;

    // The whole table, or nullptr when the locale has none that libxkbcommon
    // can read.
    xkb_compose_table *get();
    // A table that answers as the whole one does for the sequences of a
    // layout's conversion (composefile.h says how far), or nullptr as get():
    // read from the lines of the locale's file that they need, or the whole
    // table where only that answers alike. It serves later calls for the
    // same keysyms or fewer.
    xkb_compose_table *forNeeds(const ComposeNeeds &needs);
    // The keysyms that may follow `first` (or `first` and `second`, where
    // those two wait) in the table that forNeeds gave last, sorted: after any
    // other keysym it neither composes nor waits. nullopt where the whole
    // table was read, which tells nothing of them.
    std::optional<std::vector<xkb_keysym_t>> followers(xkb_keysym_t first) const
    {
        return m_givenPart ? std::optional(m_lines.followers(first)) : std::nullopt;
    }
    std::optional<std::vector<xkb_keysym_t>> followers(xkb_keysym_t first,
                                                       xkb_keysym_t second) const
    {
        return m_givenPart ? std::optional(m_lines.followers(first, second)) : std::nullopt;
    }
    const std::string &locale() const { return m_locale; }
    xkb_context *context() const { return m_context; }
    // After get() failed: libxkbcommon's messages, one a line (they name the
    // file and say why), or a line of our own when the library said nothing.
    const std::string &error() const { return m_error; }

private:
    xkb_context *m_context;
    std::string m_locale;
    xkb_compose_table *m_table = nullptr;
    bool m_tried = false;
    std::string m_error;
    // The table of some needs, read from the locale's file.
    xkb_compose_table *m_part = nullptr;
    ComposeNeeds m_partNeeds; // sorted
    ComposeLines m_lines;     // what follows in it (its text dropped)
    bool m_givenPart = false; // forNeeds gave it last
    std::unique_ptr<MappedFile> m_file;
    bool m_fileRead = false;
};

// A Compose file of the user's that libxkbcommon reads instead of the
// locale's: the first of $XCOMPOSEFILE, $XDG_CONFIG_HOME/XCompose (else
// ~/.config/XCompose) and ~/.XCompose that opens, with the name of the
// variable that gave it ("XCOMPOSEFILE", "XDG_CONFIG_HOME" or "HOME").
// Empty when none opens and the locale's file is read.
struct UserComposeFile {
    std::string path;
    std::string variable;
};
UserComposeFile userComposeFile();

} // namespace ZefXkb
