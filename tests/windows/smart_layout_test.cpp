// The SMART request and reply records are built byte by byte; here the offsets are held against the platform's
// own declarations (byte-packed SENDCMDINPARAMS and SENDCMDOUTPARAMS), on each Windows target that runs them.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>

#include "identity/probes/drive/windows_smart_records.h"

namespace wren {
namespace {

TEST(SmartRecordLayout, OffsetsAndSizesAreThoseOfThePlatformsRecords) {
  // Both records end in a one-byte bBuffer tail that is not part of what is sent.
  EXPECT_EQ(sizeof(SENDCMDINPARAMS) - 1, kSmartRequestSize);
  EXPECT_EQ(sizeof(SENDCMDOUTPARAMS) - 1 + kIdentifyBlockSize, kSmartReplySize);
  EXPECT_EQ(offsetof(SENDCMDINPARAMS, cBufferSize), smart_request::kBufferSize);
  EXPECT_EQ(offsetof(SENDCMDINPARAMS, irDriveRegs), smart_request::kFeaturesReg);
  EXPECT_EQ(offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bCommandReg), smart_request::kCommandReg);
  EXPECT_EQ(offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bDriveHeadReg), smart_request::kDriveHeadReg);
  EXPECT_EQ(offsetof(SENDCMDINPARAMS, bDriveNumber), smart_request::kDriveNumber);
  EXPECT_EQ(offsetof(SENDCMDINPARAMS, dwReserved), smart_request::kDwReserved);
  EXPECT_EQ(offsetof(SENDCMDOUTPARAMS, cBufferSize), smart_reply::kBufferSize);
  EXPECT_EQ(offsetof(SENDCMDOUTPARAMS, DriverStatus), smart_reply::kDriverError);
  EXPECT_EQ(offsetof(SENDCMDOUTPARAMS, bBuffer), smart_reply::kData);
  EXPECT_EQ(static_cast<std::uint32_t>(SMART_RCV_DRIVE_DATA), kSmartRcvDriveData);
  EXPECT_EQ(ID_CMD, kAtaIdentifyDevice);
}

}  // namespace
}  // namespace wren
