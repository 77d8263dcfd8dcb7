#include "dashboard/window/instance_lock.h"

#include <QFile>
#include <QThread>
#include <system_error>

#include "core/path_text.h"

namespace tickmere::dashboard {

namespace {

QString qt_path(const std::filesystem::path& p) {
    return QString::fromStdString(path_text::utf8(p));
}

// A start that has just created its lock writes the content at once; an unreadable lock is
// looked at again after this long before it is taken for a leftover.
constexpr unsigned long UNREADABLE_RECHECK_MS = 200;

// QLockFile tells only "permission" or "unknown": the system's own reason comes from creating
// the file the same way (it is not there, or the lock would have found it).
std::string creation_error(const QString& path) {
    QFile probe(path);
    if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        probe.close();
        probe.remove();
        return "unknown error";
    }
    return probe.errorString().toStdString();
}

}  // namespace

instance_lock::instance_lock(const std::filesystem::path& folder)
    : path_(folder / INSTANCE_LOCK_NAME), file_(std::make_unique<QLockFile>(qt_path(path_))) {
    // Never stale by age: the application runs all day. A lock whose process is gone is still
    // recognised as stale by QLockFile and taken over.
    file_->setStaleLockTime(0);
    acquired_ = file_->tryLock(0);
    std::error_code ec;
    const bool folder_in_the_way = std::filesystem::is_directory(path_, ec);
    if (!acquired_ && !folder_in_the_way && file_->error() == QLockFile::LockFailedError &&
        !names_a_process()) {
        take_over_unreadable();
    }
    if (acquired_ || (file_->error() == QLockFile::LockFailedError && names_a_process())) {
        return;
    }
    std::string reason;
    if (folder_in_the_way) {
        reason = "a folder of that name is in the way";
    } else if (file_->error() == QLockFile::LockFailedError) {
        reason = "it cannot be read or replaced";
    } else {
        reason = creation_error(qt_path(path_));
    }
    failure_ = "Cannot create the lock file " + path_text::utf8(path_) + ": " + reason;
}

bool instance_lock::names_a_process() const {
    qint64 pid = 0;
    QString host;
    QString app;
    return file_->getLockInfo(&pid, &host, &app) && pid > 0;
}

void instance_lock::take_over_unreadable() {
    QThread::msleep(UNREADABLE_RECHECK_MS);
    // As QLockFile does for a stale lock: one remover at a time, and only a lock that is still
    // unreadable under that guard, so a start that took it meanwhile keeps it.
    QLockFile remover(qt_path(path_) + QStringLiteral(".rmlock"));
    if (!remover.tryLock(0)) {
        return;
    }
    if (!names_a_process() && file_->removeStaleLockFile()) {
        acquired_ = file_->tryLock(0);
    }
}

}  // namespace tickmere::dashboard
