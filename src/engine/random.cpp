/*
 * Produces repeatable number sequences, one for each name. A stream starts from the global seed
 * mixed with a hash of its name, so draws from one leave the others alone. Streams are made on
 * first request and stay in a shared map, where SetSeed restarts them.
 */
#include "engine/random.h"

#include <map>
#include <memory>
#include <string>

namespace engine {
namespace {
// Advances x in place, so the four calls in Seed give four different words. The state is thus
// never all zero, even for seed 0; the generator could not leave that state.
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
uint64_t HashName(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}
uint64_t g_seed = 1;
uint64_t g_generation = 0;
std::map<std::string, std::unique_ptr<RandomStream>, std::less<>>& Streams() {
    static std::map<std::string, std::unique_ptr<RandomStream>, std::less<>> streams;
    return streams;
}
}  // namespace

void RandomStream::Seed(uint64_t seed) {
    uint64_t x = seed;
    for (auto& s : s_) s = SplitMix(x);
}

uint64_t RandomStream::Next() {  // xoshiro256**
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

int RandomStream::Range(int lo, int hi_exclusive) {
    if (hi_exclusive <= lo) return lo;
    // Widened before subtracting, as the difference can overflow an int: -2000000000 to 2000000000
    // spans 4000000000.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi_exclusive) - lo);
    return static_cast<int>(lo + static_cast<int64_t>(Next() % span));
}

float RandomStream::Value() {
    // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215/16777216 and
    // rounding never reaches 1.
    return static_cast<float>((Next() >> 40) * (1.0 / 16777216.0));
}

float RandomStream::Range(float lo, float hi) {
    if (hi <= lo) return lo;
    double v = (Next() >> 11) * (1.0 / 9007199254740991.0);  // [0, 1]
    return static_cast<float>(lo + (hi - lo) * v);
}

void Random::SetSeed(uint64_t seed) {
    g_seed = seed;
    ++g_generation;
    // Reseeded in place, so references handed out by Stream stay valid.
    for (auto& [name, s] : Streams()) s->Seed(seed ^ HashName(name));
}
uint64_t Random::Seed() {
    return g_seed;
}
uint64_t Random::Generation() {
    return g_generation;
}
uint64_t Random::StreamSeed(std::string_view name) {
    return g_seed ^ HashName(name);
}

RandomStream& Random::Stream(std::string_view name) {
    auto& streams = Streams();
    auto it = streams.find(name);
    if (it == streams.end())
        it =
            streams
                .emplace(std::string(name), std::make_unique<RandomStream>(g_seed ^ HashName(name)))
                .first;
    return *it->second;
}

}  // namespace engine
