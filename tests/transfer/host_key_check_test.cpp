/*
 * Drives checkHostKey over a table of known_hosts contents, hosts, ports and presented keys, then
 * checks whether it accepted or threw KnownHostsError and what the file gained. Keys come from the
 * test-support generator, seeded per type, and pins are built as known_hosts lines. Each case
 * builds its own scratch folder laid out as Place asks, writes the file if one is given, calls
 * checkHostKey with a host-and-port label, and compares the error or notice text and the file's
 * bytes. A second test records a key on one folder and then reuses it across calls.
 */
#include "transfer/host_key_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/utf8_path.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"
#include "support/ssh_test_keys.h"
#include "transfer/ftp_trust.h"
#include "transfer/known_hosts.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::writeBytes;

// Short wrappers over the test-support helpers, so the table below stays readable.
std::string key(const std::string& type, char seed) { return test::sshTestKey(type, seed); }
std::string pin(const std::string& name, const std::string& keyBlob) { return test::knownHostsPin(name, keyBlob); }
std::string shown(const std::string& keyBlob) { return test::shownKey(keyBlob); }

// Two ed25519 keys differ only by seed and the RSA key differs by type, so a case can present a
// changed key of the same type or of another.
const std::string kEd1 = key("ssh-ed25519", 1);
const std::string kEd2 = key("ssh-ed25519", 2);
const std::string kRsa = key("ssh-rsa", 3);

// How the data folder and the file path are laid out before the call; only Folder leaves a file
// whose bytes are compared afterwards.
enum class Place { Folder, FileIsAFolder, NoFolder, FolderIsAFile };

struct Case {
    const char* name;
    std::optional<std::string> file;  // the known_hosts file's bytes; none: no file
    std::string host;
    int port;
    // The raw key blob the server offers.
    std::string presented;
    const char* refusal = nullptr;       // none: the key is accepted
    std::vector<std::string> told = {};  // also in the refusal or the notice
    std::optional<std::string> added = {};  // what the file gains; none: it stays as it was
    Place place = Place::Folder;
};

