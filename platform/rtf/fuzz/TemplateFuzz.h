#pragma once
// The fuzzing entry over the template filler: libFuzzer calls it with each
// input (scripts/fuzz.sh rtf), the tests with the inputs of the kept corpus.
// It traps on a crash or a broken invariant and returns 0 otherwise.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
