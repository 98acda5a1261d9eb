// The physical floor of the program: exactly the system calls it is obliged to
// make and nothing else. Reads standard input in reads of at most 128 bytes
// until its end; writes `output_size` bytes, in 128-byte pieces when standard
// output is not a character device, otherwise in `writes` writes (one per
// write statement).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const long output_size = std::atol(argv[1]);
  const long writes = std::atol(argv[2]);
  static char buffer[128];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  struct stat info {};
  const bool char_device = fstat(1, &info) == 0 && S_ISCHR(info.st_mode);
  static char text[4096];
  if (!char_device) {
    long left = output_size;
    while (left > 0) {
      const long piece = left < 128 ? left : 128;
      if (write(1, text, static_cast<size_t>(piece)) < 0) return 1;
      left -= piece;
    }
    return 0;
  }
  const long each = writes > 0 ? output_size / writes : output_size;
  for (long i = 0; i < writes; ++i) {
    const long piece = i + 1 == writes ? output_size - each * (writes - 1) : each;
    if (write(1, text, static_cast<size_t>(piece < 4096 ? piece : 4096)) < 0) return 1;
  }
  return 0;
}
