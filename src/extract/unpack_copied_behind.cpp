// unpack_copied_behind.cpp - the stream decoding of a large entry with the
// writes on the writer thread, the decoded bytes handed over as copies.
//
// The decoder makes the bytes the inline decoder makes (legacy_decoder.cpp)
// and finds the same deliveries: the inline decoder fills its window up to
// kRoomKept bytes short of its last delivery and then writes and reports
// what it holds, one report, or two across the window's wrap (the second of
// no bytes when the wrap is exactly at its end), and one of no bytes at the
// stream's end when nothing is pending.  Here the bytes are copied into a
// ring of kCopyRingSize and go from there to the writer thread, and the
// decoder goes on at once.  The window itself never leaves this thread,
// so the decoder decodes with its window in its own core's cache; the price
// is a copy of every byte (a memcpy, about a twentieth of the decoding's
// time).  UnpackStreamBehind, which hands out the window itself, made the
// decoder wait for the writer and share its window's cache lines with the
// other core: 30 % off the decoder's rate.  Measured again once the writer
// no longer had to be woken for each piece, it won 2-4 % in short bursts of
// extractions and lost a quarter in sustained ones, the fast loop itself
// slower while the other core read the window.
//
// A delivery is not handed over whole: the decoder stops every kPieceSize
// bytes (StreamDecoder::KeepFrom, as UnpackStreamBehind does), and what it
// made is copied into the copy ring and queued at once, so the
// writer writes while the decoder goes on.  A delivery handed over whole
// left the writer idle for a millisecond and then a mebibyte to write, and
// at the stream's end the extracting thread waited for up to two of them
// (1.1-1.5 ms of a 66 ms run); now it waits for the last piece.  Positions
// are linear here (the decoder's `done`), a byte's place in the decoder's
// ring being its position modulo the ring's size (window_ring.h; a piece
// across the ring's wrap is copied in two parts), while reports split at
// multiples of the window's size (1 MiB).  The decoder keeps its window from
// the last delivery on, and from no further back than a piece ahead of what
// it made, so it stops at every inline delivery point, and between them
// after each piece.  A piece never straddles the window's wrap, so each
// belongs to one of the delivery's reports; the pieces of one report are one
// inline write cut in parts, and after a short one the writer skips the
// rest (WriteBehind::Submit).
//
// Each report is made on this thread, once all of its delivery's bytes are
// written, with the counters the inline decoder had at that delivery; after
// a delivery whose reports left a status the inline decoder stopped, and so
// does this one.  It writes nothing past that delivery either: a
// delivery's pieces wait behind a gate of the writer that opens once the
// reports of the delivery before are made, so the file holds what the
// inline decoder's would.  The writer folds the CRC over the bytes the file
// accepted; dataCrc takes its register as each report is made.
//
// In the form UnpackStream takes (UnpackStreamReadAhead) the writer thread
// also reads the packed data ahead of the decoder and deciphers it
// (read_ahead.h): the carrier's reads, a twentieth of the extracting
// thread's time, leave it, and so does the cipher of an enciphered entry.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "extract/export_session.h"
#include "extract/pipeline.h"
#include "extract/read_ahead.h"
#include "extract/transfer_behind.h"
#include "extract/write_behind.h"
#include "platform/large_block.h"

