// decoder_alone.h - the decoder object by itself, memory to memory: the
// packed stream from memory, the bytes left in the window (taken without a
// copy or a CRC).  What the decoding costs with nothing around it, the
// figure the whole process and the peers' decoders are held against.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/crc32.h"
#include "unpack/stream_decoder.h"
#include "unpack/tables.h"

namespace qmbench {

// The packed stream from memory, as a decoder's source.
class MemorySource final : public qm::PackedSource {
public:
    MemorySource(const std::uint8_t *data, std::size_t size) : data_(data), left_(size) {}
    std::uint32_t ReadPacked(std::uint8_t *buffer, std::uint32_t count) override
    {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, left_));
        std::memcpy(buffer, data_, n);
        data_ += n;
        left_ -= n;
        return n;
    }

private:
    const std::uint8_t *data_;
    std::size_t left_;
};

// One decoder and its window, decoding the same stream run after run.  The
// first run checks the output's CRC and is not timed; Check() reports it.
class DecoderAlone {
public:
    DecoderAlone(const std::uint8_t *stream, std::size_t streamSize, std::size_t size, std::uint32_t crc)
        : stream_(stream), streamSize_(streamSize), size_(size), window_(qm::kWindowRingBytes),
          decoder_(std::make_unique<qm::StreamDecoder>())
    {
        Decode(true);
        checked_ = ~crc_ == crc && decoder_->done == static_cast<std::int32_t>(size);
    }

    // Whether the first run made the right bytes.
    bool Check() const { return checked_; }

    // The wall time of one run, in seconds.
    double Time() { return Decode(false); }

private:
    double Decode(bool check)
    {
        crc_ = 0xFFFFFFFFu;
        auto take = [&] {
            if (check) {
                const qm::PendingBytes p = decoder_->Pending();
                crc_ = qm::Crc32Data(crc_, p.first, static_cast<std::int32_t>(p.firstSize));
                if (p.secondSize)
                    crc_ = qm::Crc32Data(crc_, p.second, static_cast<std::int32_t>(p.secondSize));
            }
            decoder_->Delivered();
        };
        MemorySource source(stream_, streamSize_);
        const auto t0 = std::chrono::steady_clock::now();
        decoder_->Start(&source, window_.data(), static_cast<std::int32_t>(size_));
        while (!decoder_->Decode())
            take();
        take();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    const std::uint8_t *stream_;
    std::size_t streamSize_;
    std::size_t size_;
    std::vector<std::uint8_t> window_;
    std::unique_ptr<qm::StreamDecoder> decoder_;
    std::uint32_t crc_ = 0;
    bool checked_ = false;
};

// The median of values (taken by copy: it sorts them).
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace qmbench
