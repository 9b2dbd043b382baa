# Sourced by the scripts that build or run tests. The number of jobs is
# CMAKE_BUILD_PARALLEL_LEVEL where it is set (a machine shared with others
# sets it lower), else one per core; a test run takes CTEST_PARALLEL_LEVEL
# before it.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$build_jobs}
