/*
 * Holds one process-wide switch; setting it to its present value leaves no trace entry.
 */
#include "engine/automation.h"

#include "engine/trace.h"

namespace engine {
namespace {
bool g_autopilot = false;
}
bool Automation::Autopilot() {
    return g_autopilot;
}
void Automation::SetAutopilot(bool on) {
    if (g_autopilot != on) Trace::Emit("autopilot", {{"on", on}});
    g_autopilot = on;
}
}  // namespace engine
