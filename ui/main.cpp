// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark: the window for block-marked listings of C and C++ sources.
#include <memory>

#include "ui/application.h"
#include "ui/tform1.h"

int main(int argc, char** argv) {
  return nestmark::ui::Application::Main(
      argc, argv, [] { return std::make_unique<nestmark::ui::TForm1>(); });
}
