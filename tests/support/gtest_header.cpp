// The target that precompiles GoogleTest's header for every test executable (see CMakeLists.txt
// here); it has nothing of its own to compile.
