// benchrun [--runs N] [--timeout SECONDS] [--stdout FILE] [--stderr FILE] -- program [args...]
//
// Runs a program N times, one run after the other, and measures each run as a
// whole process: the wall time from its start to its end and its peak resident
// memory. A run that outlives the time limit is killed and counted as timed
// out; no further run is made then. Prints one line per run and a summary:
//
//   run 1 status exit:0 seconds 0.041234 maxrss_kib 3120 minflt 102
//   summary runs 5 ok 5 status exit:0 median 0.041234 min 0.040998 max 0.043001 maxrss_kib 3120
//
// `status` is exit:N, signal:N, timeout or spawn-failed (the summary gives the
// last run's). The median, minimum and maximum are over the runs that ended
// with exit code 0, or over all runs when none did. The program's standard
// input is /dev/null; its outputs go to the named files (/dev/null without one).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Run {
    std::string status;
    double seconds = 0;
    long maxrss_kib = 0;
    long minflt = 0; // page faults served without input
    bool ok() const { return status == "exit:0"; }
};

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

Run runOnce(char **argv, const char *out, const char *err, double timeout)
{
    Run run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.status = "spawn-failed";
        return run;
    }

    // Wait for the end with a time limit: a pidfd becomes readable when the
    // process ends. Without pidfds (old kernels) the wait has no limit.
    bool timed_out = false;
    const int pidfd = pidfdOpen(pid);
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        const auto deadline = start + std::chrono::duration<double>(timeout);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timed_out = true;
                break;
            }
            const int r = poll(&p, 1, static_cast<int>(std::min<long>(left.count() + 1, 1 << 30)));
            if (r > 0)
                break;
            if (r < 0 && errno != EINTR)
                break;
        }
        if (timed_out)
            kill(pid, SIGKILL);
    }

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    if (pidfd >= 0)
        close(pidfd);

    run.seconds = std::chrono::duration<double>(end - start).count();
    run.maxrss_kib = usage.ru_maxrss;
    run.minflt = usage.ru_minflt;
    if (timed_out)
        run.status = "timeout";
    else if (WIFEXITED(status))
        run.status = "exit:" + std::to_string(WEXITSTATUS(status));
    else
        run.status = "signal:" + std::to_string(WTERMSIG(status));
    return run;
}

int usage()
{
    std::fprintf(stderr, "Usage: benchrun [--runs N] [--timeout SECONDS] [--stdout FILE] "
                         "[--stderr FILE] -- program [args...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long runs = 5;
    double timeout = 600;
    const char *out = "/dev/null";
    const char *err = "/dev/null";
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 == argc)
            return usage();
        const char *value = argv[++i];
        char *end = nullptr;
        if (arg == "--runs") {
            runs = std::strtol(value, &end, 10);
            if (*end != '\0' || runs < 1)
                return usage();
        } else if (arg == "--timeout") {
            timeout = std::strtod(value, &end);
            if (*end != '\0' || !(timeout > 0))
                return usage();
        } else if (arg == "--stdout") {
            out = value;
        } else if (arg == "--stderr") {
            err = value;
        } else {
            return usage();
        }
    }
    if (i >= argc)
        return usage();

    std::vector<Run> done;
    for (long n = 0; n < runs; ++n) {
        done.push_back(runOnce(argv + i, out, err, timeout));
        const Run &r = done.back();
        std::printf("run %ld status %s seconds %.6f maxrss_kib %ld minflt %ld\n", n + 1,
                    r.status.c_str(), r.seconds, r.maxrss_kib, r.minflt);
        std::fflush(stdout);
        if (r.status == "timeout" || r.status == "spawn-failed")
            break;
    }

    std::vector<double> times;
    long maxrss = 0;
    long ok = 0;
    for (const Run &r : done)
        if (r.ok()) {
            times.push_back(r.seconds);
            maxrss = std::max(maxrss, r.maxrss_kib);
            ++ok;
        }
    if (times.empty())
        for (const Run &r : done) {
            times.push_back(r.seconds);
            maxrss = std::max(maxrss, r.maxrss_kib);
        }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("summary runs %zu ok %ld status %s median %.6f min %.6f max %.6f maxrss_kib %ld\n",
                done.size(), ok, done.back().status.c_str(), median, times.front(), times.back(),
                maxrss);
    return 0;
}
