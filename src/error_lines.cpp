// Error lines: byte searches over the one buffer of output; every line is a view into it.
#include "error_lines.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

namespace tsg {

std::vector<std::string_view> splitAtNewlines(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  if (bytes.empty()) return pieces;
  const char* start = bytes.data();
  const char* const end = start + bytes.size();
  while (auto* newline = static_cast<const char*>(std::memchr(start, '\n', end - start))) {
    pieces.emplace_back(start, newline - start);
    start = newline + 1;
  }
  pieces.emplace_back(start, end - start);
  return pieces;
}

bool isErrorLine(std::string_view piece) {
  return piece.find(errorMarker) != std::string_view::npos;
}

namespace {

// The first ": error TS" in [from, end), or end. Sixteen positions at a time, a candidate is
// a position holding the marker's first byte with its last byte nine further on; only
// candidates are compared whole, and in compiler output they are nearly all real markers.
const char* findMarker(const char* from, const char* end) {
  constexpr std::size_t lastOffset = errorMarker.size() - 1;
  const __m128i first = _mm_set1_epi8(errorMarker.front());
  const __m128i last = _mm_set1_epi8(errorMarker.back());
  for (; end - from >= static_cast<std::ptrdiff_t>(16 + lastOffset); from += 16) {
    __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + lastOffset));
    unsigned candidates = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
    for (; candidates != 0; candidates &= candidates - 1) {
      const char* candidate = from + __builtin_ctz(candidates);
      if (std::memcmp(candidate + 1, errorMarker.data() + 1, lastOffset - 1) == 0) return candidate;
    }
  }
  auto* rest =
      static_cast<const char*>(memmem(from, end - from, errorMarker.data(), errorMarker.size()));
  return rest != nullptr ? rest : end;
}

}  // namespace

std::vector<ErrorLine> errorLines(std::string_view output) {
  // The same pieces as splitAtNewlines keeps, found marker first: most lines hold no
  // marker, and one search over the whole output skips them without looking for their
  // newlines.
  std::vector<ErrorLine> lines;
  const char* const begin = output.data();
  const char* const end = begin + output.size();
  const char* searchFrom = begin;
  while (searchFrom < end) {
    const char* marker = findMarker(searchFrom, end);
    if (marker == end) break;
    auto* newlineBefore = static_cast<const char*>(memrchr(searchFrom, '\n', marker - searchFrom));
    const char* lineStart = newlineBefore != nullptr ? newlineBefore + 1 : searchFrom;
    auto* newlineAfter = static_cast<const char*>(std::memchr(marker, '\n', end - marker));
    const char* lineEnd = newlineAfter != nullptr ? newlineAfter : end;
    lines.emplace_back(lineStart, lineEnd - lineStart);
    searchFrom = lineEnd + 1;
  }
  return lines;
}

std::int64_t errorCount(const std::vector<ErrorLine>& lines) {
  return static_cast<std::int64_t>(lines.size());
}

TSCResult resultFromOutput(std::string_view output, std::shared_ptr<const void> storage) {
  TSCResult result;
  result.errors = errorLines(output);
  result.numErrors = errorCount(result.errors);
  result.storage = std::move(storage);
  return result;
}

}  // namespace tsg
