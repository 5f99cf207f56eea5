// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The main function of a window test: the program's own application object,
// so that its title and its exception guard are in force, and Qt's own file
// dialogs, which a test can drive.
#pragma once

#include <QTest>

#include "ui/application.h"

#define NESTMARK_UI_TEST_MAIN(TestClass)                         \
  int main(int argc, char** argv) {                              \
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); \
    nestmark::ui::Application app(argc, argv);                   \
    TestClass test;                                              \
    return QTest::qExec(&test, argc, argv);                      \
  }
