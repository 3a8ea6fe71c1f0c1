#pragma once

#include <optional>
#include <string>

// The name a run's student typed, as the teacher's page shows it.
namespace console::web {

class Run;

// None until the run's lesson record is written and taken into the class records.
std::optional<std::string> NameOf(const Run& run);

}  // namespace console::web
