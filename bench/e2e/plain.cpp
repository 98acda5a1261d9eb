// The plain C equivalent: scanf and printf with stdio's buffers and the host's
// double arithmetic, for reference only; it makes no claim to exactness.
#include <cstdio>
#include <cstdlib>

int main() {
  int n = 0;
  std::fputs("N: ", stdout);
  if (std::scanf("%d", &n) != 1) return 1;
  for (int c = std::getchar(); c != '\n' && c != EOF;) c = std::getchar();
  std::fputs("a:\r\n", stdout);
  double* cells = static_cast<double*>(std::calloc(static_cast<size_t>(n) + 2, sizeof(double)));
  if (cells == nullptr) return 1;
  for (int i = 1; i <= n; ++i) {
    if (std::scanf("%lf", &cells[i]) != 1) return 1;
  }
  double left = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double saved = cells[i];
    if (cells[i] < 0.0) cells[i] = (left + cells[i + 1]) / 2.0;
    left = saved;
  }
  for (int i = 1; i <= n; ++i) std::printf("%.2f ", cells[i]);
  for (int c = std::getchar(); c != '\n' && c != EOF;) c = std::getchar();
  for (int c = std::getchar(); c != '\n' && c != EOF;) c = std::getchar();
  std::free(cells);
  return 0;
}
