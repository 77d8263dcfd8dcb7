#include "dashboard/instance_lock.h"

namespace tickmere::dashboard {

instance_lock::instance_lock(const std::filesystem::path& folder)
    : file_(std::make_unique<QLockFile>(
          QString::fromStdWString((folder / INSTANCE_LOCK_NAME).wstring()))) {
    // Never stale by age: the application runs all day. A lock whose process is gone is still
    // recognised as stale by QLockFile and taken over.
    file_->setStaleLockTime(0);
    acquired_ = file_->tryLock(0);
}

}  // namespace tickmere::dashboard
