/*
 * Compiles a keyboard layout into a keymap, and reads a locale's Compose table either whole or cut
 * down to the keysyms a caller needs. Both classes work through one libxkbcommon context, whose
 * user data points at the string that collects the library's messages. Compose reads swap that
 * pointer for a string of their own and put it back, so the layout's log stays apart. A partial
 * table is tried first and grows with the requests; once the whole table has been tried, its
 * result serves every later call.
 */
#include "xkblayout.h"

#include "composefile.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace ZefXkb {

namespace {

// Formats into a fixed buffer, so a message longer than 1023 bytes is cut. The newline is added
// only where missing, which keeps one message a line.
void keepMessage(xkb_context *context, xkb_log_level, const char *format, va_list args)
{
    auto *log = static_cast<std::string *>(xkb_context_get_user_data(context));
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    log->append(text);
    if (!log->empty() && log->back() != '\n')
        log->push_back('\n');
}

// A null name makes libxkbcommon take its built-in default. The pointer borrows from the string,
// which must outlive its use.
const char *orNull(const std::string &s)
{
    return s.empty() ? nullptr : s.c_str();
}

} // namespace

XkbLayout::XkbLayout(const std::vector<std::string> &includePaths)
{
    // The default directories are held back here and appended last, as the search follows the
    // order of adding.
    m_context = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                               XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!m_context)
        return;
    // Set before the log function, which dereferences it unchecked. The context keeps the address
    // of m_log, so this object must stay where it is.
    xkb_context_set_user_data(m_context, &m_log);
    xkb_context_set_log_fn(m_context, keepMessage);
    xkb_context_set_log_level(m_context, XKB_LOG_LEVEL_ERROR);
    for (const std::string &dir : includePaths)
        xkb_context_include_path_append(m_context, dir.c_str());
    xkb_context_include_path_append_default(m_context);
}

