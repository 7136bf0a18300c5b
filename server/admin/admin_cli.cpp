/*
 * Runs one operator command against a store and turns its result into an exit code. RunAdmin
 * splits the words into URLs and a verb, sends the leaderboard rebuild and the backup verbs down
 * their own paths, and for the rest opens an Admin and passes it to Execute. Execute checks the
 * arguments, calls the Admin and prints what was done. Failures travel as exceptions: Usage and
 * AdminError end as 2, Missing and other standard exceptions as 1. Results go to the output stream
 * handed in and messages to the error stream, except that an export to '-' is written to
 * std::cout.
 */
#include "server/admin/admin_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/admin/backup.h"
#include "server/core/admin.h"
#include "server/http/front.h"
#include "server/remote/redis_ranks.h"

namespace dorvik::server::admin {

namespace {

// A bad command line: exit 2 with the message.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Nothing to act on (an unknown player, a key that is not set): exit 1.
struct Missing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Accepts exactly 16 characters from 0-9 and A-F. Lower-case hex is refused, so "00000000000000AB"
// passes and "00000000000000ab" does not.
bool IsPlayerId(const std::string& id) {
    if (id.size() != 16) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// A regular file of at most `limit` bytes. Anything else is refused before it is read: a
// directory reads as nothing, a FIFO waits for a writer for ever, a device never ends. Opened
// without waiting (a FIFO would block in open itself), and read up to one byte past the limit,
// so a file that grows meanwhile is refused too.
std::string ReadFile(const std::string& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Usage("cannot read file " + path + ": " + std::strerror(errno));
    // Closes the descriptor on each way out, the throws below included. Their messages are built
    // before unwinding starts, so close cannot disturb the errno they report.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the one that is read
    // even if the name is pointed elsewhere meanwhile.
    if (::fstat(fd, &st) != 0)
        throw Usage("cannot read file " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw Usage(path + " is not a regular file");
    std::string text;
    char chunk[65536];
    while (text.size() <= limit) {
        // Never asks for more than one byte past the limit. With a limit of 10 the first read
        // wants 11 bytes: a 10-byte file ends the loop at end of file with 10, an 11-byte one
        // leaves it with 11 and is refused below. The loop condition keeps the subtraction at 1 or
        // more, so it cannot wrap.
        std::size_t want = std::min(sizeof chunk, limit + 1 - text.size());
        ssize_t n = ::read(fd, chunk, want);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Usage("cannot read file " + path + ": " + std::strerror(errno));
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    if (text.size() > limit) {
        throw Usage("file " + path + " is larger than " + std::to_string(limit) + " bytes");
    }
    return text;
}

// Writes the text and a closing newline to the path, or to standard output when the path is "-". A
// failure is thrown as Usage, so it ends in exit code 2.
void WriteFile(const std::string& path, const std::string& text) {
    if (path == "-") {
        std::cout << text << "\n";
        return;
    }
    // Written beside and renamed, so a failed export never leaves half a file under the name.
    std::string temp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so the file is complete when it
        // takes its final name.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw Usage("cannot write file " + path);
        out << text << "\n";
        // Pushes the buffered text out now; otherwise a full disk might first show in the
        // destructor, where the error is lost and the rename would go ahead.
        out.flush();
        if (!out) throw Usage("cannot write file " + path);
    }
    // The temporary name differs only by its suffix, so both lie in the same directory and the
    // rename replaces an existing file in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0) throw Usage("cannot write file " + path);
}

// The count covers the verb and its subcommand too: "news add TITLE BODY" is 4 words. Callers run
// it before indexing, so the w[2] and w[3] after it exist.
void Expect(const std::vector<std::string>& words, std::size_t count, const char* usage) {
    if (words.size() != count) throw Usage(std::string("usage: ") + usage);
}

// The command line after Parse: the two URLs taken out, everything else left in order.
struct Command {
    std::string db_url;
    std::string redis_url;
    std::vector<std::string> words;  // the verb and its arguments
};

// Takes --db and --redis out wherever they stand, in both the "--db URL" and "--db=URL" forms; if
// one is repeated, the last wins. So {"news", "--db", "X", "list"} gives db_url "X" and words
// {"news", "list"}. Other flags, such as --top and --public, stay in the words for the verb to
// judge.
Command Parse(const std::vector<std::string>& args) {
    Command command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--db") {
            if (i + 1 >= args.size()) throw Usage("--db needs a URL");
            // The next word is taken as the URL whatever it looks like, and the index moves past
            // it so it does not also become a verb word.
            command.db_url = args[++i];
        } else if (args[i].rfind("--db=", 0) == 0) {
            command.db_url = args[i].substr(5);
        } else if (args[i] == "--redis") {
            if (i + 1 >= args.size()) throw Usage("--redis needs a URL");
            command.redis_url = args[++i];
        } else if (args[i].rfind("--redis=", 0) == 0) {
            command.redis_url = args[i].substr(8);
        } else {
            command.words.push_back(args[i]);
        }
    }
    // Also catches "--db=" with nothing after it. The check below it guarantees at least one word,
    // which RunAdmin and Execute rely on when they read the first.
    if (command.db_url.empty()) throw Usage("--db URL is required");
    if (command.words.empty()) throw Usage("no verb given");
    return command;
}

// Indented by two spaces for reading. The library's dump throws on a string that is not valid
// UTF-8; RunAdmin's last handler turns that into exit code 1.
std::string Json(const nlohmann::json& value) {
    return value.dump(2);
}

// Picks the branch by verb, then by subcommand. Each branch checks its words before it touches the
// store, prints a result and returns 0; there is no other return value, as problems leave by
// exception. A new verb needs a branch here and a line in AdminUsage.
int Execute(Admin& admin, const std::vector<std::string>& w, std::ostream& out) {
    const std::string& verb = w[0];
    // Empty when the verb stands alone, so such a call falls through to the branch's message
    // naming the subcommands it takes.
    const std::string sub = w.size() > 1 ? w[1] : "";
    if (verb == "title-data") {
        if (sub == "set") {
            Expect(w, 4, "title-data set KEY VALUE|@FILE");
            std::string value = w[3];
            // A leading '@' makes the rest a file name. A value that itself begins with '@'
            // therefore has to be given through a file.
            if (!value.empty() && value[0] == '@')
                value = ReadFile(value.substr(1), kMaxTitleDataBytes);
            // ReadFile has already held a file to this limit; this check is for a value typed on
            // the command line.
            if (value.size() > kMaxTitleDataBytes) throw Usage("the value is larger than 1 MB");
            if (w[2].empty()) throw Usage("the key is empty");
            admin.SetTitleData(w[2], value);
            out << "title data " << w[2] << " set (" << value.size() << " bytes)\n";
            return 0;
        }
        if (sub == "get") {
            if (w.size() == 2) {
                out << Json(admin.AllTitleData()) << "\n";
                return 0;
            }
            Expect(w, 3, "title-data get [KEY]");
            auto value = admin.GetTitleData(w[2]);
            if (!value) throw Missing("title data " + w[2] + " is not set");
            out << *value << "\n";
            return 0;
        }
        if (sub == "remove") {
            Expect(w, 3, "title-data remove KEY");
            if (!admin.RemoveTitleData(w[2])) throw Missing("title data " + w[2] + " is not set");
            out << "title data " << w[2] << " removed\n";
            return 0;
        }
        throw Usage("title-data takes set, get or remove");
    }
    if (verb == "news") {
        if (sub == "add") {
            Expect(w, 4, "news add TITLE BODY");
            auto item = admin.AddNews(w[2], w[3]);
            out << "news " << item.id << " added at " << item.timestamp << "\n";
            return 0;
        }
        if (sub == "list") {
            Expect(w, 2, "news list");
            auto items = admin.ListNews();
            for (const auto& item : items) {
                out << item.id << "\t" << item.timestamp << "\t" << item.title << "\n";
            }
            out << items.size() << " news item(s)\n";
            return 0;
        }
        if (sub == "remove") {
            Expect(w, 3, "news remove ID");
            if (!admin.RemoveNews(w[2])) throw Missing("no news item " + w[2]);
            out << "news " << w[2] << " removed\n";
            return 0;
        }
        throw Usage("news takes add, list or remove");
    }
    if (verb == "coupon") {
        if (sub == "add") {
            Expect(w, 4, "coupon add CODE ITEM_ID");
            if (w[2].empty() || w[3].empty())
                throw Usage("the code and the item id must not be empty");
            admin.AddCoupon(w[2], w[3]);
            out << "coupon " << w[2] << " grants " << w[3] << "\n";
            return 0;
        }
        if (sub == "list") {
            Expect(w, 2, "coupon list");
            auto coupons = admin.ListCoupons();
            for (const auto& c : coupons) {
                std::string items;
                // Joins the items with commas and no trailing one: two items a and b print as
                // "a,b".
                for (const auto& item : c.items) items += (items.empty() ? "" : ",") + item;
                out << c.code << "\titems: " << items << "\tredeemed: " << c.redeemed << "\n";
            }
            out << coupons.size() << " coupon(s)\n";
            return 0;
        }
        throw Usage("coupon takes add or list");
    }
    if (verb == "ban" || verb == "unban") {
        Expect(w, 2, verb == "ban" ? "ban PLAYER_ID" : "unban PLAYER_ID");
        if (!IsPlayerId(w[1])) throw Usage("not a player id (16 hex digits): " + w[1]);
        // False means the player was already in the wanted state. That is reported but still
        // returns 0, so repeating the command is harmless to a script.
        bool changed = verb == "ban" ? admin.Ban(w[1]) : admin.Unban(w[1]);
        if (verb == "ban") {
            out << "player " << w[1] << (changed ? " banned\n" : " was already banned\n");
        } else {
            out << "player " << w[1] << (changed ? " unbanned\n" : " was not banned\n");
        }
        return 0;
    }
    if (verb == "read-only-data") {
        // A player's data that the service alone writes; clients read it with
        // GetUserReadOnlyData and cannot change it.
        if (sub == "set") {
            bool is_public = false;
            std::vector<std::string> args;
            // Lifts --public out from any position after the subcommand, so it may come before or
            // after the value. What remains must be exactly the player, the key and the value.
            for (std::size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "--public")
                    is_public = true;
                else
                    args.push_back(w[i]);
            }
            if (args.size() != 3)
                throw Usage("usage: read-only-data set PLAYER_ID KEY VALUE|@FILE [--public]");
            if (!IsPlayerId(args[0])) throw Usage("not a player id (16 hex digits): " + args[0]);
            std::string value = args[2];
            if (!value.empty() && value[0] == '@')
                value = ReadFile(value.substr(1), wire::kMaxValueBytes);
            // Looks the player up first, so an unknown one is reported as missing and no data is
            // written for it.
            if (!admin.ShowPlayer(args[0])) throw Missing("no player " + args[0]);
            admin.SetReadOnlyData(args[0], args[1], value, is_public);
            out << "read-only data " << args[1] << " of " << args[0] << " set (" << value.size()
                << " bytes, " << (is_public ? "public" : "private") << ")\n";
            return 0;
        }
        if (sub == "remove") {
            Expect(w, 4, "read-only-data remove PLAYER_ID KEY");
            if (!IsPlayerId(w[2])) throw Usage("not a player id (16 hex digits): " + w[2]);
            if (!admin.ShowPlayer(w[2])) throw Missing("no player " + w[2]);
            // No value means remove; a false result tells that the key was not there.
            if (!admin.SetReadOnlyData(w[2], w[3], std::nullopt, false))
                throw Missing("read-only data " + w[3] + " of " + w[2] + " is not set");
            out << "read-only data " << w[3] << " of " << w[2] << " removed\n";
            return 0;
        }
        throw Usage("read-only-data takes set or remove");
    }
    if (verb == "player") {
        if (sub != "show") throw Usage("player takes show");
        Expect(w, 3, "player show ID");
        if (!IsPlayerId(w[2])) throw Usage("not a player id (16 hex digits): " + w[2]);
        auto info = admin.ShowPlayer(w[2]);
        if (!info) throw Missing("no player " + w[2]);
        // The library's default object type keeps its keys sorted, so they print in alphabetical
        // order, not in the order written here.
        nlohmann::json shown = {{"PlayFabId", info->id},
                                {"DisplayName", info->display_name},
                                {"Created", info->created},
                                {"LastLogin", info->last_login},
                                {"Banned", info->banned},
                                {"Identities", info->identities},
                                {"Statistics", info->statistics},
                                {"DataKeys", info->data_keys},
                                {"ReadOnlyDataKeys", info->read_only_data_keys}};
        out << Json(shown) << "\n";
        return 0;
    }
    if (verb == "leaderboard") {
        int top = 10;
        std::string statistic;
        for (std::size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "--top") {
                if (i + 1 >= w.size()) throw Usage("--top needs a number");
                const std::string& n = w[++i];
                auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), top);
                // The whole word has to be a number in range. "10x" stops before its end, "abc"
                // and a number too big for int set the error code, and 0 and 1001 fail the bounds.
                if (ec != std::errc() || end != n.data() + n.size() || top < 1 || top > 1000) {
                    throw Usage("--top takes a number from 1 to 1000, not " + n);
                }
            } else if (statistic.empty()) {
                statistic = w[i];
            } else {
                throw Usage("usage: leaderboard STAT [--top N]");
            }
        }
        if (statistic.empty()) throw Usage("usage: leaderboard STAT [--top N]");
        auto rows = admin.Leaderboard(statistic, top);
        for (const auto& row : rows) {
            out << row.position << "\t" << row.player_id << "\t" << row.value << "\t"
                << row.display_name << "\n";
        }
        out << rows.size() << " row(s) of " << statistic << "\n";
        return 0;
    }
    if (verb == "content") {
        if (sub != "set") throw Usage("content takes set");
        Expect(w, 4, "content set KEY FILE");
        if (!wire::ValidContentKey(w[2])) {
            throw Usage("content keys are letters, digits and ._-/ without empty parts: " + w[2]);
        }
        std::string data = ReadFile(w[3], 64 * 1024 * 1024);
        // The content type comes from the key, not from the name of the local file, so the key
        // decides how the content is labelled.
        std::string type = http::ContentTypeOf(w[2]);
        admin.SetContent(w[2], data, type);
        out << "content " << w[2] << " set (" << data.size() << " bytes, " << type << ")\n";
        return 0;
    }
    if (verb == "import") {
        Expect(w, 2, "import FILE");
        std::string text = ReadFile(w[1], 256 * 1024 * 1024);
        admin.ImportTitle(text);
        out << "title content imported from " << w[1] << "\n";
        return 0;
    }
    if (verb == "export") {
        Expect(w, 2, "export FILE");
        std::string text = admin.ExportTitle();
        WriteFile(w[1], text);
        // With '-' the confirmation is left out, so standard output holds the JSON alone and can
        // be piped or saved.
        if (w[1] != "-") out << "title content exported to " << w[1] << "\n";
        return 0;
    }
    throw Usage("unknown verb " + verb);
}

