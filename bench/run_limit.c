/* run_limit.c — the least a whole headless run of the movie maker can do,
 * the yardstick that bench/run_compare.py holds the maker's runs against.
 *
 * It reads the answers from standard input in one read ("y" or "Y" for EGA,
 * anything else for Hercules, then the file's name), writes as many bytes
 * of dialogue as the maker does in as many writes, and then, for each of
 * the ten frames on the run's page schedule (page 0 for frames 0 to 4, then
 * 1, 0, 1, 0, 1): clears the page in every plane, sets a real frame's lit
 * bytes in every plane (lit_table.h, made at build time from a frame the
 * library drew), makes the curve's 200 calls of the C library's cos, and
 * writes the page (28000 bytes of plane 0 for EGA, 32768 for Hercules).
 * A C program, linked dynamically as a packaged program is.
 *
 *   bench_run_limit < answers        (standard output: the dialogue)
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include "lit_table.h"

enum {
    frame_count = 10,
    sample_count = 200,
    plane_count = 4,
    memory_bytes = 0x10000,
    ega_page_bytes = 28000,
    ega_page_stride = 0x8000,
    herc_page_bytes = 32768,
    /* The maker's dialogue, headless: the texts up to the name's prompt,
     * the notes, and the closing text around the name. */
    opening_bytes = 527,
    notes_bytes = 992,
    closing_bytes = 365,
};

/* Video memory: four EGA planes of 64 KiB, or the Hercules 64 KiB. */
static unsigned char memory[plane_count][memory_bytes];
static char text[opening_bytes + notes_bytes + closing_bytes + 4096];
/* The curve's heights: kept, as the picture keeps them. */
float y_values[sample_count];

static int put(int file, const void *bytes, size_t size)
{
    return write(file, bytes, size) == (ssize_t)size;
}

int main(void)
{
    char answers[4096];
    const ssize_t got = read(0, answers, sizeof answers - 1);
    if (got < 2) return 1;
    answers[got] = '\0';
    const int ega = answers[0] == 'y' || answers[0] == 'Y';
    char *name = strchr(answers, '\n');
    if (name == NULL) return 1;
    ++name;
    const size_t name_length = strcspn(name, "\n");
    name[name_length] = '\0';

    memset(text, ' ', sizeof text);
    if (!put(1, text, opening_bytes)) return 1;
    const int movie = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (movie < 0) return 1;
    if (!put(1, text, notes_bytes)) return 1;

    /* The samples and the time step as the maker forms them. */
    const float two_pi = 6.2831853f;
    float x_values[sample_count];
    const float step = (float)((long double)two_pi / (sample_count - 1));
    for (int i = 0; i < sample_count - 1; ++i) x_values[i] = (float)((long double)i * step);
    x_values[sample_count - 1] = two_pi;
    const float time_step = (float)(6.2831853 / (3.0L * frame_count));
    float t = 0.0f;

    const struct lit_byte *lit = ega ? ega_lit : herc_lit;
    const size_t lit_count = ega ? sizeof ega_lit / sizeof *ega_lit : sizeof herc_lit / sizeof *herc_lit;
    const int planes = ega ? plane_count : 1;
    const size_t page_bytes = ega ? ega_page_bytes : herc_page_bytes;
    const size_t page_stride = ega ? ega_page_stride : herc_page_bytes;
    int page = 0;
    for (int frame = 0; frame < frame_count; ++frame) {
        page = frame < frame_count / 2 ? 0 : 1 - page;
        for (int k = 0; k < planes; ++k) {
            unsigned char *plane = memory[k] + page_stride * (size_t)page;
            memset(plane, 0, page_bytes);
            for (size_t i = 0; i < lit_count; ++i) plane[lit[i].at] |= lit[i].bits;
        }
        for (int i = 0; i < sample_count; ++i)
            y_values[i] = (float)cos((double)(((long double)x_values[i] - t) * 3.0L));
        t = (float)((long double)t + time_step);
        if (!put(movie, memory[0] + page_stride * (size_t)page, page_bytes)) return 1;
    }
    if (close(movie) != 0) return 1;

    memcpy(text + closing_bytes, name, name_length);
    return put(1, text, closing_bytes + name_length) ? 0 : 1;
}
