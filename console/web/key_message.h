#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console_link/protocol.h"

// The page's key messages as the PC keyboard's key records.
namespace console::web {

// The records a key message from the page stands for, in order. Text becomes
// one record for each character that code page 437 has; others are dropped,
// as from the window. Null for a message that breaks the protocol: one of no
// known kind, records cut in half or a record of two zeros, text that is not
// UTF-8.
std::optional<std::vector<console_link::KeyRecord>> DecodeKeyMessage(
    std::span<const std::uint8_t> message);

}  // namespace console::web
