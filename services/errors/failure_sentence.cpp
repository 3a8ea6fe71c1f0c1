/*
 * Chooses a sentence from the step that failed and, for some steps, the error number.
 * FailureSentence picks by step first; Module and OutputFile then go on to a switch of their own
 * over the number, because the same number has different causes there. LinkedModule, OutputNotFile
 * and GraphicsMode each have one fixed sentence, whatever the number. Operation leaves the switch
 * for the general sentences at the end, which ignore `file`.
 */
#include "services/errors/failure_sentence.h"

#include "services/errors/error_numbers.h"

namespace services::errors {
namespace {

std::string ModuleSentence(ErrorNumber error, const std::string& file) {
  const std::string lesson = "The lesson file " + file;
  switch (error.number()) {
    case kFileNotFound.number():
      return lesson + " is missing from this folder.";
    // Names no file, since CheckModule gives this number when the current directory itself has
    // been deleted.
    case kPathNotFound.number():
      return "The lesson folder is gone: it was moved or deleted after the lessons were "
             "started. Start them again.";
    // CheckModule gives this one number both for a file without execute permission and for a name
    // that is not a regular file, so the sentence offers both causes.
    case kAccessDenied.number():
      return lesson +
             " cannot be started: it is not marked as a program that may run, "
             "or it is a folder.";
    case kNoFileHandle.number():
      return lesson + " cannot be opened: too many files are open.";
    case kUnknownFormat.number():
      return lesson + " is not a program.";
    case kOtherMachine.number():
      return lesson + " is a program for another kind of computer.";
    case kNotAnExecutable.number():
      return lesson + " is not a program that can be started.";
    case kLoaderMissing.number():
      return lesson + " needs a program loader or interpreter that is not installed.";
    case kBadArgument.number():
      return lesson + " is cut short: it was not copied completely.";
    case kOutOfMemory.number():
      return "There is not enough memory to start the lesson file " + file + ".";
    case kNotReady.number():
      return "The drive that holds the lesson file " + file + " is not ready.";
    case kMediaError.number():
      return lesson + " cannot be read: the disk has a media error.";
    default:
      return lesson + " cannot be read: the disk or drive failed.";
  }
}

std::string OutputFileSentence(ErrorNumber error, const std::string& file) {
  const std::string cannot = "The file " + file + " cannot be written";
  switch (error.number()) {
    // ErrorNumberFor also turns ENOSPC into this number when the step is Create, hence the full
    // folder; at the Write step ENOSPC gives kDiskFull.
    case kAccessDenied.number():
      return cannot + ": it is read-only, or the folder is full.";
    case kPathNotFound.number():
      return cannot + ": the lesson folder is gone.";
    case kWriteProtected.number():
      return cannot + ": the disk is write-protected.";
    case kDiskFull.number():
      return cannot + ": the disk is full.";
    case kNoFileHandle.number():
      return cannot + ": too many files are open.";
    case kOutOfMemory.number():
      return cannot + ": there is not enough memory.";
    case kNotReady.number():
      return cannot + ": the drive is not ready.";
    case kMediaError.number():
      return cannot + ": the disk has a media error.";
    // OutputFiles gives this number for a file number that is out of range, already open in Open,
    // or not open in Write and Close.
    case kBadArgument.number():
      return cannot + ": the program used it wrongly.";
    default:
      return cannot + ": the disk or drive failed.";
  }
}

}  // namespace

std::string FailureSentence(ErrorNumber error, FailedStep step, std::string_view file) {
  std::string name(file);
  switch (step) {
    case FailedStep::Module:
      return ModuleSentence(error, name);
    case FailedStep::LinkedModule:
      return "The lesson file " + name +
             " is missing: the shared lesson folder that this folder links to does not hold "
             "it. Ask your teacher to put it there.";
    case FailedStep::OutputFile:
      return OutputFileSentence(error, name);
    case FailedStep::OutputNotFile:
      return "The file " + name +
             " cannot be written: a folder, pipe or device of that name stands in its "
             "place. Remove or rename it.";
    case FailedStep::GraphicsMode:
      return "This display cannot show the lesson's graphics.";
    case FailedStep::Operation:
      break;
  }
  if (error == kBadArgument)
    return "The program gave a screen or file operation a value it cannot use.";
  if (error == kOutOfMemory) return "There is not enough memory for the program.";
  // For kDeviceFailure this reads "The program stopped with error 57."
  return "The program stopped with error " + std::to_string(error.number()) + ".";
}

}  // namespace services::errors
