// block_scan.cpp - a sliding CRC-32 over the 424 checked bytes of a block.
//
// The CRC register is linear over GF(2).  With R(I, m) the register after
// bytes m starting from I, a window w = a + w' (a the byte that leaves) and
// W = 424:
//
//   R(I, w' + b) = Step(R(I, w), b) ^ Z(Step(I, a)) ^ Z(I)
//
// where Z is the effect of W zero bytes on a register.  Z is linear, so the
// last two terms form one table over the leaving byte a.  Each offset then
// costs two table steps instead of 424.
#include "container/block_scan.h"

#include <array>

#include "container/header_block.h"
#include "crypto/crc32.h"

namespace qm {

namespace {

constexpr std::size_t kCheckedBytes = kHeaderBlockSize - kBlockMagicOffset;  // 424
constexpr std::uint32_t kInitial = 0xFFFFFFFFu;

constexpr std::uint32_t Step(std::uint32_t value, std::uint8_t byte)
{
    return kCrc32Table[(value ^ byte) & 0xFF] ^ (value >> 8);
}

// The register after the W zero bytes, one step at a time.
constexpr std::uint32_t ZeroBytes(std::uint32_t value)
{
    for (std::size_t k = 0; k < kCheckedBytes; ++k)
        value = Step(value, 0);
    return value;
}

// The table is made by the compiler (built at run time, its 108,800 byte
// steps took a tenth of the processor time of listing a small archive).  Z
// is linear, so Z(Step(I, a)) ^ Z(I) = Z(Step(I, a) ^ I), and Z of any
// register is the sum of the images of its bits: 32 runs of W steps instead
// of 257, within any compiler's budget for constant evaluation.
constexpr std::array<std::uint32_t, 256> MakeLeavingByteTable()
{
    std::array<std::uint32_t, 32> image{};
    for (unsigned bit = 0; bit < 32; ++bit)
        image[bit] = ZeroBytes(std::uint32_t{1} << bit);
    std::array<std::uint32_t, 256> entry{};
    for (unsigned a = 0; a < 256; ++a) {
        const std::uint32_t x = Step(kInitial, static_cast<std::uint8_t>(a)) ^ kInitial;
        for (unsigned bit = 0; bit < 32; ++bit)
            if ((x >> bit) & 1)
                entry[a] ^= image[bit];
    }
    return entry;
}

constexpr std::array<std::uint32_t, 256> kLeaving = MakeLeavingByteTable();
static_assert(kLeaving[0xA5] == (ZeroBytes(Step(kInitial, 0xA5)) ^ ZeroBytes(kInitial)),
              "the table by linearity is the table by definition");

}  // namespace

std::int64_t ScanForHeaderBlock(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderBlockSize)
        return -1;
    // The register over bytes 8..431 of the block at offset j.
    std::uint32_t crc = Crc32(kInitial, data + kBlockMagicOffset, static_cast<std::uint16_t>(kCheckedBytes));
    const std::size_t last = size - kHeaderBlockSize;
    for (std::size_t j = 0;; ++j) {
        if (~crc == Load32(data + j + kBlockCrcOffset))
            return static_cast<std::int64_t>(j);
        if (j == last)
            return -1;
        crc = Step(crc, data[j + kHeaderBlockSize]) ^ kLeaving[data[j + kBlockMagicOffset]];
    }
}

}  // namespace qm
