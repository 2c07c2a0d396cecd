// Feeds arbitrary bytes to the AFM parser and measures a text with whatever
// it read: nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "diagram/AfmFontSrv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::unique_ptr<AfmFontInfo> info;
  afmParseBuffer(std::string_view(reinterpret_cast<const char *>(data), size), &info, kAfmAll);
  if (info) {
    afmStringWidth("AVAWAY fi Ta", *info);
    afmStringHeight("AVAWAY fi Ta", *info);
  }
  return 0;
}
