// handoff_bench.cpp - what it costs the decoder that another core takes its
// bytes, with no file and no writes: the ceiling of a whole-process
// extraction on this machine.
//
// An extraction decodes on one thread and writes on another (the writer
// thread), so every decoded byte crosses from one core to the other.  Here
// the decoder runs memory to memory on the benchmark's 64 MiB of mixed data,
// stopping every 128 KiB as the extraction does, in five ways taken in turns:
//   alone       nobody takes the bytes (the decoding-alone figure)
//   polled      the other core spins on the count of bytes made, reading
//               nothing: what a waiting thread costs
//   window      the other core copies each piece out of the window itself
//               and folds its CRC; the decoder does not overwrite a piece
//               before it is taken
//   ring        this thread copies each piece into a ring of 512 KiB, and
//               the other core copies it from there and folds its CRC (the
//               extraction's way, without the file)
//   memory      as ring, the other core copying each piece on into one
//               buffer of the entry's size, as the file's pages take it
//               (its pages in place already: no faults), which puts the
//               entry's bytes through the shared cache and the memory
// Each way prints its best time and its time against alone's, turn by turn;
// the CRCs of what the other core took must match the data.  The ratio of
// `ring` bounds what `quill x` can reach against decoding alone here: the
// bytes must cross to the writer's core whatever the file system does.
// Both threads spin while they wait, so the figures mean something only on
// a machine with two processors otherwise idle.
//
// Usage: handoff_bench [MiB] [turns]   (defaults 64 and 9)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "crypto/crc32.h"
#include "decoder_alone.h"
#include "encoder_inputs.h"
#include "packer/encoder.h"
#include "unpack/stream_decoder.h"
#include "unpack/window_ring.h"

namespace {

enum class Way { kAlone, kPolled, kWindow, kRing, kMemory };
constexpr const char *kNames[] = {"alone", "polled", "window", "ring", "memory"};
constexpr int kWays = 5;
// Whether the other core takes every byte (and the run waits for it).
constexpr bool TakesBytes(Way way) { return way >= Way::kWindow; }
// Whether this thread copies the bytes into the ring for it.
constexpr bool CopiesIntoRing(Way way) { return way == Way::kRing || way == Way::kMemory; }

// The extraction's piece and copy ring.
constexpr std::int64_t kPiece = 128 * 1024;
constexpr std::int64_t kRingSize = 4 * kPiece;
constexpr std::int64_t kWindow = qm::kWindowSize;
static_assert(kPiece + qm::StreamDecoder::kRoomKept < kWindow, "the decoder keeps no more than its window");

class Handoff {
public:
    Handoff(const qmpack::Bytes &stream, std::size_t size)
        : stream_(stream), size_(size), window_(qm::kWindowRingBytes), ring_(kRingSize), taken_(kRingSize),
          output_(size),
          decoder_(std::make_unique<qm::StreamDecoder>())
    {
    }

    // One run: its wall time in seconds; crc gets the CRC of what the other
    // core took (0 when nobody took anything).
    double Run(Way way, std::uint32_t *crc)
    {
        made_.store(0);
        takenTo_.store(0);
        stop_.store(false);
        std::uint32_t takerCrc = 0xFFFFFFFFu;
        std::thread taker;
        if (way != Way::kAlone)
            taker = std::thread([&] { Take(way, &takerCrc); });
        qmbench::MemorySource source(stream_.data(), stream_.size());
        const auto t0 = std::chrono::steady_clock::now();
        decoder_->Start(&source, window_.data(), static_cast<std::int32_t>(size_));
        std::int64_t handed = 0;
        for (;;) {
            const std::int64_t made = decoder_->done;
            std::int64_t keep = made + kPiece + qm::StreamDecoder::kRoomKept - kWindow;
            if (way == Way::kWindow)
                keep = std::min(keep, takenTo_.load(std::memory_order_acquire));
            decoder_->KeepFrom(keep);
            const bool ended = decoder_->Decode();
            const std::int64_t now = decoder_->done;
            if (CopiesIntoRing(way))
                handed = CopyIntoRing(handed, now);
            else if (way != Way::kAlone)
                made_.store(now, std::memory_order_release);
            if (ended)
                break;
        }
        // The run ends when the other core has taken every byte.
        if (TakesBytes(way))
            while (takenTo_.load(std::memory_order_acquire) < static_cast<std::int64_t>(size_)) {
            }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        stop_.store(true);
        if (taker.joinable())
            taker.join();
        *crc = TakesBytes(way) ? ~takerCrc : 0;
        return seconds;
    }

private:
    // Copies [from, to) out of the window into the ring as its room allows,
    // publishing each part; returns to.
    std::int64_t CopyIntoRing(std::int64_t from, std::int64_t to)
    {
        while (from < to) {
            const std::int64_t room = takenTo_.load(std::memory_order_acquire) + kRingSize - from;
            if (room == 0)
                continue;
            const std::int64_t ringPos = from % kRingSize;
            const std::uint32_t windowPos = qm::RingPosition(from);
            const std::int64_t n = std::min({to - from, room, kRingSize - ringPos,
                                             std::int64_t{qm::kWindowRingSize} - windowPos});
            std::memcpy(ring_.data() + ringPos, window_.data() + windowPos, static_cast<std::size_t>(n));
            from += n;
            made_.store(from, std::memory_order_release);
        }
        return to;
    }

