#include "insertion/text_box.h"

#include <cstring>

namespace {

constexpr std::uint8_t kControl = 0xFF;
constexpr std::uint8_t kBreak = 0x05;

std::size_t OriginIndex(const std::uint16_t* origins, std::size_t i) {
  return origins == nullptr ? 0 : static_cast<std::size_t>(origins[i] & kOriginIndex);
}

}  // namespace

void ApplyBreaks(std::span<const std::uint8_t> bytes, const std::uint16_t* origins, const TextBreaks& breaks,
                 WrappedText& out) {
  // Between the breaks, the bytes are copied as they are.
  std::size_t from = 0;
  out.count = 0;
  const auto copy = [&](std::size_t end) {
    std::memcpy(&out.bytes[out.count], bytes.data() + from, end - from);
    if (origins != nullptr) std::memcpy(&out.origins[out.count], origins + from, (end - from) * sizeof origins[0]);
    out.count += end - from;
  };
  for (std::size_t k = 0; k < breaks.count; ++k) {
    const std::size_t space = breaks.at[k];
    copy(space);
    const auto origin = static_cast<std::uint16_t>(origins == nullptr ? 0 : origins[space] & kOriginIndex);
    out.bytes[out.count] = kControl;
    out.origins[out.count] = origin;
    out.bytes[out.count + 1] = kBreak;
    out.origins[out.count + 1] = origin;
    out.count += 2;
    from = space + 1;
  }
  copy(bytes.size());
}

std::uint64_t WrapText(std::span<const std::uint8_t> bytes, const std::uint16_t* origins, const TextBox& box,
                       WrappedText& out) {
  TextBreaks breaks;
  LayOutText(
      bytes, origins, box, box.width, 0, &breaks, [](const LaidLine&) {}, [](std::uint64_t, std::size_t) {});
  ApplyBreaks(bytes, origins, breaks, out);
  return breaks.count;
}

void CheckTextBox(std::span<const std::uint8_t> bytes, const std::uint16_t* origins, const TextBox& box,
                  TextBreaks* breaks, const Subject& subject, Reporter& report) {
  LayOutText(
      bytes, origins, box, box.width, box.lines, breaks,
      [&](const LaidLine& line) {
        if (line.overflow == SIZE_MAX) return;
        const std::size_t at = OriginIndex(origins, line.overflow);
        if (breaks != nullptr) {
          WordTooWide(report, subject, at, line.width, box.width);
        } else {
          LineTooWide(report, subject, at, line.width, box.width, ShownIn::kTextBox);
        }
      },
      [&](std::uint64_t lines, std::size_t firstExcess) {
        if (firstExcess != SIZE_MAX) WindowTooTall(report, subject, OriginIndex(origins, firstExcess), lines, box.lines);
      });
}

void CheckFieldWidth(std::span<const std::uint8_t> bytes, const std::uint16_t* origins, const TextBox& box,
                     std::uint64_t limit, ShownIn in, const Subject& subject, Reporter& report) {
  LayOutText(
      bytes, origins, box, limit, 0, nullptr,
      [&](const LaidLine& line) {
        if (line.overflow != SIZE_MAX) {
          LineTooWide(report, subject, OriginIndex(origins, line.overflow), line.width, limit, in);
        }
      },
      [](std::uint64_t, std::size_t) {});
}
