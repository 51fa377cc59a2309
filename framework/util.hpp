#pragma once
// Module util: the Counter, randomness, probability helpers, numbers,
// containers, matrices, process helpers, time limits and output muting.
#include "util/containers.hpp"
#include "util/counter.hpp"
#include "util/experiences.hpp"
#include "util/fixedRandom.hpp"
#include "util/hashing.hpp"
#include "util/lookup.hpp"
#include "util/matrices.hpp"
#include "util/numbers.hpp"
#include "util/output.hpp"
#include "util/probability.hpp"
#include "util/process.hpp"
#include "util/random.hpp"
#include "util/timeout.hpp"
