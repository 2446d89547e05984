// direct_search.h - a search for an S-box straight in two-input gates (AND,
// OR, XOR, AND-NOT), without going through three-input gates.
//
// Each output is built on top of the gates the outputs before it made:
// a signal that already fits, else one gate over two signals, else a gate
// over a signal and a new one-gate signal, else a split on an input s,
// f = g op (s & d), where g is solved on one half of the inputs and d on the
// other.  Every signal is 0 where all six inputs are 0 (no gate can make a 1
// from zeros), so an output that is 1 there would be built complemented and
// pay a NOT.  Instead the network computes the S-box of its inputs XOR a
// constant on which all four outputs are 0 (each row of an S-box holds a
// 0, so there are four such constants); the kernel folds the constant into
// the key bits.  Each constant is searched and the lightest network kept.
// Each run builds the outputs in a random order with random choices among
// equals; the first levels of splits are tried for real, every way.
#pragma once

#include "binary_expansion.h"

namespace sboxgen {

// The smallest network of `runs` runs on each input constant for S-box
// `box`, the first run seeded from `seed`; `lookahead` levels of splits are
// tried every way.
BinaryNetwork SearchDirect(int box, int runs, int lookahead, unsigned seed);

}  // namespace sboxgen
