// run.h — the movie maker's whole run: the dialogue, the movie file, graphics
// mode and the ten-frame schedule.
#pragma once

// Returns the exit status: 0 after a normal run or Escape at the question,
// 1 when the input ends before the dialogue is answered. Other failures end
// the program with status 1 where they happen.
int movie_main();
