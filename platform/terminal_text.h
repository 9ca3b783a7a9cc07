// terminal_text.h — a name (of a file, typed or given on the command line)
// inside the programs' own texts, shown so that it cannot command the
// terminal it is shown on.
//
// On a terminal each control character (C0, DEL, and C1 both as a UTF-8
// character and as a raw byte) is shown as a C-style octal escape, \ooo a
// byte, so that a name cannot move the cursor, set the window title, switch
// the screen or clear it. Every other byte, printable UTF-8 included, stays
// as it is. Into a file or a pipe the name goes byte for byte.
//
// USAGE
//   printf("Enter  %s  as the first file.\n",
//          (isatty(1) ? host::shown_on_terminal(name) : name).c_str());
//   With streams, marked once where it is known where they lead:
//     host::mark_terminal(std::cerr, isatty(STDERR_FILENO) == 1);
//     std::cerr << "kinevue: " << host::shown(name) << ": " << reason << '\n';
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace host {

// `text` with its control characters escaped, as on a terminal.
std::string shown_on_terminal(std::string_view text);

// Marks whether `stream` leads to a terminal; a stream never marked does
// not (a string stream, say).
void mark_terminal(std::ostream &stream, bool terminal);

// A name for a stream: escaped on a stream marked as a terminal, byte for
// byte on any other.
struct Shown {
    std::string text;
};
inline Shown shown(std::string_view text) { return {std::string(text)}; }
std::ostream &operator<<(std::ostream &out, const Shown &name);

}  // namespace host