namespace qm {

namespace {

constexpr std::int64_t kWindow = kWindowSize;
constexpr std::int64_t kRoomKept = StreamDecoder::kRoomKept;

// The decoder stops to hand over what it made every kPieceSize bytes (about
// every 110 us on mixed data): a write of it takes some 60 us into a memory
// file system, which is what the stream's end waits for.
constexpr std::int64_t kPieceSize = 128 * 1024;
static_assert(kPieceSize + kRoomKept < kWindow, "the decoder keeps no more than its window");
// The copies go into a ring of four pieces: the decoder fills one while the
// writer writes those before it.  The ring's lines stay in the decoding
// core's cache beside the window.  Two buffers of the window's size, one per
// delivery, put 2 MiB of copies through the cache for each mebibyte decoded
// and pushed the window out of a second-level cache of 1 MiB: the decoder
// ran about 3 % slower for it.
constexpr std::int64_t kCopyRingSize = 4 * kPieceSize;
// Deliveries known at once: two complete and not yet reported, and the one
// being decoded.
constexpr std::uint32_t kWaitingDeliveries = 2;
constexpr std::uint32_t kDeliveries = kWaitingDeliveries + 1;
// Pieces in flight: a piece ends at a stop of the decoder (every kPieceSize
// bytes, or at the delivery), at the window's wrap, at the ring's end and
// where the ring came free, and a report without bytes has a piece of none.
// Mostly the ring holds its four pieces, some cut in two or three, and the
// empty pieces of the deliveries waiting, well within the writer's queue;
// should it fill, Queue waits for the oldest piece.
static_assert(kCopyRingSize / kPieceSize * 3 + 2 * kDeliveries < WriteBehind::kSlots);

// One delivery of the inline decoder: the bytes [begin, end), one report up
// to the window's wrap and one from there when end falls past it.
struct Delivery {
    std::int64_t begin;
    std::int64_t end;        // set at the delivery point
    std::int32_t done;       // the decoder's counters at the delivery point
    std::int32_t left;
    bool complete;           // its delivery point is reached
    // Per report: the pieces queued and their results taken so far.
    std::uint32_t queued[2];
    std::uint32_t taken[2];
    std::uint32_t written[2];
    std::uint32_t crc[2];

    std::int64_t Wrap() const { return (begin / kWindow + 1) * kWindow; }
    // The inline decoder's reports of it: two when its end lies past the
    // wrap or on it (the second of no bytes then), unless it starts there.
    std::uint32_t Reports() const { return ReportedInTwo(begin, end) ? 2 : 1; }
    bool AllTaken() const
    {
        const std::uint32_t reports = Reports();
        for (std::uint32_t k = 0; k < reports; ++k)
            if (queued[k] == 0 || taken[k] < queued[k])
                return false;
        return true;
    }
};

class StreamCopiedBehind {
public:
    StreamCopiedBehind(ExportSession &session, WriteBehind &writer, std::uint8_t *ring)
        : session_(session), decoder_(session.decoder), writer_(writer), ring_(ring)
    {
        Open(0);
    }

    void Run()
    {
        for (;;) {
            const std::int64_t made = decoder_.done;
            const std::int64_t keep = std::min(flushed_, made + kPieceSize + kRoomKept - kWindow);
            decoder_.KeepFrom(keep);
            const bool ended = decoder_.Decode();
            const std::int64_t now = decoder_.done;
            session_.transfer.unpackedLeft = decoder_.left;
            session_.transfer.bytesDone = decoder_.done;
            if (ended || (now != flushed_ && flushed_ + kWindow - now < kRoomKept)) {
                Deliver(now);
                if (stopped_)
                    return;
            } else {
                Hand(now);
            }
            WriteBehind::Result result;
            while (writer_.InFlight() > 0 && writer_.TryTake(&result))
                Took(result);
            ReportWritten();
            if (ended || stopped_)
                break;
        }
        while (!stopped_ && reported_ < delivered_)
            ReportOldest();
    }

private:
    Delivery &At(std::uint32_t index) { return deliveries_[index % kDeliveries]; }

    void Open(std::int64_t begin) { At(delivered_) = {begin, begin, 0, 0, false, {0, 0}, {0, 0}, {0, 0}, {0, 0}}; }

