#pragma once

#include <optional>
#include <string>
#include <string_view>

// The lesson launcher's pure decisions: the menu's key mapping, the name taken
// from a typed line, and the topic of a lesson. They touch no screen and no file.
namespace launcher {

// How far a small letter's code lies above its capital's, from a to z.
inline constexpr int kCaseShift = 32;

// String order of the run: unsigned character codes, byte by byte, and on a
// common beginning the shorter string first.
bool ComesBefore(std::string_view left, std::string_view right);

// The menu's one mapping of a polled key: a key above "Z" becomes the
// character whose code is kCaseShift less than that of its first character.
std::string NormaliseMenuKey(std::string key);
// Whether a normalised key ends the menu: from "@" up to, not including, "H".
bool IsMenuChoice(std::string_view key);

// The name taken from a typed line: a quoted text, or the text up to the first comma.
std::string NameField(std::string_view line);
// Whether a name field is long enough to end the name request.
bool IsLongEnoughName(std::string_view name);
// The name as kept for the record: cut to its longest length, then upper-cased.
std::string KeptName(std::string name);
// Letters a to z and the seven small accented letters that have capitals.
std::string UpperCase(std::string text);

// The topic word of a lesson number, 1 to 6 for lessons A to F; none for any other number.
std::optional<std::string_view> LookUpTopic(int lessonNumber);

}  // namespace launcher
