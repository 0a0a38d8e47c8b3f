/*
 * Runs the main dialog, then exits with 0 whatever InitInstance returns.
 */
#include "app/qt/wren_app.h"

int main(int argc, char** argv) {
  wren::CWrenApp app(argc, argv);
  app.InitInstance();
  return 0;
}
