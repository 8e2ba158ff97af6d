// The C library's memcmp as emscripten has it compares byte by byte. The
// stand-in PC compares each displayed line's inputs (some 240 bytes) with
// those it was drawn with, hundreds of times a frame: here eight bytes at a
// time. Built without optimising across files and without taking memcmp for
// a builtin, so that neither turns it back into a call to itself.
#include <cstddef>
#include <cstdint>

extern "C" int memcmp(const void* left, const void* right, size_t n) {
  const auto* l = static_cast<const unsigned char*>(left);
  const auto* r = static_cast<const unsigned char*>(right);
  for (; n >= sizeof(uint64_t); n -= sizeof(uint64_t), l += sizeof(uint64_t), r += sizeof(uint64_t)) {
    uint64_t a, b;
    __builtin_memcpy(&a, l, sizeof a);
    __builtin_memcpy(&b, r, sizeof b);
    if (a != b) break;
  }
  for (; n; --n, ++l, ++r)
    if (*l != *r) return *l - *r;
  return 0;
}
