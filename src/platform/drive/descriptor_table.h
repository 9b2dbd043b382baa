#pragma once

// A thread's descriptor table. All threads of a process share one table,
// and every open and close takes its lock: threads that open and close
// files by the thousand queue for it. A thread may have a table of its own
// instead; descriptors it opens then live there, out of reach of the other
// threads, and it takes what it needs of the process's table by copying.
namespace platform {

// What a thread that asked for a table of its own has.
enum class DescriptorTable {
    Process,  // the process's, shared with the other threads
    Own,      // its own, into which it can copy from the process's
    // Its own, into which nothing can be copied: no descriptor of the
    // process's table (the window's directories) can be reached from it.
    CutOff,
};

// Gives the calling thread a table of its own, holding only the standard
// input, output and error. toCopyInto: the thread is to copy descriptors
// from the process's table. The system is then first asked, in the
// process's table, whether it lets the thread copy at all (a sandbox may
// refuse pidfd_open or pidfd_getfd, or an older kernel lack them): where it
// does not, the thread stays in the process's table, where copying is a
// plain duplicate. Process where the system gives no table of its own;
// CutOff where the table was made but the handle to copy through could not
// be had after all (a table cannot be shared again once it is left).
DescriptorTable takeOwnDescriptorTable(bool toCopyInto = true);
// Whether the calling thread has a table of its own.
bool hasOwnDescriptorTable();
// A number that tells the calling thread's table from the others: 0 for the
// process's, another for each table of its own.
unsigned descriptorTableId();

// A copy, in the calling thread's table, of a descriptor of the table the
// process's first thread (the window's) uses: the same open directory or
// file. -1 with errno where the system does not allow it (ENOSYS in a table
// that is cut off). In the shared table it is a plain duplicate.
int copyFromProcessTable(int fd);

}  // namespace platform
