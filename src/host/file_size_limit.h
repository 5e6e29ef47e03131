#pragma once
// A file-size limit (ulimit -f) raises SIGXFSZ at the write that passes it,
// and that signal's default action ends the process on the spot, with the
// terminal still raw and the answers typed so far lost. Ignored, the write
// fails with EFBIG instead, which the answer-file writer reports on screen
// like a full disk, and the program goes on.
namespace host {

void TreatFileSizeLimitAsFullDisk();

}  // namespace host
