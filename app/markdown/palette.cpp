/*
 * Holds one constant colour table per scheme and hands out references to them, which stay valid
 * while the program runs. The tables are filled by position in the order of Palette's fields: the
 * third value is background, the thirteenth is text. A field added to or moved in Palette must
 * therefore be added or moved in all three tables.
 */
#include "markdown/palette.hpp"

namespace tarv::markdown {

namespace {

using ui::rgb;
using ui::rgba;

const Palette kLight{rgb(0x2563eb),    rgb(0xc27803),    rgb(0xffffff),    rgba(0x00000022),
                     rgba(0x00000012), rgb(0xdc2626),    rgba(0x0000001a), rgba(0x0000000a),
                     rgba(0x0000000f), rgba(0x0000000a), rgb(0x15803d),    rgb(0xf5f5f7),
                     rgb(0x1d1d1f),    rgb(0x9ca3af),    rgb(0x71717a),    rgb(0x52525b)};
const Palette kDark{rgb(0x4c82f7),    rgb(0xffb900),    rgb(0x17191d),    rgba(0xffffff26),
                    rgba(0xffffff1a), rgb(0xff6467),    rgba(0xffffff1c), rgba(0xffffff0c),
                    rgba(0xffffff12), rgba(0xffffff0f), rgb(0x10b981),    rgb(0x1e2127),
                    rgb(0xe8eaed),    rgb(0x565c68),    rgb(0x7e8592),    rgb(0xa1a7b3)};
const Palette kBlack{rgb(0x346bf1),    rgb(0xffb900),    rgb(0x000000),    rgba(0xffffff26),
                     rgba(0xffffff1c), rgb(0xff6467),    rgba(0xffffff1f), rgba(0xffffff0c),
                     rgba(0xffffff12), rgba(0xffffff10), rgb(0x00bc7d),    rgb(0x0e0e0e),
                     rgb(0xf5f5f5),    rgb(0x5c5c5c),    rgb(0x8f8f8f),    rgb(0xa1a1a1)};

}  // namespace

const Palette& palette(Scheme s) {
  switch (s) {
    case Scheme::Light: return kLight;
    case Scheme::Black: return kBlack;
    default: return kDark;
  }
}

// Black does not come out of here; a caller that wants it must name it.
Scheme scheme_of(ui::Appearance a) {
  return a == ui::Appearance::Light ? Scheme::Light : Scheme::Dark;
}

}  // namespace tarv::markdown
