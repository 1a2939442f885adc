#pragma once
// Inside the file layer: which symbolic links a write may follow, and where
// a replacement of a name is written.
#include <string>

namespace verla::file {

// Where a replacement for hostPath is written: the file a symbolic link
// points to, so the link itself stays. 0, 5 for a link of another user, or
// 3 for a chain of links that does not end.
int ReplacementTarget(const std::string& hostPath, std::string& target);

}  // namespace verla::file
