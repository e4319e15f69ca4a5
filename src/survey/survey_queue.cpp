/*
 * Lists survey answer files from one folder. A name qualifies when it starts with "PQS_" and its
 * last extension starts with ".txt", both without regard to case. The listing skips directories
 * and stops at the first read error, which it reports as a Portuguese message. The result is
 * sorted by lowercased name.
 */
#include "survey/survey_queue.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/file_error.h"
#include "common/platform_files.h"
#include "common/text.h"
#include "common/utf8_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// substr stops at the text's end, so a text shorter than the prefix is compared whole.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool isSurveyFileName(const std::string& name) {
    constexpr std::string_view prefix = "PQS_";
    if (!startsWithIgnoringCase(name, prefix)) {
        return false;
    }
    // Only the last dot counts: "PQS_1.txt.old" is refused, "PQS_1.txtx" is accepted.
    const auto dot = name.find_last_of('.');
    return dot != std::string::npos && dot >= prefix.size() &&
           startsWithIgnoringCase(std::string_view(name).substr(dot), ".txt");
}

std::vector<fs::path> listSurveyQueue(const fs::path& folder) {
    std::vector<fs::path> queue;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // increment(error) ends the loop on a read failure; the check after the loop then throws.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        // is_directory returns false when the type cannot be read, so such an entry is kept.
        std::error_code typeError;
        if (isSurveyFileName(utf8Text(entries->path().filename())) && !entries->is_directory(typeError)) {
            queue.push_back(entries->path());
        }
    }
    if (error) {
        throw std::runtime_error("Não foi possível ler a pasta de pesquisas " + utf8Text(folder) + ": " +
                                 fileErrorReason(platform::errnoOf(error)));
    }
    // Names that differ only in case still come in a fixed order.
    std::sort(queue.begin(), queue.end(), [](const fs::path& a, const fs::path& b) {
        const std::string nameA = utf8Text(a.filename());
        const std::string nameB = utf8Text(b.filename());
        // The raw name breaks ties: "PQS_A.txt" sorts before "pqs_a.txt" because uppercase letters
        // sort first.
        return std::pair(toLowerAscii(nameA), nameA) < std::pair(toLowerAscii(nameB), nameB);
    });
    return queue;
}

}  // namespace velmora
