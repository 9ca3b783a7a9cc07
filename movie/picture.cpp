#include "picture.h"

// Blank frames until the picture is drawn.
void set_time_step(int) {}
void prepare_picture() {}
void draw_picture() {}
void advance_time() {}
