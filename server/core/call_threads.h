#pragma once
// Where each call runs, and what its answer waits for.
//
// clang-format off
// | who serves         | store      | a call runs on                 | its answer goes out        |
// |--------------------|------------|--------------------------------|----------------------------|
// | dorvik-server      | SQLite     | the event loop that read it    | reads: at once             |
// |                    |            | (writes commit there, no sync) | writes: from the sync      |
// |                    |            |                                | thread, after the WAL      |
// |                    |            |                                | flush that covers them     |
// | dorvik-server      | PostgreSQL | the blocking pool (it waits on | at once: durable on return |
// |                    | or Redis   | the network)                   |                            |
// | the game, embedded | SQLite     | the client's worker thread     | at once: durable on return |
// | admin commands     | any        | the command's own thread       | durable on return          |
// clang-format on
//
// Threads of the SQLite store itself: its sync thread (sqlite_syncer.h) and its checkpointer
// (sqlite_checkpointer.h). A call that writes is one whose answer must wait for the sync; every
// call is taken to write but those listed as reads here (a read listed wrongly would be
// acknowledged before its write is on disk; a test checks that the reads commit nothing).
#include "wire/calls.h"

namespace dorvik::server {

// False for the calls that only read.
bool Writes(wire::Call call);

}  // namespace dorvik::server