std::vector<Case> cases() {
    const std::string otherPins = "# servidores da empresa\n" + pin("[10.0.0.5]:2222", kEd1) + "\n";
    return {
        {"a new server is recorded under [host]:port", std::nullopt, "127.0.0.1", 2222, kEd1, nullptr,
         {"127.0.0.1, porta 2222", shown(kEd1), kKnownHostsFileName}, pin("[127.0.0.1]:2222", kEd1) + "\n"},
        {"port 22 is recorded under the plain name, in lower case", otherPins, "SFTP.Example.com", 22, kEd1,
         nullptr, {}, pin("sftp.example.com", kEd1) + "\n"},
        {"the recorded key is accepted", otherPins + pin("[127.0.0.1]:2222", kEd1) + "\n", "127.0.0.1", 2222, kEd1},
        {"a bad first line refuses every server, naming the file and the line",
         "isto não é uma chave\n" + pin("[127.0.0.1]:2222", kEd1) + "\n", "127.0.0.1", 2222, kEd2,
         "a linha 1 do arquivo", {"não é uma chave de servidor no formato do OpenSSH"}},
        {"a key that is not base64", otherPins + "[127.0.0.1]:2222 ssh-ed25519 AAAA*C3\n", "127.0.0.1", 2222, kEd1,
         "a linha 3 do arquivo", {"não está em base64"}},
        {"a key of another type than its line says", "[127.0.0.1]:2222 ssh-rsa " + base64Encoded(kEd1) + "\n",
         "127.0.0.1", 2222, kEd1, "a linha 1 do arquivo", {"não é do tipo ssh-rsa"}},
        {"a line without its key", otherPins + "[127.0.0.1]:2222 ssh-ed25519\n", "127.0.0.1", 2222, kEd1,
         "a linha 3 do arquivo", {"faltam campos"}},
        {"an unknown marker", "@confiavel " + pin("[127.0.0.1]:2222", kEd1) + "\n", "127.0.0.1", 2222, kEd1,
         "a linha 1 do arquivo", {"@confiavel"}},
        {"a file that cannot be read", std::nullopt, "127.0.0.1", 2222, kEd1, "não pôde ser lido",
         {"sem ele a chave do servidor não pode ser conferida"}, std::nullopt, Place::FileIsAFolder},
        {"a folder that is not there", std::nullopt, "127.0.0.1", 2222, kEd1, "a pasta de dados do servidor",
         {"não pôde ser aberta"}, std::nullopt, Place::NoFolder},
        {"a folder that is a file", std::nullopt, "127.0.0.1", 2222, kEd1, "a pasta de dados do servidor",
         {"não pôde ser aberta"}, std::nullopt, Place::FolderIsAFile},
        {"two ports of one host keep a key each: the second's",
         pin("[127.0.0.1]:2222", kEd1) + "\n" + pin("[127.0.0.1]:2223", kEd2) + "\n", "127.0.0.1", 2223, kEd2},
        {"two ports of one host keep a key each: the first's key on the second port is refused",
         pin("[127.0.0.1]:2222", kEd1) + "\n" + pin("[127.0.0.1]:2223", kEd2) + "\n", "127.0.0.1", 2223, kEd1,
         "não é a registrada", {shown(kEd2) + " na linha 2", "apresentada agora: " + shown(kEd1), "apagar a linha 2 "}},
        {"a third port of the host is a server of its own", pin("[127.0.0.1]:2222", kEd1) + "\n", "127.0.0.1", 2224,
         kEd1, nullptr, {}, pin("[127.0.0.1]:2224", kEd1) + "\n"},
        {"the plain name is port 22 only", pin("127.0.0.1", kEd1) + "\n", "127.0.0.1", 2222, kEd2, nullptr, {},
         pin("[127.0.0.1]:2222", kEd2) + "\n"},
        {"a changed key of another type is told with both fingerprints", otherPins + pin("[127.0.0.1]:2222", kEd1) + "\n",
         "127.0.0.1", 2222, kRsa, "não é a registrada",
         {"registrada: " + shown(kEd1) + " na linha 3", "apresentada agora: " + shown(kRsa), "apagar a linha 3 do arquivo"}},
        {"every line of the server is told",
         pin("[127.0.0.1]:2222", kEd1) + "\n" + otherPins + pin("[127.0.0.1]:2222", kRsa) + "\n", "127.0.0.1", 2222,
         kEd2, "não é a registrada", {"apagar as linhas 1 e 4 do arquivo"}},
        {"a hashed name (OpenSSH's HashKnownHosts) pins its server",
         "|1|AQIDBAUGBwgJCgsMDQ4PEBESExQ=|6nwC5rG6k7vxYwKIoAwPZGhI1VE= ssh-ed25519 " + base64Encoded(kEd1) + "\n",
         "127.0.0.1", 2222, kEd2, "não é a registrada", {"na linha 1"}},
        {"a hashed name of another server", "|1|AQIDBAUGBwgJCgsMDQ4PEBESExQ=|6nwC5rG6k7vxYwKIoAwPZGhI1VE= ssh-ed25519 " +
         base64Encoded(kEd1) + "\n", "127.0.0.1", 2223, kEd2, nullptr, {}, pin("[127.0.0.1]:2223", kEd2) + "\n"},
        {"lists, wildcards and exclusions name servers as OpenSSH does",
         pin("sftp.example.com,*.filial.example.com,!teste.filial.example.com", kEd1) + "\n", "Loja1.Filial.example.com",
         22, kEd2, "não é a registrada"},
        {"a server a list leaves out is new",
         pin("sftp.example.com,*.filial.example.com,!teste.filial.example.com", kEd1) + "\n", "teste.filial.example.com",
         22, kEd2, nullptr, {}, pin("teste.filial.example.com", kEd2) + "\n"},
        {"a revoked key is refused", "@revoked * ssh-ed25519 " + base64Encoded(kEd1) + "\n", "127.0.0.1", 2222, kEd1,
         "foi revogada", {"linha 1"}},
        {"a last line without its end keeps it; the new one goes on a line of its own",
         "\xEF\xBB\xBF# comentário\r\n" + pin("[10.0.0.5]:2222", kEd1), "127.0.0.1", 2222, kEd2, nullptr, {},
         "\n" + pin("[127.0.0.1]:2222", kEd2) + "\n"},
    };
}

