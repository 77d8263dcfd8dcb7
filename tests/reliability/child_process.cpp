/*
 * Runs a function in a forked copy of the process and collects its raw wait status and its
 * standard output through a pipe. describe_status turns that status into words for a failure
 * message. The file-size functions act on the calling process, so they belong inside the function
 * given to the child; the value limit_file_size returns is what restore_file_size takes.
 */
#include "child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>

namespace tickmere::test {

child_result run_in_child(const std::function<int()>& fn) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Anything buffered would otherwise be written twice, once by each process.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[1]);
        // Kept when fn throws a std::exception, so the parent sees a non-zero exit.
        int code = 100;
        try {
            code = fn();
        } catch (const std::exception& e) {
            std::cout << "child threw: " << e.what() << std::endl;
        }
        // _exit does not flush std::cout, so text still buffered would be lost.
        std::cout.flush();
        ::_exit(code);
    }
    ::close(out[1]);
    child_result result;
    char buf[4096];
    ssize_t n = 0;
    // Read to the end before waitpid: a child with more output than the pipe holds would block
    // while the parent waited for it.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) {
        result.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) {
        return "exited with " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

rlim_t limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t old_soft = limit.rlim_cur;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
    return old_soft;
}

void restore_file_size(rlim_t soft) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = soft;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

}  // namespace tickmere::test
