#pragma once

#include <array>
#include <string_view>

// The topic word that the lesson record gives each lesson, in menu order:
// lesson "A" is the first word.
namespace console_link {

inline constexpr std::array<std::string_view, 6> kLessonTopics{
    "Fluids", "Osmosis", "Capillaries", "Composition", "Compartments", "MCQ",
};

}  // namespace console_link