// Merges every statistic row of the store into Redis; servers on it answer from Redis at once
// (writes arriving meanwhile are kept: a row only replaces an older one).
int RebuildLeaderboards(const Command& command, std::ostream& out, std::ostream& err) {
    if (command.words.size() != 1) {
        err << "dorvik-server admin: usage: --redis URL rebuild-leaderboards\n";
        return 2;
    }
    if (command.redis_url.empty()) {
        err << "dorvik-server admin: rebuild-leaderboards needs --redis URL\n";
        return 2;
    }
    // The pool and the store are set up in separate steps because their failures differ: a bad
    // Redis URL is a bad argument and gives 2, a store that does not open gives 1.
    std::unique_ptr<RedisPool> pool;
    try {
        pool = std::make_unique<RedisPool>(ParseRedisUrl(command.redis_url));
    } catch (const std::exception& e) {
        err << "dorvik-server admin: --redis: " << e.what() << "\n";
        return 2;
    }
    std::unique_ptr<Store> store;
    try {
        store = OpenStore(command.db_url);
    } catch (const std::exception& e) {
        err << "dorvik-server admin: cannot open the store " << RedactedUrl(command.db_url) << ": "
            << e.what() << "\n";
        return 1;
    }
    try {
        size_t rows = RebuildRedisRanks(*pool, *store);
        out << "leaderboards rebuilt in Redis: " << rows << " row(s)\n";
        return 0;
    } catch (const std::exception& e) {
        err << "dorvik-server admin: rebuild failed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

std::string RedactedUrl(const std::string& url) {
    auto scheme = url.find("://");
    auto at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
    auto colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + ":***" + url.substr(at);
}

// One string literal, so the pointer stays valid for the whole run. It is kept by hand and has to
// follow the verbs handled in this file.
const char* AdminUsage() {
    return "usage: dorvik-server admin --db URL VERB ...\n"
           "  title-data set KEY VALUE|@FILE | title-data get [KEY] | title-data remove KEY\n"
           "  news add TITLE BODY | news list | news remove ID\n"
           "  coupon add CODE ITEM_ID | coupon list\n"
           "  ban PLAYER_ID | unban PLAYER_ID\n"
           "  player show ID\n"
           "  read-only-data set PLAYER_ID KEY VALUE|@FILE [--public] |\n"
           "    read-only-data remove PLAYER_ID KEY\n"
           "  leaderboard STAT [--top N]\n"
           "  content set KEY FILE\n"
           "  import FILE | export FILE   (the whole title content as JSON; '-' is stdout)\n"
           "  --redis URL rebuild-leaderboards   (every board in Redis again from the store)\n"
           "  backup --to FILE | restore --from FILE   (SQLite; restore into a stopped store)\n";
}

// Parses first, as nothing can be chosen without a verb, then takes the verbs that need no Admin
// before one is opened.
int RunAdmin(const std::vector<std::string>& args, const std::string& title_json, std::ostream& out,
             std::ostream& err) {
    Command command;
    try {
        command = Parse(args);
    } catch (const Usage& e) {
        err << "dorvik-server admin: " << e.what() << "\n" << AdminUsage();
        return 2;
    }
    if (command.words[0] == "help" || command.words[0] == "--help") {
        out << AdminUsage();
        return 0;
    }
    if (command.words[0] == "rebuild-leaderboards") return RebuildLeaderboards(command, out, err);
    // Backup verbs get the URL, not an open store, and are dispatched before Admin::Open, so no
    // Admin from here holds the store while they run.
    if (IsBackupVerb(command.words[0])) {
        return RunBackupVerb(command.db_url, command.words, out, err);
    }
    Options options;
    options.db_url = command.db_url;
    options.title_json_path = title_json;
    // Holds the error stream by reference, which is sound because the Admin using it is destroyed
    // before this function returns.
    options.log = [&err](const std::string& line) {
        err << "dorvik-server admin: " << line << "\n";
    };
    // Declared outside the try so that a failure to open gets its own message with the redacted
    // URL, apart from failures of the verb itself.
    std::unique_ptr<Admin> admin;
    try {
        admin = Admin::Open(options);
    } catch (const std::exception& e) {
        err << "dorvik-server admin: cannot open the store " << RedactedUrl(command.db_url) << ": "
            << e.what() << "\n";
        return 1;
    }
    try {
        return Execute(*admin, command.words, out);
    } catch (const Usage& e) {
        err << "dorvik-server admin: " << e.what() << "\n";
        return 2;
    } catch (const AdminError& e) {
        err << "dorvik-server admin: " << e.what() << "\n";
        return 2;
    } catch (const Missing& e) {
        err << "dorvik-server admin: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "dorvik-server admin: failed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace dorvik::server::admin
