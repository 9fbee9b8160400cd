#pragma once
// Process-wide settings the core relies on, made once for the whole process.

namespace pos_core::process {

// Ignores SIGPIPE, so that a write to a socket, pipe or device file whose reader has gone fails
// with EPIPE like any other I/O error instead of ending the till, and SIGXFSZ, so that a write
// past the file-size limit (a release being stored) fails with EFBIG. A handler the application set
// itself is left in place. Runs once; safe from any thread and cheap to call again. The till's
// main calls it first thing; the printer and the cloud client call it where they are made.
void start_up();

}  // namespace pos_core::process
