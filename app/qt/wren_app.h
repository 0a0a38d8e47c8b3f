#pragma once

#include <QApplication>

namespace wren {

// The application object: sets up the toolkit and runs the main dialog modally; the program ends with it.
class CWrenApp : public QApplication {
  Q_OBJECT

 public:
  CWrenApp(int& argc, char** argv);

  // Runs the main dialog and returns false: there is no message loop after it.
  bool InitInstance();
};

}  // namespace wren
