#pragma once
// The screen-activity commands: the tracking switch, the report of a period, the known applications, an
// application's icon, the exclusions, the privacy pause, deleting one segment, the person's classification of
// an application, and the export of a period's report. The changing ones answer with today's status and push
// it to every window ("tesmo://screen-tick", then "tesmo://state-changed").

#include "ports/event_sink.hpp"
#include "ports/platform.hpp"
#include "runtime/dispatch.hpp"
#include "screen/model/screen_report.hpp"

namespace tesmo {

void register_screen_commands(CommandRegistry& registry);

// "tesmo://screen-tick" to every window with the status already written as compact JSON text; a failure to emit
// is dropped.
void emit_screen_tick_text(EventSink& sink, const std::string& status_json);

namespace screen_activity {
// What one sample asks of the program's ports.
ScreenProbes screen_probes(Platform& platform);
}  // namespace screen_activity

}  // namespace tesmo
