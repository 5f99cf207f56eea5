// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/settings.h"

namespace nestmark::lsp {

std::string ApplySettings(const nlohmann::json& j, Settings& s) {
  if (!j.is_object()) return j.is_null() ? "" : "settings: not an object";
  const nlohmann::json& o =
      j.contains("nestmark") && j["nestmark"].is_object() ? j["nestmark"] : j;
  std::string errors;
  auto refuse = [&](const std::string& why) {
    errors += (errors.empty() ? "" : "; ") + why;
  };
  if (auto it = o.find("rules"); it != o.end()) {
    if (*it == "c") {
      s.rules = Rules::kC;
    } else if (*it == "listing") {
      s.rules = Rules::kListing;
    } else {
      refuse("rules: \"c\" or \"listing\"");
    }
  }
  if (auto it = o.find("markerChar"); it != o.end()) {
    if (it->is_string() && it->get_ref<const std::string&>().size() == 1 &&
        it->get_ref<const std::string&>()[0] != '\0') {
      s.marker_char = static_cast<unsigned char>((*it).get<std::string>()[0]);
    } else if (it->is_number_integer() && *it >= 1 && *it <= 255) {
      s.marker_char = static_cast<unsigned char>(it->get<int>());
    } else {
      refuse("markerChar: one character, or its code from 1 to 255");
    }
  }
  if (auto it = o.find("inlayHints"); it != o.end()) {
    if (it->is_boolean()) {
      s.inlay_hints = it->get<bool>();
    } else {
      refuse("inlayHints: true or false");
    }
  }
  return errors;
}

}  // namespace nestmark::lsp
