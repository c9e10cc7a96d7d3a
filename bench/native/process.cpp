/*
 * Runs child processes and measures them. `runProcess` forks, discards the child's output, and
 * execs `argv` through PATH. The parent uses `wait4` to get the child's resource use. Wall time
 * starts before the fork.
 */
#include "process.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchnative {

Run runProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // `execvp` needs a null-terminated array; its pointers point into `argv`'s strings.
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, stdout and stderr go to /dev/null; exit status 127 means the exec failed.
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    Run r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // CPU time is the child's user time plus its system time.
    r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // On Linux `ru_maxrss` is in KiB, so dividing by 1024 gives MiB.
    r.peakMiB = double(ru.ru_maxrss) / 1024;
    // A process killed by signal 9 reports status 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper middle value: {1,2,3,4} gives 3. An empty list gives
    // 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

void copyFolder(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
    // Each regular file then gets its source's modification time back.
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        if (!e.is_regular_file()) continue;
        fs::last_write_time(fs::path(to) / fs::relative(e.path(), from), e.last_write_time());
    }
}

} // namespace benchnative
