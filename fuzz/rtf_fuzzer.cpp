// libFuzzer target over the host's RTF support filter: each input is the
// content of one range. It is read as it is, and again behind the RTF
// signature with small limits, so that most inputs reach the reader and its
// limits are met often.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "host/rtf/rtf_text.h"

namespace {

constexpr char kSignature[] = "{\\rtf1 ";

void Check(std::span<const uint8_t> content, const planhost::RtfLimits& limits) {
  const planhost::RtfText text = planhost::ConvertRtfToText(content, limits);
  // At most one unit per byte, and one warning per kind of damage.
  if (text.text.size() > content.size() || text.warnings.size() > 16) {
    std::fprintf(stderr, "rtf_fuzzer: %zu units and %zu warnings from %zu bytes\n", text.text.size(),
                 text.warnings.size(), content.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check({data, size}, {});
  std::vector<uint8_t> rtf(kSignature, kSignature + sizeof kSignature - 1);
  rtf.insert(rtf.end(), data, data + size);
  planhost::RtfLimits small;
  small.groupDepth = 8;
  small.controlWordLetters = 6;
  small.parameterDigits = 3;
  small.fonts = 2;
  small.codePages = 2;
  Check(rtf, small);
  return 0;
}
