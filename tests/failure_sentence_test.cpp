/*
 * Checks the sentences that tell a user what went wrong, chosen by the error number and the step
 * that failed, with the file's name put in where there is one. The first test goes through the
 * numbers listed for each step and asks for a sentence that names the file, ends in a full stop
 * and differs from the others of that step. It then fixes the exact words of a few. The second
 * covers steps that have no file, and a number without words of its own.
 */
#include "services/errors/failure_sentence.h"

#include <gtest/gtest.h>

#include <set>

#include "services/errors/error_numbers.h"

namespace services::errors {
namespace {

// Every error number a hand-over or an output file can end with has words of
// its own, and each names the file, except where the folder itself is gone.
TEST(FailureSentence, EveryNumberOfAFileStepHasItsOwnSentence) {
  // kPathNotFound is missing from the Module row because its sentence there speaks of the folder
  // and names no file; it is checked by its exact words below. For an output file the same number
  // does name the file.
  const struct {
    FailedStep step;
    std::vector<services::errors::ErrorNumber> numbers;
  } cases[] = {
      {FailedStep::Module,
       {services::errors::kFileNotFound, services::errors::kAccessDenied,
        services::errors::kNoFileHandle, services::errors::kUnknownFormat,
        services::errors::kOtherMachine, services::errors::kNotAnExecutable,
        services::errors::kLoaderMissing, services::errors::kBadArgument,
        services::errors::kOutOfMemory, services::errors::kNotReady, services::errors::kMediaError,
        services::errors::kDeviceFailure}},
      {FailedStep::OutputFile,
       {services::errors::kAccessDenied, services::errors::kPathNotFound,
        services::errors::kWriteProtected, services::errors::kDiskFull,
        services::errors::kNoFileHandle, services::errors::kOutOfMemory,
        services::errors::kNotReady, services::errors::kMediaError,
        services::errors::kDeviceFailure, services::errors::kBadArgument}},
      {FailedStep::LinkedModule, {services::errors::kFileNotFound}},
      {FailedStep::OutputNotFile, {services::errors::kAccessDenied}},
  };
  for (const auto& [step, numbers] : cases) {
    // A fresh set for each step: sentences must differ within a step, but two steps may share one.
    std::set<std::string> seen;
    for (services::errors::ErrorNumber number : numbers) {
      SCOPED_TRACE(number.number());
      // The name contains a space and must turn up whole in the sentence.
      std::string sentence = FailureSentence(number, step, "ODD NAME.KVX");
      EXPECT_NE(sentence.find("ODD NAME.KVX"), std::string::npos) << sentence;
      EXPECT_EQ(sentence.back(), '.');
      // insert reports false when the sentence is already in the set, which means that two numbers
      // of this step read alike.
      EXPECT_TRUE(seen.insert(sentence).second) << "said twice: " << sentence;
    }
  }
  EXPECT_EQ(services::errors::FailureSentence(services::errors::kFileNotFound, FailedStep::Module,
                                              "MABRUNE.KVX"),
            "The lesson file MABRUNE.KVX is missing from this folder.");
  // The name X is passed but does not appear in the sentence.
  EXPECT_EQ(
      services::errors::FailureSentence(services::errors::kPathNotFound, FailedStep::Module, "X"),
      "The lesson folder is gone: it was moved or deleted after the lessons were started. "
      "Start them again.");
  // The same number as in the first of these checks, but the step tells that the folder links to a
  // shared one, so the advice is a different one.
  EXPECT_EQ(services::errors::FailureSentence(services::errors::kFileNotFound,
                                              FailedStep::LinkedModule, "/srv/lessons/TELSIR.KVX"),
            "The lesson file /srv/lessons/TELSIR.KVX is missing: the shared lesson folder that "
            "this folder links to does not hold it. Ask your teacher to put it there.");
  // Here too the step decides: kAccessDenied at OutputFile gets other words than at OutputNotFile.
  EXPECT_EQ(services::errors::FailureSentence(services::errors::kAccessDenied,
                                              FailedStep::OutputNotFile, "HAVRISK.DAT"),
            "The file HAVRISK.DAT cannot be written: a folder, pipe or device of that name "
            "stands in its place. Remove or rename it.");
}

TEST(FailureSentence, WithoutAFile) {
  // The file name may be left out. This number and the next are both kBadArgument, and the step
  // alone makes the sentences differ.
  EXPECT_EQ(
      services::errors::FailureSentence(services::errors::kBadArgument, FailedStep::GraphicsMode),
      "This display cannot show the lesson's graphics.");
  EXPECT_EQ(
      services::errors::FailureSentence(services::errors::kBadArgument, FailedStep::Operation),
      "The program gave a screen or file operation a value it cannot use.");
  // 300 has no words of its own, so the sentence falls back to quoting the number.
  EXPECT_EQ(
      services::errors::FailureSentence(services::errors::ErrorNumber(300), FailedStep::Operation),
      "The program stopped with error 300.");
}

}  // namespace
}  // namespace services::errors
