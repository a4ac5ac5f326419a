/*
 * Checks that progress payloads serialise to JSON with keys in the order progress, status, speed,
 * and that the two event helpers send the expected event names and payloads.
 */
#include "core/install_progress_payload.h"
#include "tests/support/recording_event_sink.h"

#include <gtest/gtest.h>

namespace zy {
namespace {

TEST(InstallProgressPayload, SerialisesKeysInContractOrderWithNumericProgress) {
    struct Case {
        InstallProgressPayload payload;
        std::string json;
    };
    Case const cases[] = {
        {{72, "DESCOMPRIMIENDO CLIENTE... POR FAVOR ESPERE", "INICIANDO MOTOR ZSTANDARD EXTREMO"},
         R"({"progress":72.0,"status":"DESCOMPRIMIENDO CLIENTE... POR FAVOR ESPERE","speed":"INICIANDO MOTOR ZSTANDARD EXTREMO"})"},
        {{100, "¡FORJA COMPLETADA CON ÉXITO!", ""},
         R"({"progress":100.0,"status":"¡FORJA COMPLETADA CON ÉXITO!","speed":""})"},
        {{70.09333333333333, "s", "0.0 MB/S • CALCULANDO..."},
         R"({"progress":70.09333333333333,"status":"s","speed":"0.0 MB/S • CALCULANDO..."})"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.payload.to_json(), c.json);
}

TEST(InstallProgressPayload, EventsCarryTheirContractNames) {
    testing::RecordingEventSink sink;
    emit_install_progress(sink, {1.5, "a", "b"});
    // Markup-like text passes through unchanged as the payload.
    emit_extracting_file(sink, "data/<img src=x>.txt");

    auto const events = sink.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "install-progress");
    EXPECT_EQ(events[1].name, "fichero-extrayendo");
    EXPECT_EQ(events[1].payload(), "data/<img src=x>.txt");
}

TEST(InstallProgressPayload, EntryNameWithInvalidUtf8StillMakesValidJson) {
    testing::RecordingEventSink sink;
    // The invalid byte 0xFF is replaced by U+FFFD, encoded as EF BF BD, so the payload remains
    // valid JSON.
    emit_extracting_file(sink, std::string("bad\xff") + "name");
    EXPECT_EQ(sink.events().at(0).payload(), "bad\xEF\xBF\xBDname");
}

} // namespace
} // namespace zy
