// audio.h - the audio mode's per-channel byte predictor.
//
// In audio mode the output is read as 1 to 4 interleaved channels of samples.
// Each byte is predicted from its channel's latest byte and recent
// byte-to-byte deltas with five adaptive weights; the stream codes only
// symbol = (prediction - byte) mod 256, with one prefix code per channel.
//
//   P    = (8 * LastByte + W1 * D1 + W2 * D2 + W3 * D3 + W4 * D4
//           + W5 * ChannelDelta) >> 3 (arithmetic), mod 256
//   byte = (P - symbol) mod 256
//
// D1 is the channel's previous delta, D2 the change between its two latest
// deltas, D3 and D4 that change one and two bytes earlier; ChannelDelta is
// the delta of the latest audio byte of any channel.  Each channel sums, for
// eleven candidate weight changes (none, or one weight one step down or up),
// how far off the prediction would have been; after every 32nd byte of the
// channel the best candidate (lowest sum, ties to the lowest index) is
// applied and the sums restart.  Weights stay within -17 and 16.
//
// The states start at zero with every stream and carry over table reads and
// mode switches.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "unpack/tables.h"

namespace qm {

struct AudioChannelState {
    std::int32_t Weight1, Weight2, Weight3, Weight4, Weight5;
    std::int32_t Delta1;     // the previous byte-to-byte delta
    std::int32_t Delta2;     // difference of the two latest deltas
    std::int32_t Delta3, Delta4;  // Delta2 one and two bytes earlier
    std::int32_t LastDelta;  // the latest delta, -128 to 127
    std::uint32_t ErrorSum[11];
    std::uint32_t SampleCount;  // bytes of this channel since the reset
    std::uint32_t LastByte;
};

// The predictors of all channels and the delta they share.
struct AudioState {
    AudioChannelState channels[kMaxChannels];
    // The delta of the latest audio byte, whichever channel produced it.
    std::int32_t channelDelta;
};

// The predictors as the decoding loop keeps them, in a local object.  The
// error sums are needed only by the weight search every 32 bytes, so instead
// of eleven sums updated per byte, each byte records its inputs and the
// search adds up the 32 records at once; the sums come out the same.  A byte
// records three values: D (the symbol as a signed byte times eight), D1 and
// the shared delta.  D2 to D4 are differences of consecutive D1 values
// (D2 = D1 - the D1 before, D3 and D4 the same one and two bytes earlier), so
// the search rebuilds them from the D1 records and the three D1 values kept
// before slot 0.  Load() and Store() move the states from and to a decoder's
// AudioState (Store() folding the records since the latest search into
// ErrorSum).
class AudioRun {
public:
    void Load(const AudioState &state);
    // Also leaves the run as Load(state) would, ready to go on.
    void Store(AudioState &state);

    // Turns count symbols (none of them 256) into bytes at out, the first
    // for channel, rotating over channelCount channels; channel moves on.
    void DecodeRun(const std::uint8_t *symbols, std::uint32_t count, std::int32_t &channel,
                   std::int32_t channelCount, std::uint8_t *out);

    std::uint8_t Decode(std::int32_t channel, std::uint32_t symbol)
    {
        return Decode(channel, symbol, channelDelta_);
    }

    // Whole frames of C channels from channel 0, each symbol taken from
    // next(k) for channel k as it is needed, so that decoding the next
    // symbol overlaps the predictor's work.  Stops early at symbol 256 (and
    // sets newTables).  Returns the bytes made at out.
    template <int C, typename NextSymbol>
    std::uint32_t DecodeFrames(NextSymbol &&next, std::uint32_t frames, std::uint8_t *out, bool &newTables)
    {
        return DecodeFramesOf(next, frames, out, newTables, std::make_integer_sequence<int, C>{});
    }

private:
    // One byte; the shared delta comes in a reference so that a caller's
    // loop can keep it in a register.
    //
    // The byte's delta is worked out before the byte: with rest the weighted
    // deltas less 8 * symbol, P - symbol - LastByte = (rest + W5 * shared) >> 3
    // (8 * LastByte is a multiple of 8, so it leaves the shift unchanged), and
    // its low eight bits, sign-extended, are bits 3-10 of the sum moved to the
    // top of a word and shifted back arithmetically.  The shared delta, which
    // every byte of every channel waits for, then goes through one multiply,
    // one add and one shift; the byte itself is off that chain.
    std::uint8_t Decode(std::int32_t channel, std::uint32_t symbol, std::int32_t &channelDelta)
    {
        AudioChannelState &s = states_[channel];
        Records &r = records_[channel];
        const std::uint32_t slot = s.SampleCount & 31;
        ++s.SampleCount;
        const std::int32_t d1 = s.LastDelta;
        s.Delta4 = s.Delta3;
        s.Delta3 = s.Delta2;
        s.Delta2 = d1 - s.Delta1;
        s.Delta1 = d1;
        const std::int32_t cd = channelDelta;
        const std::int32_t rest = s.Weight1 * d1 + s.Weight2 * s.Delta2 + s.Weight3 * s.Delta3 +
                                  s.Weight4 * s.Delta4 - 8 * static_cast<std::int32_t>(symbol);
        const std::int32_t delta =
            static_cast<std::int32_t>((static_cast<std::uint32_t>(rest) << 21) +
                                      (static_cast<std::uint32_t>(s.Weight5) << 21) * static_cast<std::uint32_t>(cd)) >>
            24;
        const std::uint32_t byte = (s.LastByte + static_cast<std::uint32_t>(delta)) & 0xFF;
        const auto e = static_cast<std::int16_t>(static_cast<std::int8_t>(symbol) * 8);
        channelDelta = s.LastDelta = delta;
        s.LastByte = byte;
        if (slot == 31) {
            Search(s, r, e, static_cast<std::int16_t>(d1), static_cast<std::int16_t>(cd));
        } else {
            r.d[slot] = e;
            r.delta1[Records::kBefore + slot] = static_cast<std::int16_t>(d1);
            r.shared[slot] = static_cast<std::int16_t>(cd);
        }
        return static_cast<std::uint8_t>(byte);
    }

