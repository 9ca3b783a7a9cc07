#include "run.h"

int main() { return movie_main(); }
