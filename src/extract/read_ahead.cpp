// read_ahead.cpp - the ring of packed blocks between the writer thread,
// which reads them, and the decoder, which takes them.
//
// filled_ counts the blocks read, released_ the blocks used up; the ring
// holds filled_ - released_ of them.  Each counter is moved by one thread
// only, stored after the block it counts is whole (or free) and loaded by
// the other before it looks at the block, all in the atomics' default
// (sequentially consistent) order, which the sleeps need (Sleeper in
// write_behind.h): so a block's bytes and its Block are seen whole by the
// side that reads them next, and no wake is missed.  claimed_ counts the
// blocks whose deciphering is begun; either thread moves it, one block at a
// time by compare-and-swap, and only past a block that is read and not yet
// taken, so each block is deciphered once, by the thread that moved it.
// That thread sets the block's `plain` once it is done; the decoder reads
// the block only after it has seen `plain`.
#include "extract/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "extract/export_session.h"

namespace qm {

static_assert(kPackedBlockSize % 8 == 0, "cipher blocks never straddle two reads");

ReadAhead::ReadAhead(ExportSession &session, WriteBehind &writer, std::uint8_t *ring)
    : session_(session), writer_(writer), carrier_(session.carrier), cipher_(session.cipher),
      method_(session.transfer.activeCipher), deciphers_(method_ == 0 || method_ == 1),
      packedLeft_(session.transfer.packedLeft),
      readIvFirst_(session.transfer.readIvFirst), ring_(ring)
{
}

// ---- the extracting thread ----------------------------------------------------------

std::uint32_t ReadAhead::ReadPacked(std::uint8_t *buffer, std::uint32_t count)
{
    std::uint32_t done = 0;
    while (done < count) {
        if (next_ == heldSize_) {
            if (ended_)
                break;
            TakeBlock();
            if (heldSize_ == 0)
                break;
        }
        const std::uint32_t n = std::min(count - done, heldSize_ - next_);
        std::memcpy(buffer + done, held_ + next_, n);
        next_ += n;
        done += n;
        if (next_ == heldSize_)
            ReleaseBlock();
    }
    return done;
}

void ReadAhead::TakeBlock()
{
    if (filled_.load() == taken_) {
        // The writer thread was woken as the ring ran low; it may since
        // have gone to sleep with a write done and the ring not yet low.
        writer_.Wake();
        decoderSleeps_.SleepUntil([&] { return filled_.load() != taken_; });
    }
    const std::uint32_t place = taken_ % kBlocks;
    const Block &block = blocks_[place];
    // Deciphered here unless the writer thread has begun it; then its end
    // is waited for (a block takes a tenth of a millisecond or so).
    if (!block.plain.load() && !Decipher(taken_))
        decoderSleeps_.SleepUntil([&] { return block.plain.load(); });
    held_ = ring_ + std::size_t{place} * kPackedBlockSize;
    heldSize_ = block.got;
    next_ = 0;
    ended_ = heldSize_ < kPackedBlockSize;
    ++taken_;
    // The session's reader state as the inline source's read of this block
    // leaves it.
    TransferState &transfer = session_.transfer;
    transfer.packedLeft -= heldSize_;
    transfer.readIvFirst = false;
    std::memcpy(session_.cipher.chaining, block.chaining, sizeof block.chaining);
    if (heldSize_ == 0)
        ReleaseBlock();
}

void ReadAhead::ReleaseBlock()
{
    released_.store(taken_);
    if (!over_.load(std::memory_order_relaxed) && filled_.load() - taken_ <= kWakeAtReady)
        writer_.Wake();
}

// ---- the writer thread --------------------------------------------------------------

bool ReadAhead::Ready() const
{
    return !readEnded_ && filledCount_ - released_.load() < kBlocks;
}

// Reads a block as it stands in the carrier.  The chaining value before it
// (after the one read first, for the methods that have one) goes with it;
// the one after it is its last 8 bytes for method 1, as the cipher leaves
// it when it deciphers in place, a short last block taken as 8 whole bytes.
void ReadAhead::Step()
{
    const std::uint32_t place = filledCount_ % kBlocks;
    Block &block = blocks_[place];
    std::uint8_t *const bytes = ring_ + std::size_t{place} * kPackedBlockSize;
    block.got = ReadPackedBytes(carrier_, cipher_, deciphers_ ? CipherMethod{-1} : method_, packedLeft_,
                                readIvFirst_, bytes, kPackedBlockSize);
    std::memcpy(block.before, cipher_.chaining, sizeof block.before);
    if (method_ == 1 && block.got > 0)
        std::memcpy(cipher_.chaining, bytes + (block.got + 7) / 8 * 8 - 8, sizeof cipher_.chaining);
    std::memcpy(block.chaining, cipher_.chaining, sizeof block.chaining);
    block.plain.store(!deciphers_);
    if (block.got < kPackedBlockSize) {
        readEnded_ = true;
        over_.store(true, std::memory_order_relaxed);
    }
    ++filledCount_;
    filled_.store(filledCount_);
    decoderSleeps_.Wake();
}

bool ReadAhead::IdleReady() const
{
    return deciphers_ && claimed_.load() != filledCount_;
}

void ReadAhead::IdleStep()
{
    // The extracting thread may claim this block meanwhile (then the next
    // look finds the one after it), or the last one read: then there is
    // none left.
    const std::uint32_t next = claimed_.load();
    if (next != filledCount_)
        Decipher(next);
}

// Blocks from claimed_ to filled_ are read and not yet taken: the decoder
// takes a block only once it is deciphered, and claims the block it takes
// first when nobody has.  claimed_ never passes filled_: the writer thread
// claims only below its own count of blocks read, the decoder only the
// block it takes, which is read.
bool ReadAhead::Decipher(std::uint32_t index)
{
    std::uint32_t expected = index;
    if (!claimed_.compare_exchange_strong(expected, index + 1))
        return false;
    Block &block = blocks_[index % kBlocks];
    std::uint8_t chaining[8];
    std::memcpy(chaining, block.before, sizeof chaining);
    cipher_.Decipher(ring_ + std::size_t{index % kBlocks} * kPackedBlockSize, static_cast<std::int32_t>(block.got),
                     method_, chaining);
    block.plain.store(true);
    decoderSleeps_.Wake();
    return true;
}

}  // namespace qm
