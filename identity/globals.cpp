#include "identity/globals.h"

namespace wren {

// Defined in one translation unit so that their construction order is the order written here.
CString g_strDiskSerial;
CString g_strHardwarePart;
CString g_strEnvironmentPart;
CString g_strOsCode;
CString g_strTimeZone;
CString g_strLanguage;
CString g_strIpAddress;
CString g_strSeparator = FromAscii(".");

}  // namespace wren
