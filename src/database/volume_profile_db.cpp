/*
 * Stores each symbol's volume slots for a session as one row with a packed blob, and reads them
 * back into a profile. Both writers open the database, create the table if needed and do the rest
 * in one transaction: put_rows for the new data, then drop_old_sessions. Leading slots without a
 * reading are left out on writing, with first_slot recording how many, and load fills them in
 * again. pack and unpack must stay exact opposites, because stored rows depend on the byte order.
 */
#include "database/volume_profile_db.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdint>
#include <utility>

#include "core/app_paths.h"
#include "database/history_db.h"

namespace tickmere::volume_profile_db {

namespace {

constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS volume_profile ("
    "session INTEGER NOT NULL, "
    "symbol TEXT NOT NULL, "
    "first_slot INTEGER NOT NULL, "
    "slots BLOB NOT NULL, "
    "PRIMARY KEY (session, symbol))";

}  // namespace

// Going through an unsigned value makes the shifts well defined for negative slots too: 258
// becomes the bytes 02 01 and six zeros, and -1 becomes eight FF bytes.
std::string pack(const volume_profile::slot_volumes& volumes) {
    std::string out(volumes.size() * 8, '\0');
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        auto v = static_cast<std::uint64_t>(volumes[i]);
        for (std::size_t b = 0; b < 8; ++b) {
            out[i * 8 + b] = static_cast<char>(v & 0xFFU);
            v >>= 8U;
        }
    }
    return out;
}

// Bytes after the last full group of eight are ignored, and slots beyond SLOTS_PER_DAY are
// dropped, so an overlong blob can't produce more than a day.
volume_profile::slot_volumes unpack(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    const std::size_t count =
        std::min(bytes / 8, static_cast<std::size_t>(volume_profile::SLOTS_PER_DAY));
    volume_profile::slot_volumes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t v = 0;
        // Goes from the highest byte down to byte 0, undoing pack. The decrement sits in the
        // condition because b is unsigned and would wrap below zero.
        for (std::size_t b = 8; b-- > 0;) {
            v = (v << 8U) | p[i * 8 + b];
        }
        out[i] = static_cast<std::int64_t>(v);
    }
    return out;
}

namespace {

// The history snapshot writes the same file, and the history's readers open it on other threads:
// wait for them rather than fail.
SQLite::Database open_for_writing(const std::filesystem::path& db_file) {
    // A bare file name has no parent path, and then there is no folder to create.
    if (db_file.has_parent_path()) {
        app_paths::ensure_folder(db_file.parent_path());
    }
    SQLite::Database db(db_file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                        history_db::BUSY_WAIT_MS);
    db.exec(create_table_sql);
    return db;
}

void put_rows(SQLite::Database& db, int day_key, const session_rows& rows) {
    SQLite::Statement put(db,
                          "INSERT OR REPLACE INTO volume_profile (session, symbol, first_slot, "
                          "slots) VALUES (?, ?, ?, ?)");
    for (const auto& [symbol, volumes] : rows) {
        // The night's slots before the first reading are not stored.
        std::size_t first = 0;
        // With slots -1, -1, 500, 700 this stops at 2, and the row holds first_slot 2 and a blob
        // of 16 bytes. When no slot has a reading, the blob is empty.
        while (first < volumes.size() && volumes[first] == volume_profile::NO_READING) {
            ++first;
        }
        const std::string packed = pack(volume_profile::slot_volumes(
            volumes.begin() + static_cast<std::ptrdiff_t>(first), volumes.end()));
        put.bind(1, day_key);
        put.bind(2, symbol);
        put.bind(3, static_cast<int>(first));
        put.bind(4, packed.data(), static_cast<int>(packed.size()));
        put.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must come before the next symbol's binds.
        put.reset();
    }
}

// The inner query picks the newest KEPT_SESSIONS distinct sessions, and whatever is older than the
// smallest of them goes. With 42 sessions stored the two oldest are deleted; with 40 or fewer the
// smallest is the oldest one, so nothing is. Sessions are counted as stored, so days without data
// use up no place.
void drop_old_sessions(SQLite::Database& db) {
    SQLite::Statement old(db,
                          "DELETE FROM volume_profile WHERE session < (SELECT MIN(session) FROM "
                          "(SELECT DISTINCT session FROM volume_profile ORDER BY session DESC "
                          "LIMIT ?))");
    old.bind(1, KEPT_SESSIONS);
    old.exec();
}

}  // namespace

void save_session(const std::filesystem::path& db_file, int day_key, const session_rows& rows) {
    SQLite::Database db = open_for_writing(db_file);
    // If anything throws before commit, the transaction's destructor rolls back, which undoes the
    // inserts and the deletions together.
    SQLite::Transaction transaction(db);
    put_rows(db, day_key, rows);
    drop_old_sessions(db);
    transaction.commit();
}

void replace_sessions(const std::filesystem::path& db_file,
                      const std::vector<std::pair<int, session_rows>>& sessions) {
    SQLite::Database db = open_for_writing(db_file);
    SQLite::Transaction transaction(db);
    SQLite::Statement clear(db, "DELETE FROM volume_profile WHERE session = ?");
    for (const auto& [day_key, rows] : sessions) {
        // Clearing comes before put_rows, which by itself replaces only the symbols it is given. A
        // session with an empty row list just empties its day.
        clear.bind(1, day_key);
        clear.exec();
        clear.reset();
        put_rows(db, day_key, rows);
    }
    drop_old_sessions(db);
    transaction.commit();
}

volume_profile::profile load(const std::filesystem::path& db_file) {
    volume_profile::profile out;
    std::error_code error;
    if (!std::filesystem::exists(db_file, error)) {
        return out;
    }
    // Opened read-only, so loading creates neither the file nor the table; that is why both are
    // checked for.
    SQLite::Database db(db_file, SQLite::OPEN_READONLY, history_db::BUSY_WAIT_MS);
    if (!db.tableExists("volume_profile")) {
        return out;
    }
    SQLite::Statement rows(db, "SELECT session, symbol, first_slot, slots FROM volume_profile");
    while (rows.executeStep()) {
        const int first = rows.getColumn(2).getInt();
        const SQLite::Column blob = rows.getColumn(3);
        if (first < 0 || first >= volume_profile::SLOTS_PER_DAY) {
            continue;  // not a row this program wrote
        }
        // Restores the slots put_rows left out: first_slot 2 and a 16-byte blob give two
        // NO_READING slots and then the two stored ones. The range check above has to come first,
        // as a negative first would turn into a huge length here.
        volume_profile::slot_volumes volumes(static_cast<std::size_t>(first),
                                             volume_profile::NO_READING);
        const auto tail = unpack(blob.getBlob(), static_cast<std::size_t>(blob.getBytes()));
        volumes.insert(volumes.end(), tail.begin(), tail.end());
        out.put_session(rows.getColumn(0).getInt(), rows.getColumn(1).getString(),
                        std::move(volumes));
    }
    return out;
}

}  // namespace tickmere::volume_profile_db
