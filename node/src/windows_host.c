/* On Windows the addon imports Node-API from "node.exe", as node-api-headers lists it. Electron and other hosts
 * carry Node-API in an executable of another name, so the import is delay-loaded and this hook hands the loader
 * the program that loaded the addon, whatever its name (node-gyp's addons do the same). */
#include <windows.h>

#include <delayimp.h>
#include <string.h>

static FARPROC WINAPI the_host_program(unsigned notification, PDelayLoadInfo info) {
  if (notification == dliNotePreLoadLibrary && _stricmp(info->szDll, "node.exe") == 0) {
    return (FARPROC)(INT_PTR)GetModuleHandleA(NULL);
  }
  return NULL;
}

/* Set before the first call of Node-API: node calls the addon's entry point only once the DLL is loaded. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    __pfnDliNotifyHook2 = the_host_program;
  }
  return TRUE;
}
