// Tests that drive real widgets share one QApplication for the run (offscreen unless told otherwise).
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/processsetup.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program does (tests/platform/messagebox_test.cpp checks what it gives).
  UseInterpretedRegularExpressions();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
