// The same job done the fastest ordinary way in C++, for reference only: the
// whole input read into one buffer, std::from_chars and std::to_chars, the
// host's double arithmetic and one write. It makes no claim to exactness:
// to_chars rounds the exact binary value half to even, where repair rounds an
// 18-digit decimal expansion half up, so a value at or just below a half cent
// (40.125, 0.995) prints a cent lower here; the mean is also rounded straight
// to double, not through 80 bits.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// The longest fixed text of a double with two decimals: a sign, 309 integer
// digits, the point and two decimals; one more for the blank, rounded up.
constexpr std::size_t kWidestValue = 320;

struct Buffer {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

bool Reserve(Buffer& buffer, std::size_t wanted) {
  if (buffer.capacity - buffer.size >= wanted) return true;
  std::size_t capacity = buffer.capacity == 0 ? 1 << 16 : buffer.capacity;
  while (capacity - buffer.size < wanted) capacity *= 2;
  char* data = static_cast<char*>(std::realloc(buffer.data, capacity));
  if (data == nullptr) return false;
  buffer.data = data;
  buffer.capacity = capacity;
  return true;
}

bool ReadAll(int fd, Buffer& buffer) {
  for (;;) {
    if (!Reserve(buffer, 1 << 16)) return false;
    const ssize_t got = read(fd, buffer.data + buffer.size, buffer.capacity - buffer.size);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buffer.size += static_cast<std::size_t>(got);
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

class Scanner {
 public:
  Scanner(const char* first, const char* last) : next_(first), last_(last) {}

  template <typename T>
  bool Take(T& value) {
    while (next_ != last_ && static_cast<unsigned char>(*next_) <= 0x20) ++next_;
    const std::from_chars_result result = std::from_chars(next_, last_, value);
    next_ = result.ptr;
    return result.ec == std::errc();
  }

 private:
  const char* next_;
  const char* last_;
};

}  // namespace

int main() {
  Buffer in;
  if (!ReadAll(0, in)) return 1;
  Scanner scanner(in.data, in.data + in.size);
  long count = 0;
  if (!scanner.Take(count)) return 1;

  Buffer out;
  static constexpr char kPrompts[] = "N: a:\r\n";
  const std::size_t expected = count > 0 ? static_cast<std::size_t>(count) * 16 : 0;
  if (!Reserve(out, sizeof kPrompts + expected)) return 1;
  std::memcpy(out.data, kPrompts, sizeof kPrompts - 1);
  out.size = sizeof kPrompts - 1;

  // A window of three values as read: the mean takes the original left
  // neighbour, not the one already replaced.
  double left = 0.0;
  double current = 0.0;
  if (count > 0 && !scanner.Take(current)) return 1;
  for (long i = 1; i <= count; ++i) {
    double right = 0.0;
    if (i < count && !scanner.Take(right)) return 1;
    const double value = current < 0.0 ? (left + right) / 2.0 : current;
    if (!Reserve(out, kWidestValue)) return 1;
    char* const first = out.data + out.size;
    const std::to_chars_result result =
        std::to_chars(first, out.data + out.capacity, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return 1;
    *result.ptr = ' ';
    out.size = static_cast<std::size_t>(result.ptr + 1 - out.data);
    left = current;
    current = right;
  }
  // The final line the program waits for is already in the input buffer.
  if (!WriteAll(1, out.data, out.size)) return 1;
  std::free(out.data);
  std::free(in.data);
  return 0;
}
