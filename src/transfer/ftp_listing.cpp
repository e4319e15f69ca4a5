/*
 * Reads the text an FTP server returns for a folder. listedFileSize walks a LIST reply line by
 * line, trying each line first as a Unix-style entry and then as a Windows-style entry, and
 * returns the size from the first line that names the wanted file. listingHolds and
 * listingHoldsIgnoringCase look for a name in an NLST list. fieldsOf cuts each line into
 * blank-separated fields that keep their end offsets, so a name holding blanks is taken whole from
 * the text after its date or size field.
 */
#include "transfer/ftp_listing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

namespace velmora {

namespace {

// NLST may answer with paths, so only the part after the last slash is compared: "out/a.pdf"
// matches "a.pdf", and an entry without a slash stays whole.
std::string listedName(const std::string& entry) {
    const auto slash = entry.find_last_of('/');
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

// A line cut into its blank-separated fields, each remembering where it ends, so that the name (which may hold
// blanks of its own) is what follows a given field.
struct Field {
    std::string_view text;
    std::size_t end;
};

// Runs of blanks count as one separator, and leading or trailing blanks give no field, so a line
// of only blanks gives none; tabs are not separators.
std::vector<Field> fieldsOf(std::string_view line) {
    std::vector<Field> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        fields.push_back({line.substr(start, end - start), end});
        at = end;
    }
    return fields;
}

// The maximum lets callers cap a size field at 19 digits, the length of the largest int64 value,
// before parsing it.
bool digitsOnly(std::string_view text, std::size_t minimum, std::size_t maximum) {
    return text.size() >= minimum && text.size() <= maximum &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits and separators in the given places: "99:99", "99-99-99" ...
bool shaped(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == '9' ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// Compared in lower case, so "Mar", "MAR" and "mar" all pass; only the English three-letter
// abbreviations are known.
bool isMonth(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3) {
        return false;
    }
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return std::find(kMonths.begin(), kMonths.end(), lower) != kMonths.end();
}

// An empty view, a value past the int64 range or a trailing non-digit all give nullopt, so callers
// never get a partial value.
std::optional<std::int64_t> number(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// What follows a field and the one blank after it.
std::string_view nameAfter(std::string_view line, const Field& field) {
    // Exactly one blank is skipped; when the field ends the line the result is empty and no name
    // can match.
    return field.end + 1 <= line.size() ? line.substr(field.end + 1) : std::string_view{};
}

// Only lines starting with '-' (plain files) count, and the month is searched for because the
// owner and group columns vary. In "-rw-r--r-- 1 ana staff 1234 Mar 5 12:34 a b.pdf" the month is
// field 5, field 4 gives 1234, and "a b.pdf" follows field 7. Starting at 2 leaves room for the
// size before the month, and i + 2 < size leaves room for the time or year after it.
std::optional<std::int64_t> unixLineSize(std::string_view line, const std::vector<Field>& fields,
                                         std::string_view name) {
    if (line.empty() || line[0] != '-') {
        return std::nullopt;  // folders, links and the "total" line
    }
    for (std::size_t i = 2; i + 2 < fields.size(); ++i) {
        const std::string_view when = fields[i + 2].text;
        if (isMonth(fields[i].text) && digitsOnly(fields[i - 1].text, 1, 19) && digitsOnly(fields[i + 1].text, 1, 2) &&
            (shaped(when, "99:99") || shaped(when, "9:99") || digitsOnly(when, 4, 4)) &&
            listedName(std::string(nameAfter(line, fields[i + 2]))) == name) {
            return number(fields[i - 1].text);
        }
    }
    return std::nullopt;
}

// Expects the shape "03-15-24 10:30AM 1234 name": date, time, size, then the name taken verbatim
// after the size field.
std::optional<std::int64_t> windowsLineSize(std::string_view line, const std::vector<Field>& fields,
                                            std::string_view name) {
    if (fields.size() < 4 || !(shaped(fields[0].text, "99-99-99") || shaped(fields[0].text, "99-99-9999"))) {
        return std::nullopt;
    }
    const std::string_view time = fields[1].text;
    const bool clock = shaped(time, "99:99") || shaped(time, "99:99AM") || shaped(time, "99:99PM");
    if (!clock || !digitsOnly(fields[2].text, 1, 19) || nameAfter(line, fields[2]) != name) {
        return std::nullopt;  // "<DIR>" in place of the size is a folder
    }
    return number(fields[2].text);
}

}  // namespace

// Lowers ASCII A-Z and the two-byte UTF-8 capitals led by 0xC3 by adding 32 to the byte that
// changes, so À (C3 80) becomes à (C3 A0); 0x97 is the multiplication sign, which has no lower
// case. The byte after 0xC3 is skipped whether or not it is folded, so it is never read as a lead
// byte itself.
std::string foldedCase(const std::string& name) {
    std::string folded = name;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        if (byte >= 'A' && byte <= 'Z') {
            folded[i] = static_cast<char>(byte + 32);
        } else if (byte == 0xC3 && i + 1 < folded.size()) {
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97) {
                folded[i + 1] = static_cast<char>(next + 32);
            }
            ++i;
        }
    }
    return folded;
}

// Lines may end in LF or CRLF; the first line of either shape that names the file decides, and a
// listing with no such line gives nullopt.
std::optional<std::int64_t> listedFileSize(const std::string& listing, const std::string& name) {
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) {
            end = listing.size();
        }
        std::string_view line(listing.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<Field> fields = fieldsOf(line);
        if (auto size = unixLineSize(line, fields, name)) {
            return size;
        }
        if (auto size = windowsLineSize(line, fields, name)) {
            return size;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool listingHolds(const std::vector<std::string>& listing, const std::string& name) {
    return std::any_of(listing.begin(), listing.end(),
                       [&](const std::string& entry) { return listedName(entry) == name; });
}

// Both sides go through foldedCase, so "Report.PDF" in the listing matches "report.pdf".
bool listingHoldsIgnoringCase(const std::vector<std::string>& listing, const std::string& name) {
    const std::string folded = foldedCase(name);
    return std::any_of(listing.begin(), listing.end(),
                       [&](const std::string& entry) { return foldedCase(listedName(entry)) == folded; });
}

}  // namespace velmora
