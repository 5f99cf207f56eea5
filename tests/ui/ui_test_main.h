// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The main function of a window test: the program's own application object,
// so that its title, its exception guard and its desktop settings are in
// force (among them Qt's own file dialogs, which a test can drive).
#pragma once

#include <QTest>

#include "ui/application.h"

#define NESTMARK_UI_TEST_MAIN(TestClass)       \
  int main(int argc, char** argv) {            \
    nestmark::ui::Application app(argc, argv); \
    TestClass test;                            \
    return QTest::qExec(&test, argc, argv);    \
  }
