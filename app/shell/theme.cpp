#include "shell/theme.hpp"

namespace tarv::theme {

const Colours& colours(std::uint8_t scheme) {
  static const Colours light{0xffffff, 0xf4f4f5,   0xe4e4e7,   0x1d1d1f, 0x52525b,
                             0x71717a, 0x2563eb,   0xc27803,   0xdc2626, 0x15803d,
                             0x2563eb, 0x0000000a, 0x00000012, 0xffffff};
  static const Colours dark{0x17191d, 0x1e2127,   0x2c3038,   0xe8eaed, 0xa1a7b3,
                            0x7e8592, 0x4c82f7,   0xffb900,   0xfb414a, 0x10b981,
                            0x3b82f6, 0xffffff0f, 0xffffff1a, 0x23262d};
  static const Colours black{0x000000, 0x0a0a0a,   0x262626,   0xf5f5f5, 0xa1a1a1,
                             0x8f8f8f, 0x346bf1,   0xffb900,   0xfb414a, 0x00bc7d,
                             0x2b7fff, 0xffffff10, 0xffffff1c, 0x141414};
  switch (scheme) {
    case 0: return light;
    case 2: return black;
    default: return dark;
  }
}

std::uint8_t scheme_for(std::string_view preference, bool system_dark) {
  if (preference == "light") return 0;
  if (preference == "dark") return 1;
  if (preference == "black") return 2;
  return system_dark ? 1 : 0;
}

}  // namespace tarv::theme
