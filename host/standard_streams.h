// standard_streams.h — descriptors 0, 1 and 2 are always open.
//
// A program started with one of them closed (`prog >&-`) would hand that
// number to the next file it opens, and its own texts, or the bytes it
// reads, would then go to or come from that file. Called first thing in
// main(), open_standard_streams() opens /dev/null on each of the three that is
// closed, so no later file can take one of them.
#pragma once

namespace host {

// Opens /dev/null on each of descriptors 0-2 that is closed. Ends the
// process with status 1 if /dev/null cannot be opened: running on would
// risk writing the program's texts into its own files.
void open_standard_streams();

}  // namespace host
