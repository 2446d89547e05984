// peak_launcher.cpp - runs a program and reports its peak resident set.
//
//   qm_peak_launcher FD PROGRAM [ARG...]
//
// A child's peak resident set (ru_maxrss) starts from the pages of the
// process it was forked from, and keeps them past its exec: forked from a
// test process that has grown large, a small program looks large.  This
// launcher is that small process.  The tests start it in place of the
// program (their limits, user and descriptors already set); it forks,
// execs the program, waits, writes the program's peak in KiB as a decimal
// line to descriptor FD and ends as the program ended: with its exit code,
// or by the signal that ended it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 126;
    char *end = nullptr;
    const long fd = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || fd < 3)
        return 126;
    // The program gets the descriptors the tests set, not the report's.
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    const pid_t child = fork();
    if (child < 0)
        return 126;
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 126;
    }
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%ld\n", usage.ru_maxrss);
    if (n > 0 && write(static_cast<int>(fd), line, static_cast<std::size_t>(n)) != n)
        return 126;
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        signal(sig, SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);  // the program's own end made any core file
        raise(sig);
        return 128 + sig;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