    // The channels of a frame written out one by one (K = 0 to C - 1), each
    // with its channel number a constant: its state then sits at fixed
    // offsets and next(k)'s refill test folds away.  A loop over the channels
    // would index the states and test k on every byte (16 % slower with 4
    // channels).  Each byte goes to a fixed offset of the frame, so no count
    // is carried from byte to byte.
    template <typename NextSymbol, int... K>
    std::uint32_t DecodeFramesOf(NextSymbol &next, std::uint32_t frames, std::uint8_t *out, bool &newTables,
                                 std::integer_sequence<int, K...>)
    {
        constexpr int kChannels = sizeof...(K);
        std::int32_t cd = channelDelta_;
        std::uint8_t *frame = out;
        std::uint32_t cut = 0;  // the bytes of the frame a symbol 256 ended
        // One channel's symbol and byte; false at symbol 256.
        auto channel = [&](auto k) {
            const std::uint32_t symbol = next(k());
            if (symbol == kSymAudioNewTables) {
                cut = k();
                return false;
            }
            frame[k()] = Decode(k(), symbol, cd);
            return true;
        };
        for (std::uint32_t f = 0; f < frames; ++f, frame += kChannels) {
            if (!(channel(std::integral_constant<int, K>{}) && ...)) {
                newTables = true;
                break;
            }
        }
        channelDelta_ = cd;
        return static_cast<std::uint32_t>(frame - out) + cut;
    }

    // The inputs of the bytes since the latest search, by SampleCount mod
    // 32, and the D1 values of the three bytes before slot 0 (at kBefore - 3
    // to kBefore - 1 of delta1; kBefore = 8 keeps slot 0 on 16 bytes).
    //
    // After Load() in the middle of a block, slots 0 to SampleCount mod 32
    // - 1 hold no real bytes: they hold the three D1 values before the next
    // byte (the state's Delta1, Delta1 - Delta2 and that less Delta3) and
    // zeros, and what they add to the sums was subtracted from ErrorSum at
    // Load() (in unsigned arithmetic, which wraps back exactly).  So every
    // search adds up all 32 slots.
    struct Records {
        static constexpr std::uint32_t kBefore = 8;
        alignas(16) std::int16_t d[32];
        alignas(16) std::int16_t delta1[kBefore + 32];
        alignas(16) std::int16_t shared[32];
    };

    // The eleven sums of slots 0 to count - 1.
    static void SumRecords(std::uint32_t sums[11], const Records &r, std::uint32_t count);
    // Puts the history of s before its next slot and subtracts the sums of
    // the slots below it from s.ErrorSum.
    static void Seed(AudioChannelState &s, Records &r);
    // The three D1 values before slot 0 for the next block: those of slots
    // 29 to 31 (slot 31's comes in a register).
    static void StartNextBlock(Records &r, std::int16_t d1At31);
    // Slot 31's values come in registers: stored just before the vector
    // loads that read them, they would wait for the stores to complete (a
    // store-to-load forwarding stall, a fifth of the search's samples on one
    // machine).
    static void Search(AudioChannelState &s, Records &r, std::int16_t d, std::int16_t x0, std::int16_t x4);

    AudioChannelState states_[kMaxChannels];
    Records records_[kMaxChannels];
    std::int32_t channelDelta_;
};

}  // namespace qm
