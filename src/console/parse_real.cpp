#include "console/parse_real.h"

#include <cstdint>
#include <cstring>

#include "console/convert_real.h"
#include "console/scan_real.h"

namespace repair::console {
namespace {

// The longest text taken. Zeros in front of it, the scan's reach there, and
// behind it: the first a delimiter, and the scan's reach past it.
constexpr std::size_t kLongestText = 255;
constexpr std::size_t kCopySize = kScanReachBeforeStart + kLongestText + 1 + kScanReachPastLimit;

}  // namespace

ParsedReal ParseReal(std::string_view text) {
  // Blanks before the token are skipped, as reading does.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty() || text.size() > kLongestText) return {x87::Extended{}, false};
  std::uint8_t copy_bytes[kCopySize] = {};
  std::uint8_t* const copy = copy_bytes + kScanReachBeforeStart;
  std::memcpy(copy, text.data(), text.size());
  const auto length = static_cast<std::uint32_t>(text.size());
  // The zero after the text ends the token like any delimiter.
  ScannedReal scan = ScanReal(copy, length + 1, true);
  // A byte up to the blank inside the text ends the token early: then the
  // text as a whole is no number.
  if (scan.length != length) scan.form = RealForm::kInvalid;
  return {ConvertReal(scan, copy), scan.form == RealForm::kNumber};
}

}  // namespace repair::console
