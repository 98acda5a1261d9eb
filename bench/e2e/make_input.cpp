// Writes the benchmark's input: a count line, then `count` values in lines of
// about ten, about 30% negative, magnitudes 1e-3 to 1e9 with 1 to 9 fraction
// digits, some in exponent form, and an empty last line for the final pause.
// The same seed gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t g_state = 0;

std::uint64_t Next() {  // splitmix64
  std::uint64_t z = (g_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Below(std::uint64_t bound) {
  return Next() % bound;
}

void AppendDigits(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += static_cast<char>('0' + Below(10));
}

void AppendValue(std::string& out) {
  if (Below(100) < 30) out += '-';
  if (Below(100) < 10) {
    // Exponent form: d.ddd e+-x, staying within 1e-3 .. 1e9.
    out += static_cast<char>('1' + Below(9));
    out += '.';
    AppendDigits(out, 1 + static_cast<int>(Below(9)));
    out += 'e';
    const int exponent = static_cast<int>(Below(12)) - 3;
    out += std::to_string(exponent);
    return;
  }
  // Integer part of 0 to 9 digits (0 means "0.xxx", at least 1e-3).
  const int integer_digits = static_cast<int>(Below(10));
  const int fraction_digits = 1 + static_cast<int>(Below(9));
  if (integer_digits == 0) {
    out += "0.";
    out += static_cast<char>('0' + Below(10));
    out += static_cast<char>('0' + Below(10));
    out += static_cast<char>('1' + Below(9));
    if (fraction_digits > 3) AppendDigits(out, fraction_digits - 3);
    return;
  }
  out += static_cast<char>('1' + Below(9));
  AppendDigits(out, integer_digits - 1);
  out += '.';
  AppendDigits(out, fraction_digits);
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 2000000;
  g_state = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261222;
  std::string out = std::to_string(count) + "\r\n";
  for (long i = 0; i < count; ++i) {
    AppendValue(out);
    out += (i % 10 == 9 || i + 1 == count) ? "\r\n" : " ";
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  out += "\r\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
