// progress.cpp — the bar and the summary of an export. Portable: the page
// builds it too; telling.cpp asks the terminal.
#include "progress.h"

#include <algorithm>
#include <ostream>

#include "platform/terminal_text.h"

namespace kinevue {

namespace {

// 12345 as "12 345": thousands apart, as a person reads a size.
std::string grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ' ');
    return digits;
}

}  // namespace

ExportProgress::ExportProgress(std::ostream &err, const Telling &telling, host::Clock &clock, std::string what,
                               int steps)
    : err_(err), telling_(telling), clock_(clock), what_(host::shown_on_terminal(what)), steps_(std::max(steps, 1)),
      start_(clock.now())
{
}

void ExportProgress::advance()
{
    ++done_;
    if (!telling_.on_terminal) return;
    if (shown_percent_ < 0 && clock_.now() - start_ < telling_.bar_after) return;
    draw();
}

// "writing told.gif [#######.............]  35%" on one line, drawn again
// only when the percentage moves; never as wide as the terminal, so that it
// cannot wrap.
void ExportProgress::draw()
{
    const int percent = static_cast<int>(static_cast<long long>(std::min(done_, steps_)) * 100 / steps_);
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    const int room = std::max(telling_.columns - 1, 10);
    const int bar = std::clamp(room - 8 - static_cast<int>(what_.size()) - 9, 0, 40);
    std::string line = "writing " + what_;
    if (bar > 0) {
        const int filled = bar * percent / 100;
        line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(bar - filled), '.') + "]";
    }
    const std::string number = std::to_string(percent) + "%";
    line += std::string(5 - number.size(), ' ') + number;
    if (static_cast<int>(line.size()) > room) line.erase(0, line.size() - static_cast<std::size_t>(room));
    err_ << '\r' << line << "\x1b[K" << std::flush;
}

void ExportProgress::finish()
{
    if (shown_percent_ < 0) return;
    shown_percent_ = -1;
    err_ << "\r\x1b[K" << std::flush;
}

std::string export_summary(const std::string &name, int frames, int width, int height, std::uint64_t bytes,
                           bool utf8)
{
    return (name == "-" ? std::string("standard output") : host::shown_on_terminal(name)) + ": " + std::to_string(frames) +
           (frames == 1 ? " frame, " : " frames, ") + std::to_string(width) + (utf8 ? "\xc3\x97" : "x") +
           std::to_string(height) + ", " + grouped(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace kinevue
