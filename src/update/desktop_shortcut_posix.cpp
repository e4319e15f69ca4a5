/*
 * Finds the user's desktop folder on POSIX systems and writes a desktop-entry launcher file.
 * `userDesktopFolder` resolves the home and config folders and passes them to `desktopFolderOf`,
 * which reads `user-dirs.dirs` and parses each line with `desktopEntryValue`.
 * `writeDesktopShortcut` builds the entry text with `escapedValue` and `desktopExecValue`, then
 * marks the file executable.
 */
#include "update/desktop_shortcut.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/text_encoding.h"
#include "common/text_file.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path homeFolder() {
    std::string home = environment("HOME");
    if (home.empty()) {
        // When HOME is unset or empty, this falls back to the password database; if that also
        // fails, the result is an empty path.
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
            home = entry->pw_dir;
        }
    }
    return home;
}

// The value of XDG_DESKTOP_DIR="..." as the shell would read it; empty when the line is something else.
std::string desktopEntryValue(std::string_view line, const fs::path& home) {
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.substr(start, kKey.size()) != kKey) {
        return {};
    }
    std::string_view quoted = line.substr(start + kKey.size());
    // The value must be quoted and at least two characters long; unquoted values count as no
    // entry.
    if (quoted.size() < 2 || quoted.front() != '"') {
        return {};
    }
    quoted.remove_prefix(1);
    std::string value;
    // Stops at the first unescaped quote, and a backslash keeps the next character literally:
    // `"$HOME/A\"B"` gives `$HOME/A"B`.
    for (std::size_t i = 0; i < quoted.size() && quoted[i] != '"'; ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            ++i;
        }
        value += quoted[i];
    }
    constexpr std::string_view kHome = "$HOME";
    if (value.starts_with(kHome)) {
        std::string rest = value.substr(kHome.size());
        // Leading slashes are dropped, so `$HOME//Desktop` becomes home/Desktop and `$HOME/`
        // becomes home itself.
        while (!rest.empty() && rest.front() == '/') {
            rest.erase(0, 1);
        }
        return rest.empty() ? home.string() : (home / rest).string();
    }
    // Relative values are rejected, so the caller uses its default.
    return value.starts_with('/') ? value : std::string();
}

// The escapes that every string value of a desktop entry has.
std::string escapedValue(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

fs::path desktopFolderOf(const fs::path& home, const fs::path& configHome) {
    std::string text;
    // A read error leaves `text` empty, so no line matches and the result is home/Desktop.
    try {
        text = readFileBytes(configHome / "user-dirs.dirs");
    } catch (const std::runtime_error&) {
        // As a missing file: the usual folder.
    }
    std::string found;
    for (const std::string& line : splitLines(text)) {
        if (std::string value = desktopEntryValue(line, home); !value.empty()) {
            found = std::move(value);  // the shell keeps the last assignment
        }
    }
    return found.empty() ? home / "Desktop" : fs::path(found);
}

fs::path userDesktopFolder() {
    const fs::path home = homeFolder();
    std::string config = environment("XDG_CONFIG_HOME");
    return desktopFolderOf(home, config.empty() ? home / ".config" : fs::path(config));
}

std::string desktopExecValue(const fs::path& target) {
    std::string quoted = "\"";
    for (const char c : target.string()) {
        // Two levels of escaping apply. Here, quote-reserved characters get a backslash and `%` is
        // doubled. Then `escapedValue` doubles each backslash: `/a$b%c` ends as `"/a\\$b%%c"`.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    return escapedValue(quoted);
}

bool writeDesktopShortcut(const fs::path& file, const std::string& name, const std::string& comment,
                          const fs::path& target) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=" << escapedValue(name) << "\n"
            << "Comment=" << escapedValue(comment) << "\n"
            << "Exec=" << desktopExecValue(target) << "\n"
            << "Terminal=false\n";
        // The stream is closed before it is checked, so a failed final flush also returns false.
        out.close();
        if (!out) {
            return false;
        }
    }
    // A failure to set permissions is ignored; the file is still reported as written.
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ignored);
    return true;
}

}  // namespace velmora
