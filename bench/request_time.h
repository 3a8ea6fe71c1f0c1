#pragma once

#include <chrono>

// The time this process has spent in requests to the console, from sending
// one to having its answer. bench_pieces links with send and recv wrapped
// (ld --wrap), so every request the run-time makes passes through here.
namespace bench {

std::chrono::nanoseconds TimeInRequests();

}  // namespace bench
