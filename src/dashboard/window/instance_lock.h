#pragma once
// One running application per data folder: two would each save their own copy of the lists and
// the store over the other's, and double the history snapshots.
#include <QLockFile>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

namespace tickmere::dashboard {

inline constexpr const char* INSTANCE_LOCK_NAME = "tickmere.lock";

class instance_lock {
  public:
    // Tries once to take the lock file in folder (which must exist). A lock that names no live
    // process is taken over: one left by a process that has ended, and one that is empty or
    // unreadable (a power cut or a full disk while it was written).
    explicit instance_lock(const std::filesystem::path& folder);
    instance_lock(const instance_lock&) = delete;
    instance_lock& operator=(const instance_lock&) = delete;

    bool acquired() const { return acquired_; }
    // Why the lock could not be taken when no running instance holds it, as the user's text
    // ("Cannot create the lock file {path}: {reason}"); empty when acquired or held by one.
    const std::string& failure() const { return failure_; }

  private:
    bool names_a_process() const;
    void take_over_unreadable();

    std::filesystem::path path_;
    std::unique_ptr<QLockFile> file_;
    bool acquired_ = false;
    std::string failure_;
};

}  // namespace tickmere::dashboard
