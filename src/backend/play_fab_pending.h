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
#include <vector>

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

// Runs for the verified boards, sent as the run's record ("submitRun") and never as a number.
// Each waits as its own file in the data folder (runs/pending/00000001.json, oldest first)
// from the moment the run ends until the service has answered it: accepted, or refused with a
// reason (a refusal is final, so it is not sent again). A run that could not be sent (no
// network, no login yet, the service down) stays and goes at the next login or reconnect.
//
//   {"Record":"<the record in base64>","Day":"2026-12-24"}   ("Day" only for a day's course)
//
// At most kMaxRuns wait; a new one then pushes out the oldest, with a log line. A file that
// cannot be read is moved aside with a message and skipped.
class PendingRuns {
public:
    PendingRuns() = delete;

    struct Run {
        std::string name;    // the file's name; empty when nothing could be kept
        std::string record;  // base64
        std::string day;     // "YYYY-MM-DD" or empty
    };

    static constexpr size_t kMaxRuns = 20;
    static constexpr const char* kFolder = "runs/pending";

    // Keeps a run before it is sent. Without a data folder, or when the write failed, the run
    // comes back with an empty name (sent once, as it is).
    static Run Keep(const std::string& record_base64, const std::string& day);
    // Everything waiting, oldest first.
    static std::vector<Run> Waiting();
    // The service answered this run: it goes.
    static void Answered(const std::string& name);
};
