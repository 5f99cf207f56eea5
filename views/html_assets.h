// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The view's style and scripts, embedded at build time from views/html/, each
// with the digest by which the pages' security policy lets it run.
#pragma once

namespace nestmark {

extern const char kViewCss[];
extern const char kViewCssHash[];
extern const char kViewJs[];
extern const char kViewJsHash[];
extern const char kIndexJs[];
extern const char kIndexJsHash[];

}  // namespace nestmark
