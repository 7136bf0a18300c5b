#pragma once
// One reset of everything the game keeps process-wide, for a test to start from: the world
// (every object, persistent ones too), time, random streams, input, the trace, the event
// bus, the player and run records, the application's switches, audio, the toolkit's globals
// and the lobby's and loader's statics. Caches of read-only assets (atlases) stay: they hold
// nothing a test changes. Fixtures call it in SetUp and TearDown.
#include <cstdint>

namespace test_support {

constexpr uint64_t kDefaultSeed = 1234;

void ResetProcessState(uint64_t seed = kDefaultSeed);

}  // namespace test_support
