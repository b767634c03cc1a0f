// The patch maker and the applier on arbitrary bytes. The input's first byte says where it
// splits into a source and a target (with the source repeated, so that copies are found): the
// patch made from them must give the target, byte for byte. The input read as a patch must be
// applied or refused, never read or written out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "patch/bps_apply.h"
#include "patch/bps_make.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const std::size_t split = input.size() * data[0] / 255;
  const std::span<const std::uint8_t> half = input.first(split);
  std::vector<std::uint8_t> source(half.begin(), half.end());
  source.insert(source.end(), half.begin(), half.end());
  const std::span<const std::uint8_t> target = input.subspan(split);

  const std::vector<std::uint8_t> patch = MakeBpsPatch(source, target);
  std::vector<std::uint8_t> result;
  FUZZ_CHECK(ApplyBpsPatch(patch, source, result, 1 << 20) == BpsApplied::kApplied);
  FUZZ_CHECK(std::vector<std::uint8_t>(target.begin(), target.end()) == result);

  std::vector<std::uint8_t> any;
  const BpsApplied applied = ApplyBpsPatch(input, source, any, 1 << 16);
  FUZZ_CHECK(applied != BpsApplied::kApplied || any.size() <= (1u << 16));
  return 0;
}
