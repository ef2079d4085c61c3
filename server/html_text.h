// Text put into an HTML page: <, >, & and quotes escaped, so that what a student or a
// course folder names never becomes markup.
#pragma once

#include <string>
#include <string_view>

namespace zelserve {

inline std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace zelserve
