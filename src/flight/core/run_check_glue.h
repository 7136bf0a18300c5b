#pragma once
// The service's run checker made of the flight core: a record counts when it flies again to
// where it says it ends. The programs that host a service call this once at start.
namespace flight {
void RegisterServiceRunChecker();
}
