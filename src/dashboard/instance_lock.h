#pragma once
// One running application per data folder: two would each save their own copy of the lists and
// the store over the other's, and double the history snapshots.
#include <QLockFile>
#include <QString>
#include <filesystem>
#include <memory>

namespace tickmere::dashboard {

inline constexpr const char* INSTANCE_LOCK_NAME = "tickmere.lock";

class instance_lock {
  public:
    // Tries once to take the lock file in folder (which must exist). A lock left by a process
    // that has ended is taken over.
    explicit instance_lock(const std::filesystem::path& folder);
    instance_lock(const instance_lock&) = delete;
    instance_lock& operator=(const instance_lock&) = delete;

    bool acquired() const { return acquired_; }

  private:
    std::unique_ptr<QLockFile> file_;
    bool acquired_ = false;
};

}  // namespace tickmere::dashboard
