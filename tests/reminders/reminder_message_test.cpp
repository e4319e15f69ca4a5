/*
 * Checks writeReminderEmail, which writes one reminder for a mov_financeiro document. It writes a
 * body .txt in the outbox's month folder, filled from the template, and a .cfe control file in the
 * outbox folder. Both are named "Aviso de Vencto - <id> - " plus the clock as yyyymmddhhmmss. The
 * fixture gives an installation with ReminderData's settings and a clock fixed at 2026-03-10
 * 08:01:05, so most names end in 20260310080105. The tests compare files byte for byte and cover
 * template encodings, amount formats, which contact is written to, and the cases where nothing, or
 * no control file, may be written.
 */
#include "reminders/reminder_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "database/connection.h"
#include "common/ptbr_format.h"
#include "fixtures/reminder_data_builder.h"
#include "reminder_files.h"
#include "support/erp_installation.h"
#include "support/fake_clock.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::namesIn;
using test::ReminderData;
using test::ReminderDocument;

class ReminderMessage : public ::testing::Test {
protected:
    // Runs after the members below are built in their declared order: db needs erp, and outbox
    // needs erp.root().
    ReminderMessage() { ReminderData::addTo(*db, outbox.emailFolder); }

    // The body written for a document at the clock's current second.
    std::string bodyOf(int document, const std::string& stamp) const {
        // The month is fixed because the tests only move the clock by seconds within March 2026.
        return readBytes(outbox.monthFolder("2026-03") /
                       ("Aviso de Vencto - " + std::to_string(document) + " - " + stamp + ".txt"));
    }

    test::ErpInstallation erp;
    std::unique_ptr<Connection> db = erp.connect();
    test::Outbox outbox{erp.root() / "Email"};
    test::FakeClock clock{makeDateTime(2026, 3, 10, 8, 1, 5)};
};

// Builds UTF-16 test bytes: the byte-order mark, then each code unit as two bytes, high byte first
// when bigEndian. For 0x0041 that is 00 41 big-endian and 41 00 little-endian.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The template mixes CRLF, LF and a lone CR and has no final line break, yet the body ends every
// line with CRLF. Lower-case tags are filled while <NOSSA_EMPRESA> stays as written. The due date
// '20.03.2026' and the amount 1234.5 come out as 20/03/2026 and 1.234,50.
TEST_F(ReminderMessage, BodyAndControlFilesByteForByte) {
    ReminderDocument{.id = 123, .due = "'20.03.2026'", .number = "NF 4490/1", .amount = "1234.5"}.addTo(*db);
    ReminderData::writeTemplate(outbox.emailFolder,
                                "Prezado(a) <nome_contato_financeiro>,\r\n"
                                "\r\n"
                                "O t\xEDtulo <documento_financeiro> de <razao_social_cliente> vence em "
                                "<data_vencimento>.\n"
                                "Valor: R$ <valor_documento> (vencimento <data_vencimento>)\r"
                                "Aten\xE7\xE3o: n\xE3o \xE9 preciso responder. <NOSSA_EMPRESA>\r\n"
                                "<nossa_empresa>");

    writeReminderEmail(*db, clock, 123);

    const std::string baseName = "Aviso de Vencto - 123 - 20260310080105";
    // Only the month folders' parent and the control file are present, so nothing temporary is
    // left beside them.
    EXPECT_EQ(namesIn(outbox.folder()), (std::vector<std::string>{"Aviso de Vencimento", baseName + ".cfe"}));
    EXPECT_EQ(namesIn(outbox.monthFolder("2026-03")), std::vector<std::string>{baseName + ".txt"});
    EXPECT_EQ(bodyOf(123, "20260310080105"),
              "Prezado(a) Jos\xE9 Concei\xE7\xE3o,\r\n"
              "\r\n"
              "O t\xEDtulo NF 4490/1 de CONSTRU\xC7\xC3O S\xC3O JOS\xC9 vence em 20/03/2026.\r\n"
              "Valor: R$ 1.234,50 (vencimento 20/03/2026)\r\n"
              "Aten\xE7\xE3o: n\xE3o \xE9 preciso responder. <NOSSA_EMPRESA>\r\n"
              "FERRAGENS A\xC7O\r\n");
    // The control file holds the sender, both billing addresses joined by "; ", the subject and
    // the full path of the body. The mixed-case tag in the subject is not filled.
    EXPECT_EQ(readBytes(outbox.folder() / (baseName + ".cfe")),
              "De: cobranca@aco.com.br\r\n"
              "Para: financeiro@saojose.com.br; contas@saojose.com.br\r\n"
              "Assunto: T\xEDtulo NF 4490/1 vence em 20/03/2026 - FERRAGENS A\xC7O <Data_Vencimento>\r\n"
              "Corpo: " +
                  outbox.emailFolder.string() +
                  "/Caixa de Sa\xED" "da/Aviso de Vencimento/2026-03/Aviso de Vencto - 123 - 20260310080105.txt\r\n");
}

