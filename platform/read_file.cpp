/*
 * Turns a read failure into a short phrase. Missing and unopenable files share one phrase, as do
 * folders and other non-regular files; success gives an empty string.
 */
#include "platform/read_file.h"

namespace tetrabloom {

const char* FileReadStatus::Step() const {
  switch (failure) {
    case FileReadFailure::kNone:
      return "";
    case FileReadFailure::kMissing:
    case FileReadFailure::kOpen:
      return "cannot open the file";
    case FileReadFailure::kDirectory:
    case FileReadFailure::kNotRegular:
      return "not a regular file";
    case FileReadFailure::kTooLarge:
      return "file too large";
    case FileReadFailure::kRead:
      return "cannot read the file";
  }
  return "";
}

}  // namespace tetrabloom
