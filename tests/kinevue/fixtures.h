// fixtures.h — the viewer's side of the movie fixture (movie_fixture.h):
// the movie that a fixture's bytes make, and the choices of its format.
#pragma once

#include "movie_fixture.h"
#include "movie_reader.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace fixtures {

inline kinevue::FormatChoice adapter_named(kinevue::Adapter adapter)
{
    kinevue::FormatChoice choice;
    choice.adapter = adapter;
    return choice;
}

inline kinevue::FormatChoice planes_named(int planes)
{
    kinevue::FormatChoice choice;
    choice.planes = planes;
    return choice;
}

// The movie that the bytes make, decoded as `choice` says, into `movie`; a
// fatal failure where they make none. Call it in ASSERT_NO_FATAL_FAILURE, so
// that the test stops there.
inline void movie_of(std::vector<std::uint8_t> bytes, kinevue::Movie &movie, kinevue::FormatChoice choice = {})
{
    kinevue::MovieRead read = kinevue::decode_movie(std::move(bytes), choice);
    ASSERT_TRUE(read.movie) << read.error;
    movie = std::move(*read.movie);
}

}  // namespace fixtures