    // Copies [handed, to) of the open delivery into the copy ring and
    // queues it, in pieces that end at the window's wrap and at the ring's
    // end, as far as the ring is free (the rest waits in the window, which
    // the decoder keeps from the delivery's start on).
    void Hand(std::int64_t to)
    {
        Delivery &d = At(delivered_);
        const std::int64_t wrap = d.Wrap();
        while (handed_ < to && !stopped_) {
            const std::int64_t ringPos = handed_ % kCopyRingSize;
            const std::int64_t free = kCopyRingSize - (handed_ - released_);
            const std::int64_t end = std::min({handed_ < wrap ? std::min(to, wrap) : to,
                                               handed_ + (kCopyRingSize - ringPos), handed_ + free});
            if (end == handed_)
                return;
            const std::uint32_t report = handed_ < wrap ? 0 : 1;
            const auto count = static_cast<std::uint32_t>(end - handed_);
            std::uint8_t *copy = ring_ + ringPos;
            CopyOutOfRing(copy, handed_, count);
            Queue(d, report, copy, count);
            handed_ = end;
        }
    }

    // Copies count bytes made from output position `from` on out of the
    // decoder's ring: one piece of it, or two across its wrap.
    void CopyOutOfRing(std::uint8_t *to, std::int64_t from, std::uint32_t count) const
    {
        const std::uint32_t pos = RingPosition(from);
        const std::uint32_t first = std::min(count, kWindowRingSize - pos);
        std::memcpy(to, window_ + pos, first);
        std::memcpy(to + first, window_, count - first);
    }

    void Queue(Delivery &d, std::uint32_t report, const std::uint8_t *data, std::uint32_t count)
    {
        // The oldest piece in flight is behind an open gate while no report
        // has stopped the entry, so waiting for it cannot hang.
        if (writer_.InFlight() == WriteBehind::kSlots) {
            Took(writer_.Take());
            ReportWritten();
        }
        writer_.Submit(data, count, true, delivered_, d.queued[report] > 0);
        ++d.queued[report];
    }

    // The inline decoder's delivery point: the delivery's last bytes go out
    // (after a wait for room in the ring if need be), a report without
    // bytes gets a piece of none, and the next delivery opens.
    void Deliver(std::int64_t to)
    {
        while (!stopped_ && delivered_ - reported_ >= kWaitingDeliveries)
            ReportOldest();
        // Every byte of the delivery goes into the ring before it closes,
        // waiting for the writer where the ring is full.  The oldest piece
        // in flight is behind an open gate, so the wait ends.
        for (;;) {
            if (stopped_)
                return;
            Hand(to);
            if (handed_ == to || stopped_)
                break;
            Took(writer_.Take());
            ReportWritten();
        }
        if (stopped_)
            return;
        Delivery &d = At(delivered_);
        d.end = to;
        d.done = decoder_.done;
        d.left = decoder_.left;
        d.complete = true;
        for (std::uint32_t k = 0; k < d.Reports(); ++k)
            if (d.queued[k] == 0)
                Queue(d, k, ring_, 0);
        flushed_ = to;
        ++delivered_;
        Open(to);
    }

    // A piece's result, in the order queued: it belongs to the oldest report
    // with results still to come.
    void Took(const WriteBehind::Result &result)
    {
        released_ += result.asked;
        for (std::uint32_t index = reported_; index <= delivered_; ++index) {
            Delivery &d = At(index);
            for (std::uint32_t k = 0; k < 2; ++k) {
                if (d.taken[k] < d.queued[k]) {
                    ++d.taken[k];
                    d.written[k] += result.written;
                    d.crc[k] = result.crc;
                    return;
                }
            }
        }
    }

    // Makes the reports of the deliveries whose bytes are all written, in
    // order: the gate of the next opens, so the writer may go on.
    void ReportWritten()
    {
        while (!stopped_ && reported_ < delivered_ && At(reported_).AllTaken())
            MakeReports(At(reported_));
    }

    // Waits for the oldest delivery's pieces (complete) and makes its reports.
    void ReportOldest()
    {
        Delivery &d = At(reported_);
        while (!d.AllTaken())
            Took(writer_.Take());
        MakeReports(d);
    }

