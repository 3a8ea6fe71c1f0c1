#include "services/system/failure_sentence.h"

#include <gtest/gtest.h>

#include <set>

#include "services/system/error_numbers.h"

namespace services::system {
namespace {

// Every error number a hand-over or an output file can end with has words of
// its own, and each names the file, except where the folder itself is gone.
TEST(FailureSentence, EveryNumberOfAFileStepHasItsOwnSentence) {
  const struct {
    FailedStep step;
    std::vector<ErrorNumber> numbers;
  } cases[] = {
      {FailedStep::Module,
       {kFileNotFound, kAccessDenied, kNoFileHandle, kUnknownFormat, kOtherMachine,
        kNotAnExecutable, kLoaderMissing, kBadArgument, kOutOfMemory, kNotReady, kMediaError,
        kDeviceFailure}},
      {FailedStep::OutputFile,
       {kAccessDenied, kPathNotFound, kWriteProtected, kDiskFull, kNoFileHandle, kOutOfMemory,
        kNotReady, kMediaError, kDeviceFailure, kBadArgument}},
  };
  for (const auto& [step, numbers] : cases) {
    std::set<std::string> seen;
    for (ErrorNumber number : numbers) {
      SCOPED_TRACE(number.number());
      std::string sentence = FailureSentence(number, step, "ODD NAME.KVX");
      EXPECT_NE(sentence.find("ODD NAME.KVX"), std::string::npos) << sentence;
      EXPECT_EQ(sentence.back(), '.');
      EXPECT_TRUE(seen.insert(sentence).second) << "said twice: " << sentence;
    }
  }
  EXPECT_EQ(FailureSentence(kFileNotFound, FailedStep::Module, "MABRUNE.KVX"),
            "The lesson file MABRUNE.KVX is missing from this folder.");
  EXPECT_EQ(FailureSentence(kPathNotFound, FailedStep::Module, "X"),
            "The lesson folder is gone: it was moved or deleted while the lesson ran.");
}

TEST(FailureSentence, WithoutAFile) {
  EXPECT_EQ(FailureSentence(kBadArgument, FailedStep::GraphicsMode),
            "This display cannot show the lesson's graphics.");
  EXPECT_EQ(FailureSentence(kBadArgument, FailedStep::Operation),
            "The program gave a screen or file operation a value it cannot use.");
  EXPECT_EQ(FailureSentence(ErrorNumber(300), FailedStep::Operation),
            "The program stopped with error 300.");
}

}  // namespace
}  // namespace services::system
