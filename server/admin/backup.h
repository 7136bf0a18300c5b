#pragma once
// Backup and restore of a SQLite store, for `dorvik-server admin`:
//   backup --to FILE     a consistent copy, made while servers write (SQLite's online backup
//                        reads one snapshot: every commit before it began is in the copy)
//   restore --from FILE  puts a checked backup in place of a store no server has open
// PostgreSQL stores are backed up with pg_dump and pg_restore instead.
#include <ostream>
#include <string>
#include <vector>

namespace dorvik::server::admin {

// True for the verbs handled here.
bool IsBackupVerb(const std::string& verb);

// `words`: the verb and its arguments. Returns the exit code (0, 1 failed, 2 bad usage).
int RunBackupVerb(const std::string& db_url, const std::vector<std::string>& words,
                  std::ostream& out, std::ostream& err);

}  // namespace dorvik::server::admin
