#pragma once

#include <cstdint>
#include <vector>

#include "console/web/channel.h"
#include "console_link/protocol.h"

// The picture as it travels to the page: packed at 2 bits a pixel, and sent as
// the rows that changed since the page's last picture.
namespace console::web {

PackedPicture Pack(const console_link::Pixels& pixels);

// The page's picture message that turns `shown` into `now`: runs of
// consecutive changed rows, each as its first row, its row count and the
// packed rows. Empty when no row changed.
std::vector<std::uint8_t> PictureMessage(const PackedPicture& shown, const PackedPicture& now);

// The run page's picture message that turns `shown` into `now`: runs of
// consecutive changed rows, each as its first row, its row count, the first
// byte and the byte count of the span that holds every change in them, then
// that span of each row. Empty when no row changed.
std::vector<std::uint8_t> SpanMessage(const PackedPicture& shown, const PackedPicture& now);

}  // namespace console::web