    void MakeReports(const Delivery &d)
    {
        TransferState &transfer = session_.transfer;
        const std::int32_t doneNow = transfer.bytesDone;
        const std::int32_t leftNow = transfer.unpackedLeft;
        transfer.bytesDone = d.done;
        transfer.unpackedLeft = d.left;
        const std::int64_t wrap = d.Wrap();
        const std::uint32_t reports = d.Reports();
        for (std::uint32_t k = 0; k < reports; ++k) {
            const std::int64_t begin = k == 0 ? d.begin : wrap;
            const std::int64_t end = k == 0 && reports == 2 ? wrap : d.end;
            const auto asked = static_cast<std::uint32_t>(end - begin);
            transfer.dataCrc = d.crc[k];
            if (d.written[k] < asked)
                session_.status = QM_STATUS_WRITE_FAILED;
            ReportProgress(session_, asked, d.written[k]);
        }
        ++reported_;
        if (session_.status != QM_STATUS_OK) {
            stopped_ = true;  // the deliveries behind stay behind their closed gates
            return;
        }
        transfer.bytesDone = doneNow;
        transfer.unpackedLeft = leftNow;
        writer_.OpenGate(reported_);
    }

    ExportSession &session_;
    StreamDecoder &decoder_;
    WriteBehind &writer_;
    std::uint8_t *ring_;
    const std::uint8_t *window_ = decoder_.state.Window;
    Delivery deliveries_[kDeliveries] = {};
    std::int64_t flushed_ = 0;      // where the last delivery ended
    std::int64_t handed_ = 0;       // bytes copied and queued
    std::int64_t released_ = 0;     // of those, the bytes whose results are taken
    std::uint32_t delivered_ = 0;   // deliveries complete; the next is open
    std::uint32_t reported_ = 0;    // deliveries reported
    bool stopped_ = false;
};

}  // namespace

namespace {

// The copy ring's size as the allocator takes it.
constexpr std::size_t kCopyRingBytes = kCopyRingSize;

// The decoding with writer as its writer thread (not yet started), chore
// beside its writes; ring holds kCopyRingBytes bytes.
bool DecodeCopiedBehind(ExportSession &session, PackedSource *source, WriteBehind &writer, WriterChore *chore,
                        std::uint8_t *window, std::uint8_t *ring)
{
    TransferState &transfer = session.transfer;
    if (!writer.Start(transfer.output, transfer.dataCrc, chore))
        return false;
    transfer.bytesDone = 0;
    session.decoder.Start(source, window, transfer.unpackedLeft);
    transfer.unpackedLeft = session.decoder.left;
    transfer.bytesDone = session.decoder.done;
    StreamCopiedBehind(session, writer, ring).Run();
    writer.Stop();
    return true;
}

}  // namespace

bool UnpackStreamCopiedBehind(ExportSession &session, PackedSource *source, std::uint8_t *window)
{
    auto *ring = static_cast<std::uint8_t *>(platform::AllocateLargeBlock(kCopyRingBytes));
    if (!ring)
        return false;
    WriteBehind writer;
    const bool ran = DecodeCopiedBehind(session, source, writer, nullptr, window, ring);
    platform::FreeLargeBlock(ring, kCopyRingBytes);
    return ran;
}

bool UnpackStreamReadAhead(ExportSession &session, std::uint8_t *window)
{
    // The read-ahead's ring right behind the copy ring, in the same block
    // (one large page).
    constexpr std::size_t kBlockSize = kCopyRingBytes + ReadAhead::kRingSize;
    static_assert(kBlockSize <= std::size_t{2} << 20, "one large page: one fault and one page to clear");
    auto *block = static_cast<std::uint8_t *>(platform::AllocateLargeBlock(kBlockSize));
    if (!block)
        return false;
    bool ran;
    {
        WriteBehind writer;
        ReadAhead ahead(session, writer, block + kCopyRingBytes);
        ran = DecodeCopiedBehind(session, &ahead, writer, &ahead, window, block);
        writer.Stop();  // (done already when it ran) before the ring goes
        if (ran)
            session.decoder.input.source = nullptr;  // the source lives only for this call
    }
    platform::FreeLargeBlock(block, kBlockSize);
    return ran;
}

}  // namespace qm
