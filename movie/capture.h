// capture.h — the movie file: a headerless run of raw page images.
//
// EGA frame record: plane_count blocks of 28000 bytes; block k is bit plane
//   k of the page, 350 lines of 80 bytes, top line first, most significant
//   bit leftmost. The movie stores plane 0 only: 28000 bytes a frame.
// Hercules frame record: the page's 32768 bytes in the adapter's own layout,
//   four banks of 8192 bytes, line y at 8192 (y mod 4) + 90 (y div 4), the
//   362 bytes at the end of each bank as they are in video memory.
//
// Each block goes to the file (a descriptor of the file interface,
// platform/file_io.h) straight from video memory, in one write request
// unless a write stores only part of it, when the rest follows. A failed
// write leaves graphics, prints
// "Can't save image.  Disc is probably full.\n" and ends the program with
// status 1; what was written stays in the file.
#pragma once

void save_EGA_raster(int movie_file, int page, int plane_count);
void save_Herc_raster(int movie_file, int page, int plane_count);
