#pragma once
// PostgreSQL stores ("postgresql:", "postgres:") and Redis ranks for the core, registered by
// the programs that may use them (dorvik-server, its tests and benchmarks; never the game).
namespace dorvik::server {

void RegisterRemoteBackends();

}  // namespace dorvik::server
