#pragma once

#include <string_view>

#include "console/common/screen_text.h"

// Where a run is, as the teacher's page shows it, told from the screen's text.
namespace console::web {

enum class Where { Starting, Title, Introduction, Menu, Name, Lesson };

// The launcher's screens are known by their text. A screen that is none of
// them is the lesson once the name screen has been seen: the launcher hands
// over to the lesson only after it; before, the run stays where it was.
Where WhereOf(const common::ScreenLines& text, Where before);

// "starting", "title", "introduction", "menu", "name", "in the lesson".
std::string_view WhereText(Where where);

}  // namespace console::web
