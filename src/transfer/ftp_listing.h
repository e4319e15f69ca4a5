#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Case as Windows servers compare names: ASCII letters and the accented letters of Latin-1 (UTF-8 C3 80..9E).
std::string foldedCase(const std::string& name);

// Whether a name list (NLST) holds `name`; some servers list paths, so only the part after the last "/" counts.
bool listingHolds(const std::vector<std::string>& listing, const std::string& name);
// The same, comparing as a server that ignores case would.
bool listingHoldsIgnoringCase(const std::vector<std::string>& listing, const std::string& name);

// The size of the file `name` in a detailed listing (LIST): the Unix form ("-rw-r--r-- 1 owner group 1234 Dec 11
// 14:20 name", also with the year for the time) or the Windows (IIS) one ("12-11-26  02:20PM  1234 name").
// None when no regular file of that name is shown in a known form.
std::optional<std::int64_t> listedFileSize(const std::string& listing, const std::string& name);

}  // namespace velmora
