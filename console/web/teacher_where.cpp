/*
 * Finds a run's stage by searching the screen's rows for lines the launcher prints. WhereOf keeps
 * no state, so `before` has to carry its last answer; WhereText then words the result.
 */
#include "console/web/teacher_where.h"

#include <algorithm>

namespace console::web {
namespace {

// A line each of the launcher's screens shows, as the screen reader reads it.
struct Known {
  std::string_view line;
  Where where;
};
constexpr Known kKnown[] = {
    {"Please select by letter from:", Where::Menu},
    {"Please enter at least 7 letters:", Where::Name},
    {"What is your name", Where::Name},
    {"================", Where::Introduction},
    {"For Universities & Schools.", Where::Title},
};

bool Blank(const common::ScreenLines& text) {
  return std::all_of(text.rows.begin(), text.rows.end(),
                     [](const std::string& row) { return row.empty(); });
}

}  // namespace

Where WhereOf(const common::ScreenLines& text, Where before) {
  // The table's order decides, not the rows': a screen with both the name question and the row of
  // equals signs is Name.
  for (const Known& known : kKnown)
    for (const std::string& row : text.rows)
      if (row.find(known.line) != std::string::npos) return known.where;
  // A blank screen after Name stays Name; only other text moves the run on to the lesson.
  if ((before == Where::Name || before == Where::Lesson) && !Blank(text)) return Where::Lesson;
  return before;
}

std::string_view WhereText(Where where) {
  switch (where) {
    case Where::Starting:
      return "starting";
    case Where::Title:
      return "title";
    case Where::Introduction:
      return "introduction";
    case Where::Menu:
      return "menu";
    case Where::Name:
      return "name";
    case Where::Lesson:
      return "in the lesson";
  }
  return "starting";
}

}  // namespace console::web
