#pragma once
// Standard input replaced by a pipe that a thread of its own fills, for the
// scans that read a log from standard input. The writer allocates nothing:
// it sends the same bytes `repeat` times, then closes its end. When the
// object goes, whatever the reader left unread is drained (a scan that ends
// at a Ctrl-Z, or stops, leaves the rest), the writer finishes and standard
// input is what it was.
#include <cstddef>
#include <string_view>
#include <thread>

namespace verla::testing {

class StdinFromPipe {
 public:
  explicit StdinFromPipe(std::string_view bytes, std::size_t repeat = 1);
  ~StdinFromPipe();
  StdinFromPipe(const StdinFromPipe&) = delete;
  StdinFromPipe& operator=(const StdinFromPipe&) = delete;

 private:
  int savedStdin_ = -1;
  std::thread writer_;
};

}  // namespace verla::testing
