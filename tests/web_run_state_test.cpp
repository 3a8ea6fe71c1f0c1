/*
 * Checks what the server keeps of a run while its page comes and goes: the last key message taken,
 * the picture and text the page was last sent, the last beep, and how long to wait for a lost
 * page. Attach marks a page's arrival, the first or a returning one, and most tests turn on what
 * it resets and what it leaves. Moments are passed in as arguments, so no test sleeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/web/run_state.h"

namespace console::web {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::size_t>;

// An hour past the clock's zero leaves room for moments before the start, as the beep test needs.
const RunState::Moment kStart = RunState::Moment{} + 1h;

// What a page does on coming back or starting, and the key messages it sends.
struct KeyStep {
  enum { Message, Resume } what;
  // Used by Message steps; a Resume has no number and leaves it 0.
  std::uint32_t number = 0;
};

KeyStep Keys(std::uint32_t number) {
  return {KeyStep::Message, number};
}
constexpr KeyStep kResume{KeyStep::Resume, 0};

// A message is taken when its number is above the last one taken. Attach leaves that number alone:
// after 5 and a resume, 1 and 5 are refused and 6 is taken.
TEST(WebRunState, EachKeyMessageReachesTheProgramOnce) {
  struct Case {
    const char* label;
    std::vector<KeyStep> steps;
    std::vector<std::uint32_t> reached;  // the messages whose keys the program got, in order
  } cases[] = {
      {"messages in order each reach it", {Keys(1), Keys(2), Keys(3)}, {1, 2, 3}},
      {"a gap is no reason to wait", {Keys(1), Keys(4), Keys(5)}, {1, 4, 5}},
      {"the same message twice reaches it once", {Keys(1), Keys(1), Keys(2)}, {1, 2}},
      {"after a resume, the message numbered as the last taken arrives again",
       {Keys(1), Keys(2), kResume, Keys(2), Keys(3)},
       {1, 2, 3}},
      {"after a resume, the page sends again what it was not told was taken",
       {Keys(1), Keys(2), Keys(3), kResume, Keys(1), Keys(2), Keys(3), Keys(4)},
       {1, 2, 3, 4}},
      {"a resume keeps the numbers: they do not start again",
       {Keys(5), kResume, Keys(1), Keys(5), Keys(6)},
       {5, 6}},
      {"the page numbers from 1: 0 counts as taken", {Keys(0), Keys(1)}, {1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RunState run;
    run.Attach(kStart);
    std::vector<std::uint32_t> reached;
    for (const KeyStep& step : test.steps) {
      if (step.what == KeyStep::Resume)
        run.Attach(kStart);
      else if (run.TakeKeys(step.number))
        reached.push_back(step.number);
    }
    EXPECT_EQ(reached, test.reached);
    // Taken names the last message accepted, not the last one offered, and is 0 until one has
    // been.
    EXPECT_EQ(run.Taken(), test.reached.empty() ? 0 : test.reached.back());
  }
}

// The rows a picture message carries.
Rows RowsOf(const std::vector<std::uint8_t>& message) {
  Rows rows;
  for (std::size_t at = 1; at + 4 <= message.size();) {
    // The byte at offset 2, the span's first column, is passed over, as the tests compare rows
    // alone.
    std::size_t first = message[at], count = message[at + 1], width = message[at + 3];
    for (std::size_t row = first; row < first + count; ++row) rows.push_back(row);
    // The run's data is count spans of width bytes, so this lands on the next header. A wrong step
    // would read picture bytes as row numbers.
    at += 4 + count * width;
  }
  return rows;
}

PackedPicture WithRows(const Rows& rows, std::uint8_t value) {
  PackedPicture picture{};
  // One byte at the start of the row is enough to make the row differ from black, or from the same
  // row with another value.
  for (std::size_t row : rows) picture[row * kPackedRow] = value;
  return picture;
}

common::ScreenLines WithText(const Rows& rows, const std::string& text) {
  common::ScreenLines lines;
  for (std::size_t row : rows) lines.rows[row] = text;
  return lines;
}

// The run's picture and text as they change, a page that comes, and what the page is sent.
struct SyncStep {
  enum { Send, Attach, Next } what;
  Rows rows;  // Send: the rows set in the picture and the text; Next: the rows the page gets
  std::uint8_t value = 1;
};

SyncStep Send(Rows rows, std::uint8_t value = 1) {
  return {SyncStep::Send, std::move(rows), value};
}
SyncStep Next(Rows rows) {
  return {SyncStep::Next, std::move(rows)};
}
const SyncStep kAttach{SyncStep::Attach, {}};

// The page is sent the difference between the picture now and the one it was last sent, so
// pictures in between leave no trace. In the missed pictures case the page has row 3; the last
// picture has row 9 alone. Both rows go, row 3 to turn black again.
TEST(WebRunState, ThePageGetsWhatChangedSinceWhatItWasSent) {
  struct Case {
    const char* label;
    std::vector<SyncStep> steps;
  } cases[] = {
      {"a new page gets the whole picture over black", {Send({3, 24}), kAttach, Next({3, 24})}},
      {"a black picture to a new page sends nothing", {kAttach, Next({})}},
      {"what was sent is not sent again", {kAttach, Send({3}), Next({3}), Next({})}},
      {"only the rows that changed go", {kAttach, Send({3}), Next({3}), Send({3, 7}), Next({7})}},
      {"pictures the page missed arrive as one, against what it has",
       {kAttach, Send({3}), Next({3}), Send({3, 9}, 2), Send({9}, 1), Next({3, 9})}},
      {"a page that comes back gets the whole picture again",
       {kAttach, Send({3, 7}), Next({3, 7}), kAttach, Next({3, 7})}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RunState run;
    for (const SyncStep& step : test.steps) {
      if (step.what == SyncStep::Send) {
        // This replaces the whole picture: rows not named in the step go back to black.
        run.SetPicture(WithRows(step.rows, step.value));
        // The value sets the text's length, so a step with the same rows and another value changes
        // the text as well.
        run.SetText(WithText(step.rows, std::string(step.value, 'x')));
      } else if (step.what == SyncStep::Attach) {
        run.Attach(kStart);
      } else {
        EXPECT_EQ(RowsOf(run.NextPicture()), step.rows);
        // The text must have something to send exactly when the picture has; its content is not
        // looked at here.
        EXPECT_EQ(run.NextText(TextForm::Changes).empty(), step.rows.empty());
      }
    }
  }
}

// A beep counts as sounding for less than 250 ms: at 249 Attach reports it, at 250 it no longer
// does.
TEST(WebRunState, APageThatComesBackSoundsABeepStillSounding) {
  struct Case {
    const char* label;
    bool beeped;
    std::chrono::milliseconds before;  // how long before the page came
    bool sounds;
  } cases[] = {
      {"no beep yet", false, 0ms, false},
      {"a beep just now", true, 0ms, true},
      {"a beep nearly over", true, 249ms, true},
      {"a beep that has ended", true, 250ms, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RunState run;
    if (test.beeped) run.Beeped(kStart - test.before);
    EXPECT_EQ(run.Attach(kStart), test.sounds);
  }
}

// The full resume limit is given once a key was taken and the page had been there for 5 seconds.
// Short of either, the wait is 10 seconds, or the resume limit if that is less, as with 3 seconds
// in the last case.
TEST(WebRunState, ARunNoStudentHasUsedWaitsOnlySecondsForItsPage) {
  struct Case {
    const char* label;
    std::vector<KeyStep> keys;            // taken after the first page came
    std::chrono::milliseconds lostAfter;  // the connection lost this long after it came
    std::chrono::milliseconds resumeLimit;
    std::chrono::milliseconds waits;
  } cases[] = {
      {"no key yet", {}, 60s, 600s, 10s},
      {"a key, but cut at once", {Keys(1)}, 1s, 600s, 10s},
      {"a key, cut just before it was used", {Keys(1)}, 4999ms, 600s, 10s},
      {"a key, and used", {Keys(1)}, 5s, 600s, 600s},
      {"a key message that was no news", {Keys(0)}, 60s, 600s, 10s},
      {"a resume limit shorter than the short wait", {}, 60s, 3s, 3s},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RunState run;
    run.Attach(kStart);
    // The result is not needed here: message 0 is refused, and so does not make the run a used
    // one.
    for (const KeyStep& step : test.keys) run.TakeKeys(step.number);
    EXPECT_EQ(run.WaitForPage(kStart + test.lostAfter, test.resumeLimit), test.waits);
  }
  RunState comeBack;
  comeBack.Attach(kStart);
  comeBack.TakeKeys(1);
  // The loss at 6 s is 2 s after this second arrival but 6 s after the first; counted from here,
  // the wait would be 10 s.
  comeBack.Attach(kStart + 4s);
  EXPECT_EQ(comeBack.WaitForPage(kStart + 6s, 600s), 600s)
      << "the moments count from the first page, not from the one that came back";

  // A run a new server takes back, its page not yet come, was used where it had taken a key.
  RunState takenBack;
  // Restore stands in for both conditions: with a number above 0 the run counts as used though no
  // page was attached.
  takenBack.Restore(7);
  EXPECT_EQ(takenBack.Taken(), 7u);
  EXPECT_EQ(takenBack.WaitForPage(kStart, 600s), 600s);
  EXPECT_FALSE(takenBack.TakeKeys(7)) << "a key message it had taken reaches the program again";
  RunState takenBackUnused;
  // Restoring 0 says that no key was ever taken, so the short wait applies.
  takenBackUnused.Restore(0);
  EXPECT_EQ(takenBackUnused.WaitForPage(kStart, 600s), 10s);
}

}  // namespace
}  // namespace console::web
