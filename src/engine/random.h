#pragma once
// Seeded random streams. Each subsystem draws from its own named stream so one does not
// disturb another (the course does not change when the backdrop draws more).
#include <cstdint>
#include <string_view>

namespace engine {

class RandomStream {
public:
    explicit RandomStream(uint64_t seed = 0) { Seed(seed); }
    void Seed(uint64_t seed);
    uint64_t Next();
    int Range(int lo, int hi_exclusive);        // lo when the range is empty
    float Range(float lo, float hi_inclusive);  // uniform in [lo, hi]
    float Value();                              // [0, 1)

private:
    uint64_t s_[4]{};
};

class Random {
public:
    static void SetSeed(uint64_t seed);  // reseeds every stream
    static uint64_t Seed();
    // Counts SetSeed calls, so a user of the seed can tell a fresh start from a later draw.
    static uint64_t Generation();
    // The seed a stream of this name starts from under the current seed.
    static uint64_t StreamSeed(std::string_view name);
    static RandomStream& Stream(std::string_view name);
};

}  // namespace engine