TEST_F(ReminderMessage, TemplateEncodingsAndAmounts) {
    // The BOM is dropped, every line-break variant ends as CRLF and a final break is added. The
    // arrow, which has no single-byte form, becomes ?, and the unknown tag <x> is left as written.
    const std::string expected = "Aten\xE7\xE3o ? <x> 20/03/2026\r\nfim\r\n";
    const struct {
        const char* encoding;
        std::string bytes;
    } templates[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF" "Atenção → <x> <data_vencimento>\nfim"},
        {"UTF-16 LE", utf16(u"Atenção → <x> <data_vencimento>\r\nfim\r\n", false)},
        {"UTF-16 BE", utf16(u"Atenção → <x> <data_vencimento>\rfim", true)},
    };
    ReminderDocument{.id = 7, .due = "'20.03.2026'"}.addTo(*db);
    for (const auto& t : templates) {
        // Each template gets a new second, so each run writes a new file instead of reusing the
        // previous name.
        clock.advance(std::chrono::seconds(1));
        ReminderData::writeTemplate(outbox.emailFolder, t.bytes);
        writeReminderEmail(*db, clock, 7);
        EXPECT_EQ(bodyOf(7, formatDateTime(clock.now(), "yyyymmddhhmmss")), expected) << t.encoding;
    }

    const struct {
        const char* amount;
        const char* text;
    } amounts[] = {{"0.5", "0,50"}, {"1234567.891", "1.234.567,89"}, {"-12.345", "-12,35"}, {"null", "0,00"}};
    ReminderData::writeTemplate(outbox.emailFolder, "<valor_documento>");
    // Pre-incremented in the loop, so the documents are 101 to 104.
    int document = 100;
    for (const auto& a : amounts) {
        ReminderDocument{.id = ++document, .amount = a.amount}.addTo(*db);
        writeReminderEmail(*db, clock, document);
        EXPECT_EQ(bodyOf(document, formatDateTime(clock.now(), "yyyymmddhhmmss")), std::string(a.text) + "\r\n") << a.amount;
    }
}

// A message is written only to a billing contact ('S') with a non-blank address that is not
// refused; debtor 20's address is among the refused ones.
TEST_F(ReminderMessage, TheAddressDecidesWhetherAMessageIsWritten) {
    ReminderData::writeTemplate(outbox.emailFolder, "<documento_financeiro>");
    // Debtor 24's address ends in CR LF, and each of the two comes out as a space in the Para
    // line, which keeps the control file to one line per header.
    const struct {
        int debtor;
        std::optional<std::string> email;
        bool billing;
        const char* paraLine;  // nullptr: nothing written
    } cases[] = {
        {20, "Cobranca@hotel.com.br", true, nullptr},
        {21, "ok@hotel.com.br", false, nullptr},
        {22, "   ", true, nullptr},  // a message to nobody is no reminder
        {23, std::nullopt, true, nullptr},
        {24, "ab@cd.ef\r\n", true, "Para: ab@cd.ef  "},
    };
    for (const auto& c : cases) {
        db->execute("insert into cad_pessoa (id_pessoa, nm_pessoa) values (" + std::to_string(c.debtor) + ", 'P')");
        db->execute("insert into cad_contato_pessoa (id_pessoa, nm_e_mail, st_contato_cobranca) values (" +
                    std::to_string(c.debtor) + ", " + (c.email ? "'" + *c.email + "'" : std::string("null")) + ", " +
                    (c.billing ? "'S'" : "'N'") + ")");
        ReminderDocument{.id = c.debtor, .debtor = c.debtor}.addTo(*db);
    }
    // A document of a company without a billing contact, and one that is gone.
    db->execute("insert into cad_pessoa (id_pessoa, nm_pessoa) values (2, 'Outra empresa')");
    // Moving document 24 to company 2, which has no billing contact, makes its call write nothing.
    // Document 999 does not exist, and its call also writes nothing, without throwing.
    db->execute("update mov_financeiro set id_empresa = 2 where id_financeiro = 24");
    writeReminderEmail(*db, clock, 24);
    writeReminderEmail(*db, clock, 999);

    // Every case without an expected Para line is written here, and none of them may create the
    // outbox folder.
    for (const auto& c : cases) {
        if (!c.paraLine) {
            writeReminderEmail(*db, clock, c.debtor);
        }
    }
    EXPECT_FALSE(fs::exists(outbox.folder())) << "no folder is made for a message that is not written";

    // Back in company 1, document 24 now gets its message.
    db->execute("update mov_financeiro set id_empresa = 1 where id_financeiro = 24");
    for (const auto& c : cases) {
        if (c.paraLine) {
            writeReminderEmail(*db, clock, c.debtor);
            const std::string control =
                readBytes(outbox.folder() / ("Aviso de Vencto - " + std::to_string(c.debtor) + " - 20260310080105.cfe"));
            // Only the part before the subject line is compared.
            EXPECT_EQ(control.substr(0, control.find("Assunto: ")),
                      "De: cobranca@aco.com.br\r\n" + std::string(c.paraLine) + "\r\n")
                << "debtor " << c.debtor;
        }
    }
}

