#include <cstdio>

int main() {
  std::puts("usage: tilescape [options]");
  return 0;
}