XkbLayout::~XkbLayout()
{
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::vector<std::string> XkbLayout::includePaths() const
{
    std::vector<std::string> paths;
    const unsigned count = m_context ? xkb_context_num_include_paths(m_context) : 0;
    for (unsigned i = 0; i < count; ++i)
        if (const char *path = xkb_context_include_path_get(m_context, i))
            paths.emplace_back(path);
    return paths;
}

bool XkbLayout::compile(const LayoutNames &names)
{
    // The old keymap goes first, so a pointer taken from keymap() earlier is stale even when this
    // compile fails.
    xkb_keymap_unref(m_keymap);
    m_keymap = nullptr;
    m_log.clear();
    m_error.clear();
    m_warnings.clear();
    if (!m_context) {
        m_error = "libxkbcommon could not set up its context.\n";
        return false;
    }
    const xkb_rule_names rmlvo = {orNull(names.rules), orNull(names.model), orNull(names.layout),
                                  orNull(names.variant), orNull(names.options)};
    m_keymap = xkb_keymap_new_from_names(m_context, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (m_keymap) {
        // At the error level, a keymap that compiles leaves only the names
        // that were ignored ("Unrecognized RMLVO option ... was ignored").
        m_warnings = m_log;
        return true;
    }
    m_error = m_log.empty() ? "libxkbcommon gave no reason.\n" : m_log;
    return false;
}

// The context is borrowed without a reference of its own: it must outlive the calls that read
// tables.
ComposeTable::ComposeTable(xkb_context *context, std::string locale)
    : m_context(context), m_locale(std::move(locale))
{
}

ComposeTable::~ComposeTable()
{
    xkb_compose_table_unref(m_part);
    xkb_compose_table_unref(m_table);
}

xkb_compose_table *ComposeTable::get()
{
    if (!m_tried && m_context) {
        // Set before the read, so that a failure is remembered and not repeated.
        m_tried = true;
        // The messages of this read are the table's, not the keymap's.
        void *keymapLog = xkb_context_get_user_data(m_context);
        std::string log;
        xkb_context_set_user_data(m_context, &log);
        m_table = xkb_compose_table_new_from_locale(m_context, m_locale.c_str(),
                                                    XKB_COMPOSE_COMPILE_NO_FLAGS);
        // Must come before the local log goes out of scope, or the context would keep a dangling
        // pointer.
        xkb_context_set_user_data(m_context, keymapLog);
        if (!m_table)
            m_error = log.empty() ? "libxkbcommon gave no reason.\n" : log;
    }
    return m_table;
}

xkb_compose_table *ComposeTable::forNeeds(const ComposeNeeds &needs)
{
    m_givenPart = false;
    if (m_tried || !m_context)
        return get();
    ComposeNeeds asked = needs;
    // std::includes and std::set_union below need sorted ranges: {b, a, b} becomes {a, b}.
    for (std::vector<xkb_keysym_t> *set : {&asked.firsts, &asked.seconds}) {
        std::sort(set->begin(), set->end());
        set->erase(std::unique(set->begin(), set->end()), set->end());
    }
    const auto within = [](const std::vector<xkb_keysym_t> &a, const std::vector<xkb_keysym_t> &b) {
        return std::includes(b.begin(), b.end(), a.begin(), a.end());
    };
    // With a part made for firsts {a, b}, a request for {a} reuses it, while {a, c} leads to a new
    // part for {a, b, c}.
    if (m_part && within(asked.firsts, m_partNeeds.firsts) &&
        within(asked.seconds, m_partNeeds.seconds)) {
        m_givenPart = true;
        return m_part;
    }
    // A table of more keysyms serves these and those asked for before.
    ComposeNeeds all;
    std::set_union(asked.firsts.begin(), asked.firsts.end(), m_partNeeds.firsts.begin(),
                   m_partNeeds.firsts.end(), std::back_inserter(all.firsts));
    std::set_union(asked.seconds.begin(), asked.seconds.end(), m_partNeeds.seconds.begin(),
                   m_partNeeds.seconds.end(), std::back_inserter(all.seconds));
    if (!m_fileRead) {
        m_fileRead = true;
        if (const std::string path = localeComposeFile(m_locale); !path.empty())
            m_file = std::make_unique<MappedFile>(path);
    }
    ComposeLines lines;
    // Falling back to get() sets m_tried, so no part is attempted again.
    if (!m_file || m_file->text().empty() || !composeLinesFor(m_file->text(), all, lines))
        return get();
    // The messages of this read are dropped: where it fails, the whole
    // table is read, and says why.
    void *keymapLog = xkb_context_get_user_data(m_context);
    std::string log;
    xkb_context_set_user_data(m_context, &log);
    xkb_compose_table *part = xkb_compose_table_new_from_buffer(
        m_context, lines.text.data(), lines.text.size(), m_locale.c_str(),
        XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
    xkb_context_set_user_data(m_context, keymapLog);
    if (!part)
        return get();
    // The old part is released only once its successor exists; pointers to it handed out earlier
    // then need a reference of their own.
    xkb_compose_table_unref(m_part);
    m_part = part;
    m_partNeeds = std::move(all);
    lines.text = std::string();
    // Replaced together with m_part, since followers() answers from these lines.
    m_lines = std::move(lines);
    m_givenPart = true;
    return m_part;
}

UserComposeFile userComposeFile()
{
    // As libxkbcommon looks for them, through the environment of a process
    // that is not set-user-ID.
    const auto variable = [](const char *name) {
        const char *value = secure_getenv(name);
        return value && *value ? std::string(value) : std::string();
    };
    const std::string home = variable("HOME");
    const std::string config = variable("XDG_CONFIG_HOME");
    // In order of preference. With XDG_CONFIG_HOME set, ~/.config is not tried, but ~/.XCompose
    // still is.
    const UserComposeFile candidates[] = {
        {variable("XCOMPOSEFILE"), "XCOMPOSEFILE"},
        {config.empty() ? (home.empty() ? "" : home + "/.config/XCompose") : config + "/XCompose",
         config.empty() ? "HOME" : "XDG_CONFIG_HOME"},
        {home.empty() ? "" : home + "/.XCompose", "HOME"},
    };
    for (const UserComposeFile &candidate : candidates) {
        if (candidate.path.empty())
            continue;
        if (std::FILE *file = std::fopen(candidate.path.c_str(), "rb")) {
            std::fclose(file);
            return candidate;
        }
    }
    return {};
}

} // namespace ZefXkb
