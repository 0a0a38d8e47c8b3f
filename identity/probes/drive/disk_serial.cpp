/*
 * Turns the platform's answer about drive 0 into a piece in which an empty text comes with a
 * reason. A caller that later finds the text emptied by the code's substitutions adds that reason
 * in a second step.
 */
#include "identity/probes/drive/disk_serial.h"

#include <utility>

namespace wren {

DiskSerialPiece CollectDiskSerial(Platform& platform) {
  DriveSerial drive = platform.ReadDriveZeroSerial();
  DiskSerialPiece piece{{}, std::move(drive.disk), std::move(drive.source), std::move(drive.why)};
  if (drive.serial) {
    piece.text = std::move(*drive.serial);
    if (piece.text.empty() && piece.why.empty()) {
      piece.why = "the drive reports an empty serial number";
    }
  } else {
    piece.source.clear();  // nothing came from where the platform looked last
    if (piece.why.empty()) {
      piece.why = "drive 0 could not be read";
    }
  }
  return piece;
}

// The text itself is not examined, so call this only once the coded form is known to be empty.
void ExplainSerialRemovedInCode(DiskSerialPiece& piece) {
  if (!piece.text.empty() && piece.why.empty()) {
    piece.why = "the drive's serial holds only \"-\", which the code's substitutions remove";
  }
}

std::string DiskSerialMeaning(const std::string& coded_text) {
  return coded_text.empty() ? "none: drive 0 could not be read, or its serial held only \"-\", which the code "
                              "removes"
                            : "as it stands";
}

}  // namespace wren
