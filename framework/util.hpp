#pragma once
// Module util: the Counter, randomness, probability helpers, numbers,
// process helpers, time limits and output muting.
#include "util/counter.hpp"
#include "util/hashing.hpp"
#include "util/numbers.hpp"
#include "util/output.hpp"
#include "util/probability.hpp"
#include "util/process.hpp"
#include "util/random.hpp"
#include "util/timeout.hpp"
