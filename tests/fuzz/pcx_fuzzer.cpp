// The picture program's PCX decoder on any file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pcxview/pcx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  pcx::DecodedPicture picture;
  if (pcx::DecodePicture(file, picture) == pcx::PcxStatus::Ok) {
    // Three elements a pixel are allowed, so 10 by 4 gives at most 120. Converting each factor
    // first avoids int overflow, and a shorter buffer passes.
    const std::size_t most = static_cast<std::size_t>(picture.width_px) *
                             static_cast<std::size_t>(picture.height_px) * 3;
    if (picture.pixels.size() > most) std::abort();
  }
  return 0;
}
