#pragma once
// Files the game keeps in its data folder, written so that a crash or a power cut leaves the old
// file or the new one, never half of either, and read so that nothing planted there (a FIFO, a
// device, a huge file) can hang or flood the game.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Replaces `file` with `text`: a fresh temporary file (created exclusively, never through a
// planted link), flushed to disk, renamed over the old file, and the folder flushed. False with
// a reason in `error` when any step failed; the old file is then untouched.
bool WriteFileDurably(const std::filesystem::path& file, std::string_view text, std::string& error);

// Moves an unreadable file to "<file>.corrupt-<seconds>", or "-2", "-3", ... when that name is
// taken, so no kept copy ever replaces another. The new name; empty (with `error`) on failure.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error);

// Removes the temporary files WriteFileDurably left in `dir` when its process was killed in
// the middle of a save: those whose process is gone. The number removed.
int RemoveStaleTemporaries(const std::filesystem::path& dir);

enum class ReadResult { Text, Missing, Unopenable, NotRegular, TooLarge };
// Reads a regular file of at most `max_bytes` into `text`.
ReadResult ReadFileCapped(const std::filesystem::path& file, uint64_t max_bytes, std::string& text,
                          std::string& error);

}  // namespace engine
