// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark: the window for block-marked listings of C and C++ sources.
#include <memory>

#include "ui/application.h"
#include "ui/tform1.h"

int main(int argc, char** argv) {
  nestmark::ui::Application app(argc, argv);
  return app.Run([] { return std::make_unique<nestmark::ui::TForm1>(); });
}
