#pragma once
// Forked children for the tests that kill a writer or cap its file size: the limit or the signal
// then hits one throw-away process, never the test runner.
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace tickmere::test {

struct child_result {
    int status = 0;      // as waitpid reports it
    std::string output;  // everything the child wrote to its standard output
};

// Runs fn in a forked child whose standard output goes to a pipe; fn's result is the exit code.
// Returns once the child has ended and its output is read.
child_result run_in_child(const std::function<int()>& fn);

// "exited with 0", "killed by signal 9", ... for failure messages.
std::string describe_status(int status);

// Caps the size of every file this process writes (the soft limit only, so it can be raised
// again) and ignores SIGXFSZ, so an oversized write fails with EFBIG instead of ending the
// process. Returns the soft limit it replaced.
rlim_t limit_file_size(rlim_t bytes);
void restore_file_size(rlim_t soft);

}  // namespace tickmere::test