    // The other core: takes what is made, in parts that end at the ring's
    // or the window's wrap.
    void Take(Way way, std::uint32_t *crc)
    {
        std::int64_t at = 0;
        for (;;) {
            const std::int64_t to = made_.load(std::memory_order_acquire);
            if (to == at) {
                if (stop_.load(std::memory_order_relaxed))
                    return;
                continue;
            }
            if (way == Way::kPolled) {
                at = to;
                continue;
            }
            while (at < to) {
                const std::uint8_t *from;
                std::int64_t n;
                if (way == Way::kWindow) {
                    const std::uint32_t pos = qm::RingPosition(at);
                    from = window_.data() + pos;
                    n = std::min({to - at, std::int64_t{qm::kWindowRingSize} - pos, kRingSize});
                } else {
                    const std::int64_t pos = at % kRingSize;
                    from = ring_.data() + pos;
                    n = std::min(to - at, kRingSize - pos);
                }
                std::uint8_t *into = way == Way::kMemory ? output_.data() + at : taken_.data();
                std::memcpy(into, from, static_cast<std::size_t>(n));
                *crc = qm::Crc32Data(*crc, into, static_cast<std::int32_t>(n));
                at += n;
                takenTo_.store(at, std::memory_order_release);
            }
        }
    }

    const qmpack::Bytes &stream_;
    std::size_t size_;
    std::vector<std::uint8_t> window_;
    std::vector<std::uint8_t> ring_;
    std::vector<std::uint8_t> taken_;
    std::vector<std::uint8_t> output_;
    std::unique_ptr<qm::StreamDecoder> decoder_;
    std::atomic<std::int64_t> made_{0};     // bytes the other core may take
    std::atomic<std::int64_t> takenTo_{0};  // bytes it has taken
    std::atomic<bool> stop_{false};
};

}  // namespace

int main(int argc, char **argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int turns = argc > 2 ? std::atoi(argv[2]) : 9;
    if (mib == 0 || mib > 1024 || turns <= 0) {  // an entry's size fits 31 bits
        std::fprintf(stderr, "usage: handoff_bench [MiB, 1-1024] [turns]\n");
        return 2;
    }
    const qmpack::Bytes data = qmtest::MixedBytes(mib << 20, 12345);
    const qmpack::Bytes stream = qmpack::EncodeLz(data);
    const std::uint32_t crc = qmpack::Crc32(data);
    Handoff handoff(stream, data.size());

    std::vector<double> times[kWays];
    std::vector<double> ratios[kWays];
    bool crcsMatch = true;
    for (int turn = 0; turn < turns; ++turn) {
        double t[kWays];
        for (int k = 0; k < kWays; ++k) {
            const int way = turn % 2 ? kWays - 1 - k : k;  // the order reversed every other turn
            std::uint32_t taken = 0;
            handoff.Run(static_cast<Way>(way), &taken);  // untimed: the pages and the caches
            t[way] = handoff.Run(static_cast<Way>(way), &taken);
            if (TakesBytes(static_cast<Way>(way)) && taken != crc)
                crcsMatch = false;
        }
        for (int k = 0; k < kWays; ++k) {
            times[k].push_back(t[k]);
            ratios[k].push_back(t[k] / t[0]);
        }
    }
    const double mb = static_cast<double>(data.size()) / 1e6;
    std::printf("%zu MiB of mixed data (stream %.1f MiB), %d turns, pieces of 128 KiB\n", mib,
                static_cast<double>(stream.size()) / 1048576.0, turns);
    for (int k = 0; k < kWays; ++k) {
        const double best = *std::min_element(times[k].begin(), times[k].end());
        std::printf("%-8s best %7.2f ms  %7.1f MB/s", kNames[k], best * 1e3, mb / best);
        if (k > 0)
            std::printf("   time / alone's, turn by turn: median %.3f, %.3f-%.3f", qmbench::Median(ratios[k]),
                        *std::min_element(ratios[k].begin(), ratios[k].end()),
                        *std::max_element(ratios[k].begin(), ratios[k].end()));
        std::printf("\n");
    }
    std::printf("the bytes the other core took: %s\n", crcsMatch ? "CRCs match" : "CRC MISMATCH");
    return crcsMatch ? 0 : 1;
}
