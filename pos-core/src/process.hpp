#pragma once
// Process-wide settings the core relies on, made once for the whole process.

namespace pos_core::process {

// Ignores SIGPIPE, so that a write to a socket, pipe or device file whose reader has gone fails
// with EPIPE like any other I/O error instead of ending the till, and SIGXFSZ, so that a write
// past the file-size limit (a release being stored) fails with EFBIG. A handler the application set
// itself is left in place. Runs once; safe from any thread and cheap to call again. The till's
// main calls it first thing; the printer and the cloud client call it where they are made.
void start_up();

// Hands the heap's free pages back to the system. Freed memory otherwise stays with the
// process, spread over the allocator's arenas, after a large piece of work is over. Takes a
// few milliseconds on a large heap and locks each arena in turn: for after such work, on a
// thread that may wait. Does nothing where the C library has no such call.
void give_back_free_memory();

}  // namespace pos_core::process
