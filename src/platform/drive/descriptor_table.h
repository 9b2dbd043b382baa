#pragma once

// A thread's descriptor table. All threads of a process share one table,
// and every open and close takes its lock: threads that open and close
// files by the thousand queue for it. A thread may have a table of its own
// instead; descriptors it opens then live there, out of reach of the other
// threads, and it takes what it needs of the process's table by copying.
namespace platform {

// Gives the calling thread a table of its own, holding only the standard
// input, output and error. False where the system does not allow it: the
// thread goes on sharing the process's table.
bool takeOwnDescriptorTable();
// Whether the calling thread has a table of its own.
bool hasOwnDescriptorTable();
// A number that tells the calling thread's table from the others: 0 for the
// process's, another for each table of its own.
unsigned descriptorTableId();

// A copy, in the calling thread's table, of a descriptor of the table the
// process's first thread (the window's) uses: the same open directory or
// file. -1 with errno where the system does not allow it. In the shared
// table it is a plain duplicate.
int copyFromProcessTable(int fd);

}  // namespace platform
