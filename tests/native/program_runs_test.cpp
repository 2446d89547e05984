// program_runs_test.cpp - the peak memory the command tests read is the
// program's own, however large the test process has grown.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "native/program_runs.h"
#include "support/temp_dir.h"

TEST(ProgramRuns, PeakIsTheProgramsOwnWhateverTheTestProcessHolds)
{
    qmtest::TempDir dir;
    // 64 MiB touched here: a child forked from this process and counted
    // directly would report them as its own.
    std::vector<unsigned char> held(std::size_t{64} << 20);
    std::memset(held.data(), 1, held.size());
    const auto r = qmtest::RunPiped("/bin/sh", {"-c", "exit 3"}, dir.path());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_GT(r.peakKiB, 0);
    EXPECT_LT(r.peakKiB, 16 * 1024);
    // A program ended by a signal is reported so, not as an exit code.
    const auto killed = qmtest::RunPiped("/bin/sh", {"-c", "kill -TERM $$"}, dir.path());
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(held[12345], 1);
}
