// write_behind.cpp - the writer thread and its queue.
//
// The queue is a ring of kSlots pieces.  The extracting thread fills a slot
// and then moves submitted_; the writer writes the piece outside any lock,
// sets the slot's results and then moves written_.  A counter's store comes
// after the slot's contents and its load before them (sequentially
// consistent, which includes release and acquire), so a slot is seen whole
// by the side that reads it next.  A side with nothing to do sleeps
// (Sleeper, write_behind.h); the other wakes it after a change it waits
// for.
#include "extract/write_behind.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "crypto/crc32.h"

namespace qm {

bool WriteBehind::Start(platform::File *file, std::uint32_t crc, WriterChore *chore)
{
    file_ = file;
    chore_ = chore;
    crc_ = crc;
    lastShort_ = false;
    submitted_.store(0);
    written_.store(0);
    openGate_.store(0);
    stopping_.store(false);
    taken_ = 0;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        return false;  // no thread to be had: the caller writes inline
    }
    return true;
}

// Looks for work for up to kSpinTime before the thread goes to sleep: the
// decoding hands over a piece every hundred microseconds or so, the writer
// writes it in about sixty and would be asleep when the next comes, and
// each waking costs the extracting thread some 20 us on a virtual machine
// (three times as many of them as with whole deliveries, 200 in a 64 MiB
// entry).  Between looks the thread yields its processor: where
// the two threads share one, the spin gives way to the decoder (measured
// on one processor: as fast as without it; with a busy loop instead, a
// third slower).  kWait when there is still none.
WriteBehind::Work WriteBehind::SpinForWork(std::uint32_t written) const
{
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
        const Work work = NextWork(written);
        if (work != Work::kWait || std::chrono::steady_clock::now() >= until)
            return work;
        std::this_thread::yield();
    }
}

void WriteBehind::Run()
{
    for (std::uint32_t written = 0;; ++written) {
        Work work = Work::kWait;
        for (;;) {
            work = SpinForWork(written);
            if (work == Work::kWait) {
                writerSleeps_.SleepUntil([&] {
                    work = NextWork(written);
                    return work != Work::kWait;
                });
            }
            if (work == Work::kChore)
                chore_->Step();
            else if (work == Work::kIdleChore)
                chore_->IdleStep();
            else
                break;
        }
        if (work == Work::kNone)
            return;  // stopping, and everything that may be written is
        Slot &slot = slots_[written % kSlots];
        const Slot piece = slot;
        const bool skipped = piece.continues && lastShort_;
        slot.written = skipped ? 0 : WritePiece(piece);
        lastShort_ = skipped || slot.written < piece.count;
        slot.crc = crc_;
        written_.store(written + 1);
        takerSleeps_.Wake();
    }
}

// A piece goes out in parts of kWritePart bytes with the chore's waiting
// steps between them: a write of a whole delivery (a mebibyte, half a
// millisecond into a memory file system) left the decoder without packed
// data where it decodes faster than that (data that hardly compresses).
std::uint32_t WriteBehind::WritePiece(const Slot &piece)
{
    std::uint32_t accepted = 0;
    while (file_ && accepted < piece.count) {
        const std::uint32_t part = std::min(piece.count - accepted, kWritePart);
        const auto got = static_cast<std::uint32_t>(platform::Write(file_, piece.data + accepted, part));
        if (piece.foldCrc)
            crc_ = Crc32Data(crc_, piece.data + accepted, static_cast<std::int32_t>(got));
        accepted += got;
        if (got < part)
            break;
        while (accepted < piece.count && chore_ && !stopping_.load() && chore_->Ready())
            chore_->Step();
    }
    return accepted;
}

bool WriteBehind::NextIsOpen(std::uint32_t written) const
{
    return written != submitted_.load() && slots_[written % kSlots].gate <= openGate_.load();
}

// The chore comes first: its steps are short (a read of 64 KiB), and the
// decoder may be waiting for the next one, while a write is waited for only
// once the copies fill their ring.  Its idle steps come last: work that
// either thread may do, which this one takes only where it would wait.
WriteBehind::Work WriteBehind::NextWork(std::uint32_t written) const
{
    const bool stopping = stopping_.load();
    if (chore_ && !stopping && chore_->Ready())
        return Work::kChore;
    if (NextIsOpen(written))
        return Work::kWrite;
    if (chore_ && !stopping && chore_->IdleReady())
        return Work::kIdleChore;
    return stopping ? Work::kNone : Work::kWait;
}

void WriteBehind::Submit(const std::uint8_t *data, std::uint32_t count, bool foldCrc, std::uint32_t gate,
                         bool continues)
{
    const std::uint32_t submitted = submitted_.load();
    slots_[submitted % kSlots] = {data, count, foldCrc, gate, continues, 0, 0};
    submitted_.store(submitted + 1);
    // A piece behind a closed gate waits for OpenGate, which wakes the writer.
    if (gate <= openGate_.load())
        writerSleeps_.Wake();
}

void WriteBehind::OpenGate(std::uint32_t gate)
{
    openGate_.store(gate);
    writerSleeps_.Wake();
}

WriteBehind::Result WriteBehind::TakeWritten()
{
    const Slot &slot = slots_[taken_ % kSlots];
    ++taken_;
    return {slot.count, slot.written, slot.crc};
}

bool WriteBehind::TryTake(Result *result)
{
    if (written_.load() == taken_)
        return false;
    *result = TakeWritten();
    return true;
}

WriteBehind::Result WriteBehind::Take()
{
    takerSleeps_.SleepUntil([&] { return written_.load() != taken_; });
    return TakeWritten();
}

std::uint32_t WriteBehind::Stop()
{
    if (thread_.joinable()) {
        stopping_.store(true);
        writerSleeps_.Wake();
        thread_.join();
    }
    return crc_;
}

}  // namespace qm
