#pragma once
// What the player earned that the service has not confirmed yet: statistic uploads, kept in
// the data folder ("pending_upload.json") from the moment they are asked for until an upload
// of them succeeds, so a record set during an outage, or just before the game closed, still
// reaches the board at a later login.
//
//   {"scores":{"TopScore":16,"Coin":240}}
//
// The best-score board keeps the highest value it was sent, so "TopScore" keeps the highest
// score waiting; any other statistic keeps the last value (the coin total is a balance).
// Without a data folder (some tests) nothing is kept. A file that cannot be read is kept
// aside under a new name and the list starts empty.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

class PlayFabPending {
public:
    PlayFabPending() = delete;

    static constexpr const char* kFileName = "pending_upload.json";

    // Adds an upload before it is sent (written to the data folder at once).
    static void Keep(const std::string& statistic, int32_t value);
    // The service took `value`: the entry goes when nothing newer waits behind it.
    static void Confirmed(const std::string& statistic, int32_t value);
    // The service refused it for good (not an outage): the same as confirmed.
    static void Drop(const std::string& statistic, int32_t value) { Confirmed(statistic, value); }
    // Everything waiting, by statistic.
    static std::map<std::string, int32_t> Scores();

    // Forgets the list held in memory (the file stays); the next use reads the file again.
    static void ResetForTests();
};
