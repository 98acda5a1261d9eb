// Matching report texts whose addresses vary from build to build.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace repair::test_support {

// Matches `text` against `pattern`, in which each run of '#' stands for as
// many upper-case hex digits; the values of those runs go to `fields`.
inline bool MatchHex(const std::string& text, const std::string& pattern,
                     std::vector<unsigned long>* fields = nullptr) {
  if (text.size() != pattern.size()) return false;
  unsigned long value = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[i];
    if (pattern[i] != '#') {
      if (c != pattern[i]) return false;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(c >= 'A' && c <= 'F')) return false;
    value = value * 16 + static_cast<unsigned long>(digit ? c - '0' : c - 'A' + 10);
    if (i + 1 == pattern.size() || pattern[i + 1] != '#') {
      if (fields != nullptr) fields->push_back(value);
      value = 0;
    }
  }
  return true;
}

}  // namespace repair::test_support
