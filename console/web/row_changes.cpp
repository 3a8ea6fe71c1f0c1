/*
 * Packs pictures at four pixels a byte and builds the messages that carry the changes between two
 * packed pictures. ForEachChangedRun finds the changed rows for both message builders, which
 * differ only in sending whole rows or the narrowest span of bytes. Each writes the message type
 * just before its first run, so a picture without changes leaves the message empty. Rows, counts
 * and offsets travel as single bytes, so the picture's height and kPackedRow must not exceed 255.
 */
#include "console/web/row_changes.h"

#include <algorithm>

#include "console/web/page_protocol.h"

namespace console::web {
namespace {

bool RowDiffers(const PackedPicture& a, const PackedPicture& b, std::size_t row) {
  auto start = row * kPackedRow;
  return !std::equal(a.begin() + start, a.begin() + start + kPackedRow, b.begin() + start);
}

// Calls `each` with the first row and the end of every run of consecutive changed rows.
template <typename Each>
void ForEachChangedRun(const PackedPicture& shown, const PackedPicture& now, Each each) {
  // Where rows 3, 4 and 6 changed, `each` gets (3, 5) and then (6, 7).
  for (std::size_t row = 0; row < console_link::kHeight;) {
    if (!RowDiffers(shown, now, row)) {
      ++row;
      continue;
    }
    std::size_t end = row + 1;
    while (end < console_link::kHeight && RowDiffers(shown, now, end)) ++end;
    each(row, end);
    row = end;
  }
}

}  // namespace

PackedPicture Pack(const console_link::Pixels& pixels) {
  PackedPicture packed{};
  auto out = packed.begin();
  // The leftmost pixel takes the top two bits: 1, 2, 3, 0 pack to 0x6C. A row's width must be a
  // multiple of four, or the last group reads past its end.
  for (const auto& row : pixels)
    for (std::size_t x = 0; x < row.size(); x += 4)
      *out++ = static_cast<std::uint8_t>((row[x] & 3) << 6 | (row[x + 1] & 3) << 4 |
                                         (row[x + 2] & 3) << 2 | (row[x + 3] & 3));
  return packed;
}

std::vector<std::uint8_t> PictureMessage(const PackedPicture& shown, const PackedPicture& now) {
  std::vector<std::uint8_t> message;
  ForEachChangedRun(shown, now, [&](std::size_t row, std::size_t end) {
    if (message.empty()) message.push_back(static_cast<std::uint8_t>(PageMessage::Picture));
    message.push_back(static_cast<std::uint8_t>(row));
    message.push_back(static_cast<std::uint8_t>(end - row));
    message.insert(message.end(), now.begin() + row * kPackedRow, now.begin() + end * kPackedRow);
  });
  return message;
}

std::vector<std::uint8_t> SpanMessage(const PackedPicture& shown, const PackedPicture& now) {
  std::vector<std::uint8_t> message;
  ForEachChangedRun(shown, now, [&](std::size_t row, std::size_t end) {
    // A run has at least one changed byte, so both bounds get set. They cover all its rows:
    // changes at byte 2 of one row and byte 7 of the next send bytes 2 to 7 of both, a count of 6.
    std::size_t first = kPackedRow, last = 0;
    for (std::size_t byte = row * kPackedRow; byte < end * kPackedRow; ++byte)
      if (shown[byte] != now[byte]) {
        first = std::min(first, byte % kPackedRow);
        last = std::max(last, byte % kPackedRow);
      }
    if (message.empty()) message.push_back(static_cast<std::uint8_t>(PageMessage::Picture));
    for (std::size_t value : {row, end - row, first, last + 1 - first})
      message.push_back(static_cast<std::uint8_t>(value));
    for (std::size_t each = row; each < end; ++each)
      message.insert(message.end(), now.begin() + each * kPackedRow + first,
                     now.begin() + each * kPackedRow + last + 1);
  });
  return message;
}

}  // namespace console::web
