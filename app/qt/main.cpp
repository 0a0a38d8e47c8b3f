#include "app/qt/wren_app.h"

int main(int argc, char** argv) {
  wren::CWrenApp g_app(argc, argv);
  g_app.InitInstance();
  return 0;
}
