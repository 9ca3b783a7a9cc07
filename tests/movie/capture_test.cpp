/*
 * Checks the bytes that save_EGA_raster and save_Herc_raster write to a file descriptor, and how
 * they behave when a write fails or is cut short. A test starts a graphics mode, draws pixels
 * through the drawing calls and captures a page into a temporary file, then compares single bytes
 * with offsets worked out by hand. The adapter state is shared by the whole process, so the
 * fixture closes graphics after a test. Cases that may end the process run as death tests in a
 * child.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "power_on.h"
#include "capture.h"
#include "graphics.h"
#include "hardware.h"

namespace {

// The bytes a capture writes, through a temporary file.
class Capture : public ::testing::Test {
protected:
    void enter(int driver, int mode) { ASSERT_EQ(power_on(driver, mode), grOk); }
    void TearDown() override
    {
        closegraph();
        graphresult();
    }
    // The raster writers take a bare descriptor, so the stdio stream only provides a file that
    // vanishes on fclose. Its size comes from seeking to the end, and pread then reads from offset
    // 0 wherever the file position stands.
    std::vector<std::uint8_t> capture(void (*save)(int, int, int), int page, int plane_count)
    {
        std::FILE *f = std::tmpfile();
        save(fileno(f), page, plane_count);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(lseek(fileno(f), 0, SEEK_END)));
        EXPECT_EQ(pread(fileno(f), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        std::fclose(f);
        return bytes;
    }
};

TEST_F(Capture, EgaRecordIsPlaneBlocksOfThePageTopLineFirst)
{
    enter(EGA, EGAHI);
    setactivepage(1);
    putpixel(0, 0, 15);
    putpixel(7, 0, 15);
    putpixel(639, 349, 15);
    putpixel(8, 1, 2);  // plane 1 only
    putpixel(9, 1, 4);  // plane 2 only
    putpixel(3, 3, 15);
    setactivepage(0);
    putpixel(100, 100, 15);  // on the other page: must not appear

    const auto plane_0 = capture(save_EGA_raster, 1, 1);
    ASSERT_EQ(plane_0.size(), 28000u);
    EXPECT_EQ(plane_0[0], 0x81) << "pixels 0 and 7 of line 0";
    EXPECT_EQ(plane_0[27999], 0x01) << "pixel 639 of line 349";
    EXPECT_EQ(plane_0[81], 0x00) << "colours 2 and 4 have no bit in plane 0";
    EXPECT_EQ(plane_0[240], 0x10);
    // The three are bytes 0, 240 and 27999; a fourth would mean that page 0 or another plane had
    // leaked in.
    EXPECT_EQ(std::count_if(plane_0.begin(), plane_0.end(), [](auto b) { return b != 0; }), 3);

    const auto all = capture(save_EGA_raster, 1, 4);
    ASSERT_EQ(all.size(), 4u * 28000);
    EXPECT_EQ(all[28000 + 81], 0x80) << "plane 1 block: pixel 8 of line 1";
    EXPECT_EQ(all[2 * 28000 + 81], 0x40) << "plane 2 block: pixel 9";
    EXPECT_EQ(all[3 * 28000 + 81], 0x00);
    EXPECT_EQ(all[3 * 28000], 0x81);
    EXPECT_EQ(machine::machine().ega.gc.index, machine::gc_read_map_select);
    EXPECT_EQ(machine::machine().ega.gc.read_plane(), 3) << "the register keeps the last plane";

    // Pixel 100 is bit 4 of byte 12, as 100 = 12 * 8 + 4, and 0x80 >> 4 = 0x08.
    EXPECT_EQ(capture(save_EGA_raster, 0, 1)[100 * 80 + 12], 0x08) << "page 0 from A000";
}

TEST_F(Capture, EgaWithNoPlanesStillSelectsTheRegister)
{
    enter(EGA, EGAHI);
    // The index is left on 7 and the read plane on 2, so that both a missing index write and a
    // stray plane selection would show after the capture.
    machine::outportb(machine::gc_index_port, 7);
    machine::outportb(machine::gc_data_port, 0x0F);
    machine::outportb(machine::gc_index_port, machine::gc_read_map_select);
    machine::outportb(machine::gc_data_port, 2);
    machine::outportb(machine::gc_index_port, 7);
    EXPECT_TRUE(capture(save_EGA_raster, 0, 0).empty());
    EXPECT_EQ(machine::machine().ega.gc.index, machine::gc_read_map_select);
    EXPECT_EQ(machine::machine().ega.gc.read_plane(), 2) << "no plane was selected";
}

TEST_F(Capture, HerculesRecordIsThePageInItsBankLayout)
{
    enter(HERCMONO, HERCMONOHI);
    setactivepage(1);
    putpixel(0, 1, 1);
    putpixel(1, 4, 1);
    putpixel(719, 347, 1);
    // The end of each bank belongs to no line but is part of the record.
    machine::machine().herc.memory.writable_plane(0)[0x8000 + 8192 - 1] = 0x5A;

    const auto page = capture(save_Herc_raster, 1, 1);
    ASSERT_EQ(page.size(), 32768u);
    EXPECT_EQ(page[8192], 0x80) << "line 1 starts the second bank";
    EXPECT_EQ(page[90], 0x40) << "line 4 follows line 0 in the first bank";
    EXPECT_EQ(page[3 * 8192 + 86 * 90 + 89], 0x01);
    EXPECT_EQ(page[8191], 0x5A);
    EXPECT_EQ(capture(save_Herc_raster, 1, 4), page) << "the plane count does not matter";
    EXPECT_EQ(capture(save_Herc_raster, 0, 1), std::vector<std::uint8_t>(32768, 0));
}

// Reports the end of graphics mode where a death test can see it.
struct EndWatcher : ScreenObserver {
    void graphics_started(int, int, int, int, int) override {}
    void page_drawn(int) override {}
    void page_shown(int) override {}
    void graphics_ended() override { std::fputs("[graphics ended]\n", stderr); }
};

TEST_F(Capture, AFailedWriteLeavesGraphicsPrintsTheTextAndExits)
{
    enter(EGA, EGAHI);
    // Writes to /dev/full fail with ENOSPC, which stands in for a full disc.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    auto fail_with = [full](void (*save)(int, int, int)) {
        static EndWatcher watcher;
        set_screen_observer(&watcher);
        // A death test matches standard error only, so standard output is joined to it to catch
        // the text on either stream.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        save(full, 0, 1);
    };
    const char *expected = "\\[graphics ended\\]\nCan't save image.  Disc is probably full.\n";
    EXPECT_EXIT(fail_with(save_EGA_raster), ::testing::ExitedWithCode(1), expected);
    EXPECT_EXIT(fail_with(save_Herc_raster), ::testing::ExitedWithCode(1), expected);
    close(full);
}

// A pipe whose reader is slow takes a block in parts: a signal that comes
// while the write waits for room ends it with the part that went in, even
// though the handler asks for interrupted calls to be restarted. The rest of
// the block follows; the movie is whole.
void ignore_signal(int) {}

struct SlowReader {
    const char *adapter;
    void (*save)(int, int, int);
    std::size_t record_bytes;
};
void PrintTo(const SlowReader &reader, std::ostream *out) { *out << reader.adapter; }

class CaptureIntoSlowPipe : public Capture, public ::testing::WithParamInterface<SlowReader> {};

TEST_P(CaptureIntoSlowPipe, AWriteCutShortBySignalGoesOnWithTheRest)
{
    const SlowReader reader = GetParam();
    // The writer under test decides which adapter is started.
    enter(reader.save == save_EGA_raster ? EGA : HERCMONO, reader.save == save_EGA_raster ? EGAHI : HERCMONOHI);
    setactivepage(1);
    for (int x = 0; x < 600; x += 3) putpixel(x, x / 2, 15);  // no two parts of the record alike
    const std::vector<std::uint8_t> expected = capture(reader.save, 1, 1);
    ASSERT_EQ(expected.size(), reader.record_bytes);

    // In a child, as a capture that takes the short count for a full disc
    // ends the process.
    auto capture_through_pipe = [&] {
        // SIGWINCH is ignored by default and would not interrupt a write; a handler, even an empty
        // one, makes it do so.
        struct sigaction action {};
        action.sa_handler = ignore_signal;
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, nullptr);
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(3);
        // The pipe must be smaller than the record or the write would never wait. With room for
        // 4096 bytes, an EGA record of 28000 leaves 23904 to follow. Status 3 marks a failed
        // setup, 2 wrong bytes.
        const int room = fcntl(ends[1], F_SETPIPE_SZ, 4096);
        if (room <= 0 || static_cast<std::size_t>(room) >= expected.size()) std::_Exit(3);
        const pthread_t writer = pthread_self();
        std::vector<std::uint8_t> received;
        std::thread slow([&] {
            // Once the pipe is full the writer is inside its write, waiting.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // The deadline keeps a pipe that never fills from hanging the test; the signal is then
            // sent anyway.
            for (int held = 0; held < room && std::chrono::steady_clock::now() < deadline;)
                if (ioctl(ends[0], FIONREAD, &held) != 0 || held < room)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Aimed at the writing thread, since a signal to the process could be handled by this
            // one and leave the write undisturbed.
            pthread_kill(writer, SIGWINCH);
            std::uint8_t part[1024];
            for (ssize_t n; (n = read(ends[0], part, sizeof part)) > 0;) received.insert(received.end(), part, part + n);
        });
        reader.save(ends[1], 1, 1);
        // The reader stops at end of file, which comes only once the write end is closed, so
        // closing must precede the join.
        close(ends[1]);
        slow.join();
        std::_Exit(received == expected ? 0 : 2);
    };
    EXPECT_EXIT(capture_through_pipe(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, CaptureIntoSlowPipe,
                         ::testing::Values(SlowReader{"EGA", save_EGA_raster, 28000},
                                           SlowReader{"Hercules", save_Herc_raster, 32768}),
                         [](const auto &info) { return std::string(info.param.adapter); });

}  // namespace
