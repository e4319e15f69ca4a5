/*
 * Binds the client's functions by name, reads its version to decide whether it takes UTF-8 file
 * names, and turns a failed call's status vector into message text and a DatabaseError.
 * firebirdClient keeps one client for the whole process, built by loadFirebirdClient on first use.
 * bindFirebirdFunctions fills every member from the two function lists and records the first
 * required one that is absent. statusText walks the vector with fb_interpret where the client has
 * it and with isc_interprete otherwise. toDatabaseError gathers the isc_arg_gds codes of the same
 * vector beside that text.
 */
#include "database/firebird_client.h"

#include <array>
#include <charconv>
#include <vector>

#include "database/firebird_loader.h"
#include "common/text_encoding.h"

namespace velmora {

const FirebirdClient& firebirdClient() {
    // A client that could not be loaded is looked for again on the next call.
    static const FirebirdClient client = loadFirebirdClient();
    return client;
}

std::string bindFirebirdFunctions(FirebirdClient& client, const std::function<void*(const char* name)>& lookup) {
    std::string missing;
// Every required function is looked up even after one is missing, so the client is filled as far
// as it can be. Only the first missing name is kept.
#define VELMORA_BIND_REQUIRED(name)                                                \
    client.name = reinterpret_cast<decltype(client.name)>(lookup(#name));          \
    if (client.name == nullptr && missing.empty()) {                               \
        missing = #name;                                                           \
    }
// An absent optional function stays null and is not reported.
#define VELMORA_BIND_OPTIONAL(name) client.name = reinterpret_cast<decltype(client.name)>(lookup(#name));
    VELMORA_FIREBIRD_REQUIRED_FUNCTIONS(VELMORA_BIND_REQUIRED)
    VELMORA_FIREBIRD_OPTIONAL_FUNCTIONS(VELMORA_BIND_OPTIONAL)
#undef VELMORA_BIND_REQUIRED
#undef VELMORA_BIND_OPTIONAL
    client.version.clear();
    // Asked only when binding succeeded. A client without isc_get_client_version leaves version
    // empty, which description shows as the file alone and takesUtf8FileNames reads as false.
    if (missing.empty() && client.isc_get_client_version != nullptr) {
        std::array<char, 256> text{};  // the client writes a short name, without telling the room it needs
        client.isc_get_client_version(text.data());
        // Forced terminator, so a client that fills all 256 bytes still yields a bounded string.
        text.back() = '\0';
        client.version = text.data();
    }
    return missing;
}

// rfind takes the last "Firebird " in the text. "WI-V3.0.11.33637 Firebird 3.0" gives major 3, so
// true; "Firebird 2.1" gives false; "Firebird 2.5" gives true.
bool versionTakesUtf8FileNames(std::string_view version) {
    constexpr std::string_view kFirebird = "Firebird ";
    const auto at = version.rfind(kFirebird);
    if (at == std::string_view::npos) {
        return false;  // InterBase, or a client too old to name itself
    }
    const std::string_view number = version.substr(at + kFirebird.size());
    int major = 0;
    int minor = 0;
    const auto [afterMajor, majorError] = std::from_chars(number.data(), number.data() + number.size(), major);
    // A number with no dot after the major, such as "Firebird 3", is refused.
    if (majorError != std::errc{} || afterMajor == number.data() + number.size() || *afterMajor != '.') {
        return false;
    }
    // This parse is not checked. With no digits, minor stays 0, so "Firebird 2.x" counts as 2.0.
    std::from_chars(afterMajor + 1, number.data() + number.size(), minor);
    return major > 2 || (major == 2 && minor >= 5);
}

bool FirebirdClient::takesUtf8FileNames() const { return versionTakesUtf8FileNames(version); }

std::string FirebirdClient::description() const { return version.empty() ? file : file + " (" + version + ")"; }

std::string statusText(const FirebirdClient& client, const ISC_STATUS* status) {
    std::string text;
    // isc_interprete writes without a bound; its clients' lines are far shorter than this.
    std::array<char, 4096> line{};
    // Each call moves next past the message it has read, so the loop gives one line per message
    // until the client returns zero or less.
    const ISC_STATUS* next = status;
    for (;;) {
        line[0] = '\0';
        const ISC_LONG length =
            client.fb_interpret != nullptr
                ? client.fb_interpret(line.data(), static_cast<unsigned>(line.size()), &next)
                : client.isc_interprete(line.data(), const_cast<ISC_STATUS**>(&next));
        if (length <= 0) {
            break;
        }
        // Terminated again in case a message filled the whole buffer.
        line.back() = '\0';
        text += (text.empty() ? "" : "\n-") + std::string(line.data());
    }
    // When the client gives no text, the code in status[1] is named instead.
    if (text.empty() && status[1] != 0) {
        text = "erro " + std::to_string(status[1]) + " do cliente Firebird";
    }
    return windows1252ToUtf8(text);
}

DatabaseError toDatabaseError(const FirebirdClient& client, const ISC_STATUS* status) {
    std::vector<std::intptr_t> codes;
    const ISC_STATUS* vector = status;
    // The vector is clusters of a kind followed by its arguments. isc_arg_cstring carries a length
    // and a pointer, so it takes three slots; every other kind takes two.
    while (vector[0] != isc_arg_end) {
        const auto kind = vector[0];
        if (kind == isc_arg_gds) {
            codes.push_back(vector[1]);
        }
        vector += (kind == isc_arg_cstring) ? 3 : 2;
    }
    DatabaseError error(statusText(client, status), std::move(codes));
    // A row-in-use error keeps its codes but gets the fixed kRowInUseMessage in place of the
    // client's text.
    return error.isRowInUse() ? DatabaseError(kRowInUseMessage, error.codes()) : error;
}

}  // namespace velmora