TEST(HostKeyCheck, ServersAreKnownByHostAndPortAndNoLineTheProgramCannotReadIsPassedOver) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        fs::path folder = scratch / "Dados";
        const fs::path file = folder / kKnownHostsFileName;
        // FileIsAFolder makes the known_hosts path a directory so reading fails; FolderIsAFile
        // writes a plain file where the data folder should be.
        switch (c.place) {
        case Place::Folder:
            fs::create_directories(folder);
            break;
        case Place::FileIsAFolder:
            fs::create_directories(file);
            break;
        case Place::NoFolder:
            break;
        case Place::FolderIsAFile:
            writeBytes(folder, "x");
            break;
        }
        if (c.file) {
            writeBytes(file, *c.file);
        }

        std::string outcome;
        try {
            outcome = checkHostKey(folder, c.host, c.port, c.presented, c.host + ", porta " + std::to_string(c.port));
            EXPECT_EQ(c.refusal, nullptr) << "accepted; " << outcome;
            // An accepted key yields a non-empty notice exactly when a pin was added, and an empty
            // string when the server was already known.
            EXPECT_EQ(outcome.empty(), !c.added) << outcome;
        } catch (const KnownHostsError& error) {
            outcome = error.what();
            EXPECT_NE(c.refusal, nullptr) << outcome;
            if (c.refusal != nullptr) {
                EXPECT_NE(outcome.find(c.refusal), std::string::npos) << outcome;
            }
            // When the folder itself is missing or not a folder, the message must name the folder;
            // otherwise it must name the file.
            const std::string named = c.place == Place::NoFolder || c.place == Place::FolderIsAFile
                                          ? utf8Text(folder)
                                          : utf8Text(file);
            EXPECT_NE(outcome.find(named), std::string::npos) << outcome;
        }
        for (const std::string& part : c.told) {
            EXPECT_NE(outcome.find(part), std::string::npos) << part << " in " << outcome;
        }
        // The file must equal its old bytes plus only what the case adds, so a refusal or an
        // accepted known key leaves it unchanged.
        if (c.place == Place::Folder) {
            const std::string before = c.file.value_or("");
            EXPECT_EQ(readBytes(file), before + c.added.value_or(""));
        } else {
            // When there is no folder, the check must not create one.
            EXPECT_TRUE(c.place != Place::NoFolder || !fs::exists(folder));
        }
    }
}

TEST(HostKeyCheck, AServerRecordedOnceIsKnownFromThenOn) {
    ScratchFolder folder;
    // The first call records the key and returns a notice; the second finds it and returns an
    // empty string.
    EXPECT_NE(checkHostKey(folder.path(), "::1", 2222, kEd1, "::1, porta 2222"), "");
    EXPECT_EQ(checkHostKey(folder.path(), "::1", 2222, kEd1, "::1, porta 2222"), "");
    // A different key on the same host and port is refused, and the file still holds only the
    // first pin, with IPv6 bracketed as [::1]:2222.
    EXPECT_THROW(checkHostKey(folder.path(), "::1", 2222, kEd2, "::1, porta 2222"), KnownHostsError);
    EXPECT_EQ(readBytes(folder.path() / kKnownHostsFileName), pin("[::1]:2222", kEd1) + "\n");
}

}  // namespace
}  // namespace velmora
