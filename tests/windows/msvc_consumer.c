/* A vendor's program as Microsoft's tool chain builds it: compiled in MSVC mode and linked by lld-link against
 * wren.lib and an import library of kernel32.dll alone, with no C run-time of any tool chain. The 32-bit build is
 * compiled with __stdcall as the default convention (/Gz), which wren.h's explicit __cdecl must survive.
 * It prints this machine's code from wren.dll, then the library's version and the code's OS piece as wren_decode
 * gives them back, then a licence's verdicts: one issued for this machine with a new key pair, as it is and with a
 * field altered; exit status 0, or 1 when a call fails. */
#include "wren.h"

typedef void* HANDLE;
typedef unsigned long DWORD;
typedef int BOOL;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD handle);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written,
                                               void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned status);

#define STD_OUTPUT_HANDLE ((DWORD)-11)

static void Print(const char* text) {
  DWORD length = 0;
  DWORD written = 0;
  while (text[length] != '\0') {
    ++length;
  }
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

static void Fail(const char* call, wren_status status) {
  Print(call);
  Print(" failed: ");
  Print(wren_status_message(status));
  Print("\r\n");
  ExitProcess(1);
}

static void CheckALicence(const char* code) {
  char secret[128];
  char public_key[128];
  char licence[2048];
  size_t secret_size = sizeof secret;
  size_t public_size = sizeof public_key;
  size_t licence_size = sizeof licence;
  wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
  size_t i = 0;
  wren_status status = wren_key_pair(secret, &secret_size, public_key, &public_size);
  if (status != WREN_OK) {
    Fail("wren_key_pair", status);
  }
  status = wren_licence_issue(secret, code, "Acme", "Example Ltd.", 0, 0, WREN_NOW, licence, &licence_size);
  if (status != WREN_OK) {
    Fail("wren_licence_issue", status);
  }
  status = wren_licence_check(licence, public_key, "Acme", 0, WREN_NOW, &verdict, 0, 0);
  if (status != WREN_OK) {
    Fail("wren_licence_check", status);
  }
  Print(verdict == WREN_LICENCE_HOLDS ? "licence holds" : "licence refused");
  while (licence[i] != '\0' && !(licence[i] == 'E' && licence[i + 1] == 'x')) {  /* "Example Ltd." */
    ++i;
  }
  licence[i] = 'e';
  status = wren_licence_check(licence, public_key, "Acme", 0, WREN_NOW, &verdict, 0, 0);
  if (status != WREN_OK) {
    Fail("wren_licence_check", status);
  }
  Print(verdict == WREN_LICENCE_NOT_SIGNED_BY_KEY ? "; altered: not signed by this key\r\n" : "; altered: holds\r\n");
}

void __cdecl WrenConsumerStart(void) {
  char code[512];
  size_t size = sizeof code;
  wren_report* report = 0;
  wren_status status = wren_machine_code(code, &size);
  if (status != WREN_OK) {
    Fail("wren_machine_code", status);
  }
  Print(code);
  Print("\r\nlibwren ");
  Print(wren_version());
  status = wren_decode(code, &report, 0);
  if (status != WREN_OK) {
    Fail("wren_decode", status);
  }
  Print("\r\nOS code ");
  Print(wren_report_piece(report, WREN_PIECE_OS_CODE));
  Print("\r\n");
  wren_report_free(report);
  CheckALicence(code);
  ExitProcess(0);
}
