/*
 * Expands a format into a fixed buffer in one pass. FormatText walks the format and takes
 * arguments in order, while Sink stores the characters, drops what does not fit and adds the final
 * zero. The returned length counts stored characters, not those a larger buffer would have held.
 */
#include "runtime/format_text.h"

namespace repair::runtime {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

class Sink {
 public:
  // Needs a capacity of at least 1, as 0 would wrap the limit round; FormatText returns early for
  // 0.
  Sink(char* buffer, std::size_t capacity) : buffer_(buffer), limit_(capacity - 1) {}
  void Put(char c) {
    if (length_ < limit_) buffer_[length_++] = c;
  }
  void Put(const char* text) {
    if (text == nullptr) return;
    while (*text != '\0') Put(*text++);
  }
  // Digits are collected lowest first, padded, then put out in reverse: 0x1A3 with a minimum of 8
  // gives 000001A3. Sixteen places hold any 64-bit value.
  void PutHex(std::uint64_t value, int min_digits) {
    char digits[16];
    int count = 0;
    do {
      digits[count++] = kHexDigits[value & 0xFU];
      value >>= 4;
    } while (value != 0);
    while (count < min_digits) digits[count++] = '0';
    while (count > 0) Put(digits[--count]);
  }
  void PutSigned(std::int64_t value) {
    // Through the unsigned magnitude, so the most negative value needs no special case.
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
      Put('-');
      // Two's complement negation: -5 becomes 5.
      magnitude = ~magnitude + 1;
    }
    char digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) Put(digits[--count]);
  }
  std::size_t Finish() {
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  std::size_t limit_;
  std::size_t length_ = 0;
};

}  // namespace

std::size_t FormatText(char* buffer, std::size_t capacity, const char* format,
                       std::initializer_list<FormatArg> args) {
  if (capacity == 0) return 0;
  Sink out(buffer, capacity);
  const FormatArg* next = args.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    const char conversion = p[1];
    if (conversion == '\0') {
      out.Put('%');
      break;
    }
    ++p;
    if (conversion == '%') {
      out.Put('%');
      continue;
    }
    // An unknown conversion is printed as it stands and uses up no argument.
    if (conversion != 's' && conversion != 'p' && conversion != 'd' && conversion != 'x') {
      out.Put('%');
      out.Put(conversion);
      continue;
    }
    if (next == args.end()) continue;
    const FormatArg arg = *next++;
    switch (conversion) {
      case 's':
        out.Put(arg.text);
        break;
      case 'p':
        // 0x1000 prints as 00001000, and 0x7F0012345678 as 00007F0012345678.
        out.PutHex(arg.number, arg.number > 0xFFFFFFFFU ? 16 : 8);
        break;
      case 'd':
        out.PutSigned(static_cast<std::int64_t>(arg.number));
        break;
      default:
        out.PutHex(arg.number, 1);
        break;
    }
  }
  return out.Finish();
}

std::size_t CopyText(char* buffer, std::size_t capacity, const char* text) {
  // The text goes in as an argument, not as the format, so a percent sign in it is copied
  // unchanged.
  return FormatText(buffer, capacity, "%s", {FormatArg::Text(text)});
}

// Returns a pointer into the path itself: "/usr/lib/a.so" gives "a.so", a path without a slash
// comes back whole, and one ending in a slash gives an empty name.
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') name = p + 1;
  }
  return name;
}

}  // namespace repair::runtime
