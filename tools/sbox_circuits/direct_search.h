// direct_search.h - a search for an S-box straight in two-input gates (AND,
// OR, XOR, AND-NOT), without going through three-input gates.
//
// Each output is built on top of the gates the outputs before it made:
// a signal that already fits, else one gate over two signals, else a gate
// over a signal and a new one-gate signal, else a split on an input s,
// f = g op (s & d), where g is solved on one half of the inputs and d on the
// other.  Every signal is 0 where all six inputs are 0 (no gate can make a 1
// from zeros), so an output that is 1 there is built complemented and pays a
// NOT.  Each run builds the outputs in a random order with random choices
// among equals; the first levels of splits are tried for real, every way.
#pragma once

#include "binary_expansion.h"

namespace sboxgen {

// The smallest network of `runs` runs for S-box `box`, the first run seeded
// from `seed`; `lookahead` levels of splits are tried every way.
BinaryNetwork SearchDirect(int box, int runs, int lookahead, unsigned seed);

}  // namespace sboxgen
