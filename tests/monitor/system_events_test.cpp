/*
 * Checks systemEventFor, which turns a journal entry into an optional event-log event. In this
 * table, Start, End and Message entries each give an event with their own id, while Publication,
 * Reminder and Survey entries give none, whatever their result. The event text is the kind word
 * and OK or FALHA, a colon and the subject, then CRLF and the detail. A failed End is an Error, a
 * failed Message is a Warning, and the other rows are Information.
 */
#include "monitor/system_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

using Level = SystemEvent::Level;

// Starts, ends and messages reach the event log with the journal's words; the routine lines of every minute do not.
TEST(SystemEvents, StartsEndsAndMessagesGoToTheEventLogAndTheRoutineLinesDoNot) {
    // An empty id means the row expects no event; level and text are then not compared.
    const struct {
        JournalEntry entry;
        std::optional<unsigned> id;
        Level level;
        const char* text;
    } cases[] = {
        {{JournalKind::Start, "C:\\velmora\\velmoraMonitorPublicacao.exe", true, "Versão: 10/12/2026 09:00"},
         SystemEvent::kStartId, Level::Information,
         "INICIO OK: C:\\velmora\\velmoraMonitorPublicacao.exe\r\nVersão: 10/12/2026 09:00"},
        {{JournalKind::End, "C:\\velmora\\velmoraMonitorPublicacao.exe", true, "Sair"}, SystemEvent::kEndId,
         Level::Information, "FIM OK: C:\\velmora\\velmoraMonitorPublicacao.exe\r\nSair"},
        {{JournalKind::End, "C:\\velmora\\velmoraMonitorPublicacao.exe", false, "Sem conexão com o banco de dados"},
         SystemEvent::kEndId, Level::Error,
         "FIM FALHA: C:\\velmora\\velmoraMonitorPublicacao.exe\r\nSem conexão com o banco de dados"},
        {{JournalKind::Message, "servidor:/dados/velmora.fdb", false, "conexão com o servidor perdida"},
         SystemEvent::kMessageId, Level::Warning, "MENSAGEM FALHA: servidor:/dados/velmora.fdb\r\nconexão com o servidor perdida"},
        {{JournalKind::Message, "servidor:/dados/velmora.fdb", true, "conexão com o banco de dados restabelecida"},
         SystemEvent::kMessageId, Level::Information,
         "MENSAGEM OK: servidor:/dados/velmora.fdb\r\nconexão com o banco de dados restabelecida"},
        {{JournalKind::Message, "Vendas", false, ""}, SystemEvent::kMessageId, Level::Warning, "MENSAGEM FALHA: Vendas"},
        {{JournalKind::Publication, "Vendas", false, "disco cheio"}, std::nullopt, Level::Information, ""},
        {{JournalKind::Publication, "Vendas", true, "12 bytes"}, std::nullopt, Level::Information, ""},
        {{JournalKind::Reminder, "avisos de vencimento", true, "3 mensagens"}, std::nullopt, Level::Information, ""},
        {{JournalKind::Survey, "PQS_1.txt", false, "aguarda"}, std::nullopt, Level::Information, ""},
    };
    for (const auto& c : cases) {
        const auto event = systemEventFor(c.entry);
        // journalKindText names the kind in a failure message, because text is empty for every row
        // that expects no event.
        ASSERT_EQ(event.has_value(), c.id.has_value()) << c.text << journalKindText(c.entry.kind);
        if (event) {
            EXPECT_EQ(event->id, *c.id) << c.text;
            EXPECT_EQ(event->level, c.level) << c.text;
            // The empty-detail row shows the CRLF is dropped along with the detail: Message,
            // false, "Vendas", "" gives just "MENSAGEM FALHA: Vendas".
            EXPECT_EQ(event->text, c.text);
        }
    }
}

}  // namespace
}  // namespace velmora
