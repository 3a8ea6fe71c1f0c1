#pragma once

// The text grid laid over the picture: 25 rows of 40 cells of 8 x 8 pixels.
namespace console_link {

inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 40;
inline constexpr int kCellSize = 8;

}  // namespace console_link
