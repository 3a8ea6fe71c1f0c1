#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console_link/lesson_topics.h"
#include "console_link/record_file.h"
#include "launcher/decisions.h"
#include "launcher/steps.h"
#include "services/system.h"

namespace launcher {
namespace {

// The topic words of lessons A to F, read one after the other from a read position.
class TopicTable {
 public:
  static constexpr int Size() { return static_cast<int>(kTopics.size()); }
  void Reset() { position_ = 0; }
  std::string_view Read() { return kTopics[position_++]; }

 private:
  static constexpr const auto& kTopics = console_link::kLessonTopics;
  std::size_t position_ = 0;
};

// Lesson letters count from the code after this one: "A" is lesson 1.
constexpr int kLessonCodeBase = 64;

constexpr int kRecordFile = 1;

}  // namespace

std::optional<std::string_view> LookUpTopic(int lessonNumber) {
  if (lessonNumber < 1 || lessonNumber > TopicTable::Size()) {
    return std::nullopt;
  }
  TopicTable table;
  table.Reset();
  std::string_view topic;
  for (int read = 0; read < lessonNumber; ++read) {
    topic = table.Read();
  }
  return topic;
}

// One clock reading gives both the date and the start time, so they never
// straddle midnight; the date is still written first. The flow comes here only
// with a lesson letter, so the topic is always found.
void WriteLessonRecord(std::string_view choice, std::string_view studentName,
                       std::int16_t& topicIndex, std::string& topicName) {
  topicIndex = static_cast<std::int16_t>(static_cast<unsigned char>(choice[0]) - kLessonCodeBase);
  topicName = LookUpTopic(topicIndex).value();
  services::OpenForOutput(console_link::kLessonRecordFile, kRecordFile);
  services::WriteString(kRecordFile, studentName);
  services::WriteSeparator(kRecordFile);
  const services::DateAndSeconds now = services::ReadClock();
  services::WriteString(kRecordFile, now.date);
  services::WriteSeparator(kRecordFile);
  services::WriteString(kRecordFile, topicName);
  services::WriteSeparator(kRecordFile);
  services::WriteNumber(kRecordFile, now.seconds);
  services::EndRecord(kRecordFile);
  services::Close(kRecordFile);
}

}  // namespace launcher