// The first billing contact may have no address while a later one has: the later one gets the reminder.
TEST_F(ReminderMessage, TheFirstBillingContactWithAnAddressIsWrittenTo) {
    ReminderData::writeTemplate(outbox.emailFolder, "Prezado(a) <nome_contato_financeiro>");
    // The first contact's address is NULL, empty or blank in turn, while the second contact has an
    // address.
    const std::pair<int, std::string> emptyFirst[] = {{30, "null"}, {31, "''"}, {32, "'  '"}};
    for (const auto& [debtor, empty] : emptyFirst) {
        const std::string id = std::to_string(debtor);
        db->execute("insert into cad_pessoa (id_pessoa, nm_pessoa) values (" + id + ", 'P')");
        db->execute("insert into cad_contato_pessoa (id_pessoa, nm_contato, nm_e_mail, st_contato_cobranca) values (" +
                    id + ", 'Sem Endereço', " + empty + ", 'S')");
        db->execute("insert into cad_contato_pessoa (id_pessoa, nm_contato, nm_e_mail, st_contato_cobranca) values (" +
                    id + ", 'Ana Lúcia', 'ana@cliente.com.br', 'S')");
        ReminderDocument{.id = debtor, .debtor = debtor}.addTo(*db);

        writeReminderEmail(*db, clock, debtor);

        const std::string stem = "Aviso de Vencto - " + id + " - 20260310080105";
        const std::string control = readBytes(outbox.folder() / (stem + ".cfe"));
        EXPECT_NE(control.find("\r\nPara: ana@cliente.com.br\r\n"), std::string::npos) << empty << "\n" << control;
        // The name in the body comes from the same contact as the address, not from the first
        // billing contact.
        EXPECT_EQ(readBytes(outbox.monthFolder("2026-03") / (stem + ".txt")), "Prezado(a) Ana L\xFA""cia\r\n") << empty;
    }
}

// Without the template the call throws a runtime_error that names Email Aviso.txt, and it leaves
// neither a control file nor a body.
TEST_F(ReminderMessage, AMissingTemplateWritesNothingAndTellsTheCaller) {
    ReminderDocument{.id = 5}.addTo(*db);
    try {
        writeReminderEmail(*db, clock, 5);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Email Aviso.txt"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(outbox.controlFiles().empty());
    EXPECT_TRUE(namesIn(outbox.monthFolder("2026-03")).empty());
}

TEST_F(ReminderMessage, AControlFileIsNeverWrittenWithoutItsBody) {
    ReminderDocument{.id = 5}.addTo(*db);
    ReminderData::writeTemplate(outbox.emailFolder, "corpo");
    // A regular file takes the month folder's place, so the body cannot be written there.
    fs::create_directories(outbox.monthFolder("2026-03").parent_path());
    std::ofstream(outbox.monthFolder("2026-03")) << "a file where the month folder belongs";

    EXPECT_THROW(writeReminderEmail(*db, clock, 5), std::runtime_error);
    // The body's failure surfaces as a runtime_error before any control file exists.
    EXPECT_EQ(namesIn(outbox.folder()), std::vector<std::string>{"Aviso de Vencimento"}) << "no control file, no "
                                                                                             "temporary file";
}

}  // namespace
}  // namespace velmora
