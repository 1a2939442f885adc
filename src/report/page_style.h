#pragma once
// The statistics page's style sheet, inline in the page.
#include <string_view>

namespace verla::report {

// One sheet for every width: from a phone of 320 CSS px up, nothing wider
// than the screen but the bulletin's 80 columns, which scroll inside their
// own frame.
extern const std::string_view kPageStyle;

}  // namespace verla::report
