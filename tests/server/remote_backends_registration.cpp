// The tests open PostgreSQL stores and Redis ranks through the core, as dorvik-server does.
#include "server/remote/remote_backends.h"

namespace {
const bool registered = (dorvik::server::RegisterRemoteBackends(), true);
}  // namespace
